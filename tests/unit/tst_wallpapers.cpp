#include "Lock/DesktopPictureLookup.h"
#include "Lock/Wallpapers.h"

#include <QFileInfo>
#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Pictures by screen name, set by the test.
class FakePictures : public DesktopPictureLookup
{
public:
    QHash<QString, QUrl> byScreen;
    QList<QUrl> pictures(const QStringList &screens) override
    {
        QList<QUrl> urls;
        for (const QString &s : screens)
            urls << byScreen.value(s);
        return urls;
    }
};

QUrl pic(const char *name) { return QUrl::fromLocalFile(QStringLiteral("/pictures/") + QLatin1String(name)); }

// A blur that records its calls; files named "bad*" cannot be read. It can be held back so a
// test sees the loading state.
struct CountingBlur
{
    QMutex mutex;
    QStringList calls;
    QSemaphore gate{1000};
    QImage operator()(const QString &path)
    {
        int order;
        {
            QMutexLocker lock(&mutex);
            calls << path;
            order = int(calls.size());
        }
        gate.acquire();
        gate.release();
        if (QFileInfo(path).fileName().startsWith(QLatin1String("bad")))
            return {};
        QImage img(4, 3, QImage::Format_ARGB32_Premultiplied);
        img.fill(qRgb(order, 0, 0));
        return img;
    }
};

struct Rig
{
    FakePictures lookup;
    QStringList screens{QStringLiteral("DP-1"), QStringLiteral("HDMI-1")};
    std::shared_ptr<CountingBlur> blur = std::make_shared<CountingBlur>();
    Wallpapers wallpapers{lookup, [this] { return screens; }, [b = blur](const QString &path) { return (*b)(path); }};

    // Waits for the pool, then for the results queued to the main thread.
    bool settle()
    {
        wallpapers.waitForIdle();
        return QTest::qWaitFor([&] {
            for (const auto &e : wallpapers.entries())
                if (e.state == Wallpapers::State::Loading)
                    return false;
            return true;
        });
    }
};
} // namespace

class WallpapersTest : public QObject
{
    Q_OBJECT
private slots:
    // A picture that could not be read is tried again once its file changes, not before.
    void failedPictureIsRetriedWhenItsFileChanges()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bad.jpg"));
        Rig r;
        r.lookup.byScreen = {{"DP-1", QUrl::fromLocalFile(path)}};
        r.wallpapers.prepare(); // missing
        QVERIFY(r.settle());
        QCOMPARE(r.wallpapers.stateFor(QStringLiteral("DP-1")), Wallpapers::State::Unavailable);
        r.wallpapers.prepare(); // unchanged: no new try
        QVERIFY(r.settle());
        QCOMPARE(r.blur->calls.size(), 1);

        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("appeared");
        file.close();
        r.wallpapers.prepare(); // appeared
        QVERIFY(r.settle());
        QCOMPARE(r.blur->calls.size(), 2);
        r.wallpapers.prepare();
        QVERIFY(r.settle());
        QCOMPARE(r.blur->calls.size(), 2);

        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
        file.close();
        r.wallpapers.prepare(); // written again
        QVERIFY(r.settle());
        QCOMPARE(r.blur->calls.size(), 3);
    }

    void sharedPictureIsBlurredOnce()
    {
        Rig r;
        r.lookup.byScreen = {{"DP-1", pic("a.jpg")}, {"HDMI-1", pic("a.jpg")}};
        QSignalSpy changed(&r.wallpapers, &Wallpapers::entriesChanged);
        r.wallpapers.prepare();
        QCOMPARE(r.wallpapers.entries().size(), 1);
        QCOMPARE(r.wallpapers.stateFor(QStringLiteral("HDMI-1")), Wallpapers::State::Loading);
        QVERIFY(r.settle());
        QCOMPARE(r.blur->calls, QStringList{"/pictures/a.jpg"});
        QCOMPARE(r.wallpapers.stateFor(QStringLiteral("DP-1")), Wallpapers::State::Ready);
        QCOMPARE(r.wallpapers.imageFor(QStringLiteral("DP-1")), r.wallpapers.imageFor(QStringLiteral("HDMI-1")));
        QCOMPARE(changed.size(), 2); // loading, then ready

        // Nothing changed: no work and no notification.
        r.wallpapers.prepare();
        QVERIFY(r.settle());
        QCOMPARE(r.blur->calls.size(), 1);
        QCOMPARE(changed.size(), 2);
    }

    // A picture that never opens (a hung network mount) must not hold up the exit: going away
    // does not wait for the work, and its late result reaches nobody.
    void hungPictureDoesNotHoldUpDestruction()
    {
        auto blur = std::make_shared<CountingBlur>();
        blur->gate.acquire(1000);
        FakePictures lookup;
        lookup.byScreen = {{"DP-1", pic("hung.jpg")}};
        {
            Wallpapers wallpapers(
                lookup, [] { return QStringList{QStringLiteral("DP-1")}; },
                [blur](const QString &path) { return (*blur)(path); });
            wallpapers.prepare();
            QVERIFY(QTest::qWaitFor([&] {
                QMutexLocker lock(&blur->mutex);
                return !blur->calls.isEmpty();
            }));
        } // returns although the blur is still stuck
        blur->gate.release(1000);
        QTest::qWait(50); // the late result is queued to an object that is gone: nothing happens
    }

    void unreadablePictureIsNotRetried()
    {
        Rig r;
        r.lookup.byScreen = {{"DP-1", pic("bad.jpg")}, {"HDMI-1", pic("b.jpg")}};
        r.wallpapers.prepare();
        QVERIFY(r.settle());
        QCOMPARE(r.wallpapers.stateFor(QStringLiteral("DP-1")), Wallpapers::State::Unavailable);
        QCOMPARE(r.wallpapers.stateFor(QStringLiteral("HDMI-1")), Wallpapers::State::Ready);
        r.wallpapers.prepare();
        QVERIFY(r.settle());
        QCOMPARE(r.blur->calls.size(), 2);
        // A display without a picture, or an unknown display, counts as unavailable.
        r.lookup.byScreen.remove(QStringLiteral("HDMI-1"));
        r.wallpapers.prepare();
        QCOMPARE(r.wallpapers.stateFor(QStringLiteral("HDMI-1")), Wallpapers::State::Unavailable);
        QCOMPARE(r.wallpapers.stateFor(QStringLiteral("VGA-9")), Wallpapers::State::Unavailable);
        QCOMPARE(r.wallpapers.entries().size(), 1);
    }

    void newPictureReplacesTheOld()
    {
        Rig r;
        r.screens = {QStringLiteral("DP-1")};
        r.lookup.byScreen = {{"DP-1", pic("a.jpg")}};
        r.wallpapers.prepare();
        QVERIFY(r.settle());
        r.lookup.byScreen = {{"DP-1", pic("c.jpg")}};
        r.wallpapers.prepare();
        QVERIFY(!r.wallpapers.entries().contains(pic("a.jpg")));
        QVERIFY(r.settle());
        QCOMPARE(r.wallpapers.stateFor(QStringLiteral("DP-1")), Wallpapers::State::Ready);
        QCOMPARE(r.blur->calls, (QStringList{"/pictures/a.jpg", "/pictures/c.jpg"}));
    }

    // A blur that finishes after its picture was dropped (or dropped and picked again) is
    // thrown away: only the newest work for a picture lands, once.
    void overtakenResultIsDropped()
    {
        Rig r;
        r.screens = {QStringLiteral("DP-1")};
        r.blur->gate.acquire(1000); // hold every blur
        r.lookup.byScreen = {{"DP-1", pic("a.jpg")}};
        r.wallpapers.prepare();
        r.lookup.byScreen = {{"DP-1", pic("c.jpg")}};
        r.wallpapers.prepare();
        r.lookup.byScreen = {{"DP-1", pic("a.jpg")}};
        r.wallpapers.prepare();
        QCOMPARE(r.wallpapers.stateFor(QStringLiteral("DP-1")), Wallpapers::State::Loading);
        QSignalSpy changed(&r.wallpapers, &Wallpapers::entriesChanged);
        r.blur->gate.release(1000);
        QVERIFY(r.settle());
        QTest::qWait(50); // any late result is delivered by now
        QCOMPARE(r.blur->calls.size(), 3);
        QCOMPARE(r.wallpapers.entries().keys(), QList<QUrl>{pic("a.jpg")});
        QCOMPARE(r.wallpapers.stateFor(QStringLiteral("DP-1")), Wallpapers::State::Ready);
        QCOMPARE(changed.size(), 1);
    }
};

QTEST_GUILESS_MAIN(WallpapersTest)
#include "tst_wallpapers.moc"
