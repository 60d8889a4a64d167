#include "Lock/Blur.h"

#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Blur {

namespace {
QImage readScaled(QImageReader &reader, int longest)
{
    reader.setAllocationLimit(allocationLimitMB);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // A vector picture (Debian's default wallpapers are SVG) is drawn at the size wanted,
    // however small its own nominal size.
    const bool vector = reader.format().startsWith("svg");
    if (size.isValid() && (vector || std::max(size.width(), size.height()) > longest)) {
        // Scaling while decoding lets JPEG skip most of the work (DCT scaling).
        const double f = double(longest) / std::max(size.width(), size.height());
        reader.setScaledSize(
            QSize(std::max(1, int(std::lround(size.width() * f))), std::max(1, int(std::lround(size.height() * f)))));
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // Some formats ignore the scaled size: scale afterwards then.
    if (std::max(image.width(), image.height()) > longest)
        image = image.scaled(QSize(longest, longest), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}
} // namespace

QImage thumbnail(const QString &path, int longest)
{
    QImageReader reader(path);
    return readScaled(reader, longest);
}

QImage thumbnail(QIODevice *device, int longest)
{
    QImageReader reader(device);
    return readScaled(reader, longest);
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

// Averages 2 x 2 blocks (the last row or column repeated when the size is odd).
static std::vector<float> halve(const QImage &in, int &w2, int &h2)
{
    const int w = in.width(), h = in.height();
    w2 = (w + 1) / 2;
    h2 = (h + 1) / 2;
    std::vector<float> out(size_t(w2) * h2 * 4);
    for (int y = 0; y < h2; ++y) {
        const uchar *l0 = in.constScanLine(2 * y);
        const uchar *l1 = in.constScanLine(std::min(2 * y + 1, h - 1));
        float *o = out.data() + size_t(y) * w2 * 4;
        for (int x = 0; x < w2; ++x) {
            const int x0 = 2 * x * 4, x1 = std::min(2 * x + 1, w - 1) * 4;
            for (int c = 0; c < 4; ++c)
                o[x * 4 + c] = 0.25f * (float(l0[x0 + c]) + l0[x1 + c] + l1[x0 + c] + l1[x1 + c]);
        }
    }
    return out;
}

QImage gaussian(const QImage &image, double sigma)
{
    if (image.isNull())
        return {};
    const QImage in = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = in.width(), h = in.height();

    // A wide blur keeps no detail finer than a few pixels, so it runs on a half-size copy and
    // is scaled back up: a quarter of the pixels and half the kernel, about eight times less
    // work. The 2 x 2 average and the linear scaling blur a little themselves; the half-size
    // sigma leaves room for that, so the total spread is still `sigma`.
    const bool halved = sigma >= 8 && w >= 4 && h >= 4;
    int bw = w, bh = h;
    std::vector<float> a;
    double s = sigma;
    if (halved) {
        a = halve(in, bw, bh);
        s = std::sqrt(std::max(sigma * sigma - 0.25 - 2.0 / 3.0, 1.0)) / 2.0;
    } else {
        a.resize(size_t(w) * h * 4);
        for (int y = 0; y < h; ++y) {
            const uchar *line = in.constScanLine(y);
            float *out = a.data() + size_t(y) * w * 4;
            for (int i = 0; i < w * 4; ++i)
                out[i] = line[i];
        }
    }
    int radius = 0;
    const std::vector<float> k = kernel(s, radius);
    std::vector<float> b(a.size());
    passTransposed(a.data(), b.data(), bw, bh, k, radius); // along rows, now bh x bw
    passTransposed(b.data(), a.data(), bh, bw, k, radius); // along columns, back to bw x bh

    QImage result(w, h, QImage::Format_ARGB32_Premultiplied);
    if (!halved) {
        for (int y = 0; y < h; ++y) {
            uchar *line = result.scanLine(y);
            const float *src = a.data() + size_t(y) * w * 4;
            for (int i = 0; i < w * 4; ++i)
                line[i] = uchar(std::clamp(src[i] + 0.5f, 0.f, 255.f));
        }
        return result;
    }
    // Linear scaling back up, the half-size pixel centres at (2i + 0.5), edges repeated.
    std::vector<int> x0(w), x1(w);
    std::vector<float> fx(w);
    for (int x = 0; x < w; ++x) {
        const float sx = std::clamp((x + 0.5f) / 2.f - 0.5f, 0.f, float(bw - 1));
        x0[x] = int(sx);
        x1[x] = std::min(x0[x] + 1, bw - 1);
        fx[x] = sx - x0[x];
    }
    for (int y = 0; y < h; ++y) {
        const float sy = std::clamp((y + 0.5f) / 2.f - 0.5f, 0.f, float(bh - 1));
        const int y0 = int(sy), y1 = std::min(y0 + 1, bh - 1);
        const float fy = sy - y0;
        const float *r0 = a.data() + size_t(y0) * bw * 4;
        const float *r1 = a.data() + size_t(y1) * bw * 4;
        uchar *line = result.scanLine(y);
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 4; ++c) {
                const float top = r0[x0[x] * 4 + c] + fx[x] * (r0[x1[x] * 4 + c] - r0[x0[x] * 4 + c]);
                const float bottom = r1[x0[x] * 4 + c] + fx[x] * (r1[x1[x] * 4 + c] - r1[x0[x] * 4 + c]);
                line[x * 4 + c] = uchar(std::clamp(top + fy * (bottom - top) + 0.5f, 0.f, 255.f));
            }
        }
    }
    return result;
}

QImage blurredPicture(const QString &path) { return gaussian(thumbnail(path), sigma); }

QImage blurredPicture(QIODevice *device) { return gaussian(thumbnail(device), sigma); }

} // namespace Blur
