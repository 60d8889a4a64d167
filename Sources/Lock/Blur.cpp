#include "Lock/Blur.h"

#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Blur {

QImage thumbnail(const QString &path, int longest)
{
    QImageReader reader(path);
    reader.setAllocationLimit(allocationLimitMB);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && std::max(size.width(), size.height()) > longest) {
        // Scaling while decoding lets JPEG skip most of the work (DCT scaling).
        const double f = double(longest) / std::max(size.width(), size.height());
        reader.setScaledSize(QSize(std::max(1, int(std::lround(size.width() * f))),
                                   std::max(1, int(std::lround(size.height() * f)))));
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // Some formats ignore the scaled size: scale afterwards then.
    if (std::max(image.width(), image.height()) > longest)
        image = image.scaled(QSize(longest, longest), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

namespace {

std::vector<float> kernel(double sigma, int &radius)
{
    radius = std::max(1, int(std::ceil(3.0 * sigma)));
    std::vector<float> k(2 * radius + 1);
    double sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += k[i + radius] = float(std::exp(-(i * i) / (2.0 * sigma * sigma)));
    for (float &v : k)
        v = float(v / sum);
    return k;
}

// One 1-D pass along rows of `src` (w x h, 4 floats a pixel) into `dst` transposed (h x w),
// so that running it twice blurs both directions and restores the layout. Each output line is
// the weighted sum of shifted copies of the padded input line: contiguous multiply-adds that
// the compiler vectorises.
void passTransposed(const float *src, float *dst, int w, int h, const std::vector<float> &k, int radius)
{
    std::vector<float> padded(size_t(w + 2 * radius) * 4);
    std::vector<float> acc(size_t(w) * 4);
    for (int y = 0; y < h; ++y) {
        const float *row = src + size_t(y) * w * 4;
        for (int i = 0; i < radius; ++i) {
            std::copy(row, row + 4, &padded[size_t(i) * 4]);
            std::copy(row + size_t(w - 1) * 4, row + size_t(w) * 4, &padded[size_t(w + radius + i) * 4]);
        }
        std::copy(row, row + size_t(w) * 4, &padded[size_t(radius) * 4]);
        std::fill(acc.begin(), acc.end(), 0.f);
        float *a = acc.data();
        const int n = w * 4;
        for (int j = 0; j <= 2 * radius; ++j) {
            const float wj = k[j];
            const float *p = padded.data() + size_t(j) * 4;
            for (int i = 0; i < n; ++i)
                a[i] += wj * p[i];
        }
        for (int x = 0; x < w; ++x)
            std::copy(a + size_t(x) * 4, a + size_t(x) * 4 + 4, dst + (size_t(x) * h + y) * 4);
    }
}

} // namespace

QImage gaussian(const QImage &image, double sigma)
{
    if (image.isNull())
        return {};
    const QImage in = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = in.width(), h = in.height();
    int radius = 0;
    const std::vector<float> k = kernel(sigma, radius);

    std::vector<float> a(size_t(w) * h * 4), b(a.size());
    for (int y = 0; y < h; ++y) {
        const uchar *line = in.constScanLine(y);
        float *out = a.data() + size_t(y) * w * 4;
        for (int i = 0; i < w * 4; ++i)
            out[i] = line[i];
    }
    passTransposed(a.data(), b.data(), w, h, k, radius); // along rows, now h x w
    passTransposed(b.data(), a.data(), h, w, k, radius); // along columns, back to w x h

    QImage result(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        uchar *line = result.scanLine(y);
        const float *src = a.data() + size_t(y) * w * 4;
        for (int i = 0; i < w * 4; ++i)
            line[i] = uchar(std::clamp(src[i] + 0.5f, 0.f, 255.f));
    }
    return result;
}

QImage blurredPicture(const QString &path)
{
    return gaussian(thumbnail(path), sigma);
}

} // namespace Blur
