#pragma once

#include <QImage>
#include <QString>

class QIODevice;

// Decoding and blurring of desktop pictures for the lock screen's backdrop.
namespace Blur {

constexpr int maxSide = 1200; // the longer side of the thumbnail, in pixels
constexpr double sigma = 20.0;
constexpr int allocationLimitMB = 256; // larger decodes (bombs, corrupt headers) are refused

// The picture at `path`, scaled down so that its longer side is at most `longest` pixels,
// with its orientation (EXIF) applied. Null when it cannot be read within the allocation limit.
QImage thumbnail(const QString &path, int longest = maxSide);
// The same from a device opened for reading.
QImage thumbnail(QIODevice *device, int longest = maxSide);

// A Gaussian blur of standard deviation `sigma` whose edges are extended by repeating the
// border pixels, cropped back to the image's own size. Returns an ARGB32 (premultiplied) image.
QImage gaussian(const QImage &image, double sigma);

// thumbnail() then gaussian(): the backdrop of one picture, or null.
QImage blurredPicture(const QString &path);
QImage blurredPicture(QIODevice *device);

} // namespace Blur
