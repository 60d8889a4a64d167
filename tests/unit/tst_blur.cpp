/*
 * Checks the Blur functions: thumbnail scaling and EXIF orientation, null results for pictures
 * that cannot be read, border handling of the Gaussian, and agreement with an external libvips
 * blur. Test pictures are either four coloured quadrants, which make orientation visible, or PNG
 * bytes built by hand from CRC-checked chunks. Every file lives in one temporary directory that
 * lasts for the whole test object.
 */
#include "Lock/Blur.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {
quint32 crc32(const QByteArray &data)
{
    quint32 c = 0xffffffffu;
    for (uchar b : data) {
        c ^= b;
        // The mask 0u - (c & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is XORed in without a branch.
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return ~c;
}
QByteArray be32(quint32 v)
{
    // Most significant byte first, the order PNG uses for lengths and CRCs.
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(bytes, 4);
}
QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    // The length field counts only the data, and the CRC covers type and data but not the length.
    return be32(quint32(data.size())) + type + data + be32(crc32(type + data));
}

// Four coloured quadrants, so orientation and scaling are visible in the result.
QImage quadrants(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    // Using w - w / 2 and h - h / 2 for the far halves covers odd sizes, so no row or column is
    // left unpainted.
    p.fillRect(0, 0, w / 2, h / 2, Qt::red);
    p.fillRect(w / 2, 0, w - w / 2, h / 2, Qt::green);
    p.fillRect(0, h / 2, w / 2, h - h / 2, Qt::blue);
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, Qt::white);
    return img;
}

bool near(QRgb a, QColor b)
{
    // The tolerance of under 40 per channel allows for JPEG loss and blur near the quadrant
    // borders.
    return std::abs(qRed(a) - b.red()) < 40 && std::abs(qGreen(a) - b.green()) < 40
           && std::abs(qBlue(a) - b.blue()) < 40;
}
} // namespace

class BlurTest : public QObject
{
    Q_OBJECT
    QTemporaryDir dir_;
    QString file(const QString &name) const { return dir_.filePath(name); }

private slots:
    void thumbnailSizeAndOrientation_data()
    {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<int>("transform"); // QImageIOHandler::Transformation written as EXIF
        QTest::addColumn<QSize>("expected");
        QTest::addColumn<QColor>("topLeft");
        // The expected sizes put the longer side at 1200 and keep the aspect ratio: 3840x2160
        // scales by 1200/3840 to 1200x675, and 1000x3000 scales to 400x1200.
        QTest::addRow("4K landscape") << QSize(3840, 2160) << 0 << QSize(1200, 675) << QColor(Qt::red);
        QTest::addRow("tall") << QSize(1000, 3000) << 0 << QSize(400, 1200) << QColor(Qt::red);
        QTest::addRow("small stays") << QSize(640, 480) << 0 << QSize(640, 480) << QColor(Qt::red);
        // Rotated 90° clockwise on display: the stored bottom-left (blue) comes to the top left.
        QTest::addRow("EXIF rotate 90") << QSize(2400, 1600) << int(QImageIOHandler::TransformationRotate90)
                                        << QSize(800, 1200) << QColor(Qt::blue);
    }
    void thumbnailSizeAndOrientation()
    {
        QFETCH(QSize, stored);
        QFETCH(int, transform);
        QFETCH(QSize, expected);
        QFETCH(QColor, topLeft);
        // Each row writes to the same path, replacing the file left by the row before.
        const QString path = file(QStringLiteral("pic.jpg"));
        QImageWriter writer(path, "jpeg");
        writer.setTransformation(QImageIOHandler::Transformations(transform));
        QVERIFY(writer.write(quadrants(stored.width(), stored.height())));
        const QImage thumb = Blur::thumbnail(path);
        QCOMPARE(thumb.size(), expected);
        // The point (10,10) lies inside the top-left quadrant at every expected size.
        QVERIFY(near(thumb.pixel(10, 10), topLeft));
    }

    // What cannot be read ends as no picture, and nothing crashes or allocates gigabytes.
    void unreadablePictures_data()
    {
        QTest::addColumn<QByteArray>("content");
        const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
        // A PNG header that claims 60000 x 60000 pixels (a decompression bomb's shape).
        const QByteArray ihdr = be32(60000) + be32(60000) + QByteArray("\x08\x06\x00\x00\x00", 5);
        // The file holds only a header and an end chunk, so it gives no pixel data to decode.
        QTest::addRow("claims 3.6 gigapixels") << signature + pngChunk("IHDR", ihdr) + pngChunk("IEND", {});
        QTest::addRow("random bytes") << QByteArray(5000, '\x5a');
        QTest::addRow("empty file") << QByteArray();
        QImage img = quadrants(2000, 1000);
        QByteArray jpeg;
        {
            QBuffer b(&jpeg);
            b.open(QIODevice::WriteOnly);
            img.save(&b, "JPEG");
        }
        // Only the first 300 bytes of a valid JPEG are kept, so the stream ends early.
        QTest::addRow("JPEG cut after its header") << jpeg.left(300);
    }
    void unreadablePictures()
    {
        QFETCH(QByteArray, content);
        const QString path = file(QStringLiteral("bad.png"));
        QFile f(path);
        // Truncate matters because rows share one path, and a shorter file must not keep the tail
        // of a longer one.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        QVERIFY(Blur::blurredPicture(path).isNull());
        QVERIFY(Blur::blurredPicture(file(QStringLiteral("missing.jpg"))).isNull());
    }

    // The edges repeat the border pixels: a flat picture stays flat up to its borders (a blur
    // that pads with black darkens them).
    void flatStaysFlat()
    {
        QImage flat(300, 200, QImage::Format_RGB32);
        flat.fill(QColor(200, 120, 40));
        const QImage out = Blur::gaussian(flat, Blur::sigma);
        QCOMPARE(out.size(), flat.size());
        // The two corners, two edge midpoints and the centre would show any darkening caused by
        // padding.
        for (QPoint p : {QPoint(0, 0), QPoint(299, 199), QPoint(150, 0), QPoint(0, 100), QPoint(150, 100)})
            QCOMPARE(QColor(out.pixel(p)), QColor(200, 120, 40));
    }

    // An independent Gaussian (libvips, float precision, wide kernel) on the same thumbnail.
    // Wide blurs take a half-size shortcut, narrow ones do not: both are checked.
    void matchesLibvips_data()
    {
        QTest::addColumn<double>("sigma");
        QTest::addRow("sigma 20") << Blur::sigma;
        QTest::addRow("sigma 4") << 4.0;
    }
    void matchesLibvips()
    {
        QFETCH(double, sigma);
        const QString vips = QStandardPaths::findExecutable(QStringLiteral("vips"));
        // A missing vips fails the test instead of skipping it.
        QVERIFY2(!vips.isEmpty(), "vips (libvips-tools) is not installed");
        QImage img = quadrants(900, 600);
        {
            QPainter p(&img);
            // The black ellipse and diagonal add sharp edges inside the quadrants, where blur
            // differences show most.
            p.setPen(QPen(Qt::black, 9));
            p.drawEllipse(QRect(100, 80, 500, 400));
            p.drawLine(0, 599, 899, 0);
        }
        // Three 8-bit channels, so the saved PNG and the image given to Blur::gaussian hold the
        // same pixels.
        img = img.convertToFormat(QImage::Format_RGB888);
        const QString in = file(QStringLiteral("in.png")), out = file(QStringLiteral("out.png"));
        QVERIFY(img.save(in));
        QProcess p;
        // A min-ampl of 0.001 makes vips use a wide kernel, and float precision keeps its rounding
        // small.
        p.start(vips, {QStringLiteral("gaussblur"), in, out, QString::number(sigma), QStringLiteral("--min-ampl"),
                       QStringLiteral("0.001"), QStringLiteral("--precision"), QStringLiteral("float")});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        const QImage reference = QImage(out).convertToFormat(QImage::Format_RGB32);
        const QImage ours = Blur::gaussian(img, sigma).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(ours.size(), reference.size());
        double sum = 0;
        int worst = 0;
        for (int y = 0; y < ours.height(); ++y)
            for (int x = 0; x < ours.width(); ++x) {
                const QRgb a = ours.pixel(x, y), b = reference.pixel(x, y);
                for (int d : {qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b)}) {
                    sum += std::abs(d);
                    worst = std::max(worst, std::abs(d));
                }
            }
        // The mean is taken over every channel of every pixel: 900 x 600 x 3 = 1,620,000
        // differences.
        const double mean = sum / (3.0 * ours.width() * ours.height());
        qInfo("mean difference %.3f, largest %d (of 255)", mean, worst);
        QVERIFY2(mean < 1.0, qPrintable(QString::number(mean)));
        QVERIFY2(worst <= 6, qPrintable(QString::number(worst)));
    }
};

QTEST_GUILESS_MAIN(BlurTest)
#include "tst_blur.moc"
