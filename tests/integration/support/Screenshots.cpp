/*
 * Takes pictures of a test X display only once they stop changing, by polling XClient grabs of an
 * area. saveScreenshot writes PNGs under the build folder. screenshotShowing repeats the settled
 * grab until a caller's predicate accepts it.
 */
#include "Screenshots.h"

#include "TestBuses.h"
#include "XClient.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>

QImage settledScreen(const QString &display, const QRect &area, int stillMs, int timeoutMs)
{
    XClient x(display);
    if (!x.ok())
        return {};
    // waited bounds the whole wait, while unchanged restarts on every change; with stillMs 300 and
    // 40 ms polls, about eight identical grabs in a row are needed.
    QElapsedTimer waited, unchanged;
    waited.start();
    unchanged.start();
    QImage last = x.grab(area);
    // A failed grab gives a null image, which ends the loop and is returned as is.
    while (!last.isNull()) {
        QTest::qWait(40); // the frames come from the program's event loop, which keeps running
        QImage next = x.grab(area);
        if (next != last) {
            last = std::move(next);
            unchanged.restart();
        } else if (unchanged.elapsed() >= stillMs) {
            break;
        }
        if (waited.elapsed() > timeoutMs) {
            qWarning() << "the screen was still changing after" << timeoutMs << "ms; taking it as it is";
            break;
        }
    }
    return last;
}

bool saveScreenshot(const QImage &image, const QString &name)
{
    const QString dir = QStringLiteral(QUILLMOTH_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    // A null image gives false without any attempt to save.
    return !image.isNull() && image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

QImage screenshot(const QString &display, const QString &name, const QRect &area)
{
    QImage image = settledScreen(display, area);
    if (!saveScreenshot(image, name))
        qWarning() << "could not save the screenshot" << name;
    return image;
}

QImage screenshotShowing(const QString &display, const QString &name, const std::function<bool(const QImage &)> &shows,
                         const QRect &area, int timeoutMs)
{
    QImage shot;
    // Each attempt may itself take up to settledScreen's own 5 s timeout, and waitUntil checks its
    // deadline only between attempts.
    if (!waitUntil(
            [&] {
                shot = settledScreen(display, area);
                return !shot.isNull() && shows(shot);
            },
            timeoutMs))
        return {};
    if (!saveScreenshot(shot, name))
        qWarning() << "could not save the screenshot" << name;
    return shot;
}
