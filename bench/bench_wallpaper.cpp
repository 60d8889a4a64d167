// Backdrop of a 4K JPEG: decode to a 1200-pixel thumbnail and blur it (sigma 20), our code
// beside libvips' command-line tool on the same file, medians of several runs.
// Prints figures; asserts nothing. Usage: bench_wallpaper [runs] [picture.jpg]
#include "BuildType.h"
#include "Lock/Blur.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <thread>
#include <vector>

namespace {
// Takes the vector by value so sorting leaves the caller's samples alone. An even count gives the
// upper middle, so {3, 1, 4, 2} sorts to {1, 2, 3, 4} and yields 3. An empty vector gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Photo-like content: smooth colour fields with fine noise, so the JPEG is of a usual size.
QImage syntheticPhoto(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    // A fixed seed makes every run write the same picture, so JPEG size and decode cost stay the
    // same from run to run.
    QRandomGenerator rng(42);
    for (int y = 0; y < h; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Noise in [-12, 11], added equally to all three channels of the pixel.
            const int n = int(rng.bounded(24)) - 12;
            const double fx = double(x) / w, fy = double(y) / h;
            // Each channel is a slow sinusoid around its own base, and the clamp keeps it within
            // 0–255. For example, red at its peak 220 plus noise 11 gives 231, while 20 minus 12
            // gives 8.
            line[x] = qRgb(std::clamp(int(120 + 100 * std::sin(fx * 7 + fy * 3)) + n, 0, 255),
                           std::clamp(int(110 + 90 * std::cos(fy * 5 - fx * 2)) + n, 0, 255),
                           std::clamp(int(140 + 80 * std::sin((fx + fy) * 11)) + n, 0, 255));
        }
    }
    return img;
}

// Wall time of one call in milliseconds. A call that reports failure yields NaN instead of a time.
double timeIt(const std::function<bool()> &f)
{
    QElapsedTimer t;
    t.start();
    if (!f())
        return NAN;
    return t.nsecsElapsed() / 1e6;
}

// Counts as success only when the process ends within two minutes, normally, with exit code 0. Its
// output is never read.
bool run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    announceBuildType();
    // A non-numeric or zero argument makes atoi return 0, which is raised to 1 run. Without an
    // argument, 7 runs are made.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    // Holds the synthesized picture and vips' intermediate files. It is removed when main returns.
    QTemporaryDir dir;
    QString picture = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (picture.isEmpty()) {
        picture = dir.filePath(QStringLiteral("4k.jpg"));
        syntheticPhoto(3840, 2160).save(picture, "JPEG", 90);
    }
    // Empty when vips is not on the PATH. In that case only our own timings are collected.
    const QString vips = QStandardPaths::findExecutable(QStringLiteral("vips"));

    std::vector<double> ours, oursThumb, vipsDefault, vipsWide, vipsStart;
    QImage result;
    for (int i = 0; i < runs; ++i) {
        ours.push_back(timeIt([&] {
            result = Blur::blurredPicture(picture);
            return !result.isNull();
        }));
        QImage thumb;
        // The thumbnail alone is timed, so the blur's share can be estimated as the difference of
        // the two medians.
        oursThumb.push_back(timeIt([&] {
            thumb = Blur::thumbnail(picture);
            return !thumb.isNull();
        }));
        if (vips.isEmpty())
            continue;
        // The .v suffix makes vips keep the intermediate in its own format rather than an encoded
        // picture.
        const QString th = dir.filePath(QStringLiteral("th.v")), out = dir.filePath(QStringLiteral("out.v"));
        // Measures what starting a vips process costs by itself, to be subtracted from the
        // pipelines below.
        vipsStart.push_back(timeIt([&] { return run(vips, {QStringLiteral("--version")}); }));
        vipsDefault.push_back(timeIt([&] {
            return run(vips, {QStringLiteral("thumbnail"), picture, th, QStringLiteral("1200")})
                   && run(vips, {QStringLiteral("gaussblur"), th, out, QStringLiteral("20")});
        }));
        vipsWide.push_back(timeIt([&] {
            return run(vips, {QStringLiteral("thumbnail"), picture, th, QStringLiteral("1200")})
                   && run(vips,
                          {QStringLiteral("gaussblur"), th, out, QStringLiteral("20"), QStringLiteral("--min-ampl"),
                           QStringLiteral("0.001"), QStringLiteral("--precision"), QStringLiteral("float")});
        }));
    }
    std::printf("picture: %s -> backdrop %dx%d, %d runs, medians\n", qPrintable(picture), result.width(),
                result.height(), runs);
    // What the blurs leave behind: freed heap the allocator keeps until it is trimmed (the
    // program trims after each blur). One blur on a worker thread, as the program runs it.
    {
        // Sums every Private_ line of smaps_rollup, in KiB. It gives 0 where the file cannot be
        // opened.
        const auto privateKiB = [] {
            QFile f(QStringLiteral("/proc/self/smaps_rollup"));
            qint64 kib = 0;
            if (f.open(QIODevice::ReadOnly))
                for (const QByteArray &line : f.readAll().split('\n'))
                    if (line.startsWith("Private_"))
                        kib += line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toLongLong();
            return kib;
        };
        // Trimming first keeps heap freed by the timing runs out of the baseline.
        malloc_trim(0);
        const qint64 before = privateKiB();
        QImage kept;
        std::thread worker([&] { kept = Blur::blurredPicture(picture); });
        worker.join();
        const qint64 afterBlur = privateKiB();
        // The drop from afterBlur to afterTrim is the freed heap the allocator had kept.
        malloc_trim(0);
        const qint64 afterTrim = privateKiB();
        std::printf("private memory: %lld KiB before a blur, %lld KiB after it (%lld KiB of it the %dx%d result), "
                    "%lld KiB after malloc_trim\n",
                    before, afterBlur, qint64(kept.sizeInBytes() / 1024), kept.width(), kept.height(), afterTrim);
    }
    // The blur time is a difference of medians, not a median of differences, so noise can make it
    // small or even negative.
    const double o = median(ours), t = median(oursThumb);
    std::printf("ours:   decode+thumbnail+blur %.1f ms (decode+thumbnail %.1f ms, blur %.1f ms)\n", o, t, o - t);
    if (vips.isEmpty()) {
        std::printf("libvips: vips not installed (libvips-tools)\n");
        return 0;
    }
    const double start = median(vipsStart);
    // Each pipeline starts two vips processes, so twice the start cost comes off. For example, 300
    // ms with a 20 ms start leaves 260 ms.
    const double d = median(vipsDefault) - 2 * start, w = median(vipsWide) - 2 * start;
    std::printf("libvips (two vips runs, minus 2 x %.1f ms process start):\n", start);
    // A ratio below 1 means ours is faster: 130 ms against 260 ms prints 0.50.
    std::printf("  thumbnail + gaussblur 20 (integer, kernel to 0.2): %.1f ms -> ours / libvips = %.2f\n", d, o / d);
    std::printf("  thumbnail + gaussblur 20 (float, kernel to 0.001): %.1f ms -> ours / libvips = %.2f\n", w, o / w);
    return 0;
}
