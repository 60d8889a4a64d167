// The lock view of the real program under Xvfb with openbox, read as assistive technology reads
// it (AT-SPI) and looked at in screenshots: the blurred desktop picture, the clock, the note,
// the prompt's hint after wrong passwords, the status line, and unlocking by fingerprint (the
// real fprintd with its virtual sensor) and by password (pam_wrapper).
#include "DesktopTools.h"
#include "RealProgram.h"
#include "Screenshots.h"
#include "TestBuses.h"
#include "VirtualFingerprint.h"
#include "XClient.h"
#include "XvfbDisplay.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QByteArray guardName = "Quillmoth lock guard";
const QByteArray viewName = "Quillmoth Lock";
const QString password = QStringLiteral("right horse");

// A desktop picture in warm, strong colours (a sunset: orange sky over purple hills), so the
// blurred backdrop is easy to tell from the dark gradient.
bool writePicture(const QString &path)
{
    QImage image(1920, 1200, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 800);
    sky.setColorAt(0, QColor(250, 150, 40));
    sky.setColorAt(1, QColor(230, 70, 80));
    p.fillRect(image.rect(), sky);
    p.setBrush(QColor(255, 230, 120));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(1300, 620), 160, 160);
    p.setBrush(QColor(110, 40, 120));
    p.drawEllipse(QRect(-400, 700, 1700, 1000));
    p.setBrush(QColor(70, 30, 100));
    p.drawEllipse(QRect(700, 820, 1800, 900));
    p.end();
    return image.save(path, "JPEG", 90);
}
} // namespace

class ProgramLockViewTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestBuses> buses;
    std::unique_ptr<DBusMock> logind;
    std::unique_ptr<VirtualFingerprint> fingerprint;
    XvfbDisplay x;
    std::unique_ptr<TestDesktop> desktop;
    std::unique_ptr<XClient> attacker;
    std::unique_ptr<RealProgram> program;

    bool find(const QString &name) const { return desktop->atspiSucceeds(QStringLiteral("find"), name); }
    // Every showing name of the program, one per line as "role<TAB>name".
    QStringList names() const
    {
        const auto out = desktop->atspi({QStringLiteral("names")});
        return out ? QString::fromUtf8(*out).split(u'\n', Qt::SkipEmptyParts) : QStringList();
    }
    bool showsName(const QString &name) const
    {
        for (const QString &line : names())
            if (line.section(u'\t', 1) == name)
                return true;
        return false;
    }

    // Starts the AT-SPI script that reports every name that starts showing in the next `seconds`.
    bool watch(QProcess &watcher, double seconds) const
    {
        watcher.setProcessEnvironment(desktop->environment());
        watcher.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QUILLMOTH_TEST_DATA_DIR "/atspi.py"),
                                                           QStringLiteral("watch"), QString::number(seconds)});
        return watcher.waitForReadyRead(15000) && watcher.readLine().trimmed() == "ready";
    }

    bool locked() { return !attacker->canGrabKeyboard() && !attacker->canGrabPointer(); }
    bool unlocked()
    {
        return attacker->canGrabKeyboard() && attacker->canGrabPointer()
               && attacker->viewableNamed(guardName).isEmpty();
    }
    bool lock()
    {
        return waitUntil(
                   [&] {
                       x.xdotool({"key", "ctrl+alt+super+l"});
                       return waitUntil([&] { return locked(); }, 500);
                   },
                   15000)
               && waitUntil([&] { return attacker->viewableNamed(viewName).size() == 1; });
    }
    void type(const QString &text)
    {
        x.xdotool({"type", "--delay", "5", text});
        x.xdotool({"key", "Return"});
    }
    QImage screenshot(const QString &name) const { return ::screenshot(x.name(), name); }
    QImage screenshotShowing(const QString &name, const std::function<bool(const QImage &)> &shows) const
    {
        return ::screenshotShowing(x.name(), name, shows);
    }

private slots:
    void initTestCase()
    {
        buses = std::make_unique<TestBuses>();
        QVERIFY(buses->start());
        logind = buses->startLogind();
        QVERIFY(logind);
        fingerprint = std::make_unique<VirtualFingerprint>(*buses);
        QVERIFY(fingerprint->start());
        QVERIFY(fingerprint->enroll("alice"));

        QVERIFY(x.start(QSize(1280, 800)));
        desktop = std::make_unique<TestDesktop>(*buses, x.name());
        QVERIFY(desktop->startWindowManager());
        // A tray, so the panel stays hidden and only the lock view speaks.
        QVERIFY(desktop->startTray({QStringLiteral("--edge"), QStringLiteral("top")}));
        QVERIFY(desktop->startAccessibility());
        attacker = std::make_unique<XClient>(x.name());
        QVERIFY(attacker->ok());

        program = std::make_unique<RealProgram>(*buses, x.name());
        QVERIFY(program->acceptPassword(password));
        // The desktop picture, as feh's desktops record it.
        const QString picture = QDir(program->home()).filePath(QStringLiteral("wall.jpg"));
        QVERIFY(writePicture(picture));
        QFile fehbg(QDir(program->home()).filePath(QStringLiteral(".fehbg")));
        QVERIFY(fehbg.open(QIODevice::WriteOnly));
        fehbg.write("#!/bin/sh\nfeh --no-fehbg --bg-fill '" + picture.toUtf8() + "'\n");
        fehbg.close();
        program->writeSettings(
            "[General]\nkeepAwakeWithLidClosed=false\n"
            "lockScreenNote=\"  Back at three, please do not unplug anything here. Thanks a lot!!  \"\n");
        program->extraEnvironment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QString());
        program->extraEnvironment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        // Still pictures: no breathing glyph between screenshots.
        program->extraEnvironment.insert(QStringLiteral("QUILLMOTH_REDUCE_MOTION"), QStringLiteral("1"));
        program->extraEnvironment.insert(QStringLiteral("LANG"), QStringLiteral("en_GB.UTF-8"));
        QVERIFY(program->start());
        desktop->setProgramPid(program->process.processId());
    }

    void cleanupTestCase()
    {
        if (program && program->process.state() != QProcess::NotRunning && locked())
            type(password); // leave no guard behind
        if (program) {
            program->stop();
            QVERIFY2(program->qmlWarnings().isEmpty(), program->qmlWarnings().join('\n').constData());
        }
    }

    // The view as it comes up: the picture behind, the clock, the note's first 60 characters,
    // and the prompt with fingerprint unlock on offer.
    void lockShowsTheView()
    {
        QVERIFY(lock());
        QVERIFY(find(QStringLiteral("Password")));
        QVERIFY(find(QStringLiteral("Fingerprint")));
        QVERIFY(find(QStringLiteral("Scan your finger or enter your password")));
        QVERIFY(find(QStringLiteral("Note: Back at three, please do not unplug anything here. Thanks a")));
        QVERIFY(find(QStringLiteral("Off. The computer sleeps as usual")));
        QVERIFY(find(QStringLiteral("Unlock")));
        const QStringList foreign = desktop->otherSystemWords();
        QVERIFY2(foreign.isEmpty(), qPrintable(foreign.join(u'\n')));
        // The blurred, darkened picture: warm orange in the upper left, not the dark gradient.
        const auto warmCorner = [](const QImage &shot) {
            const QColor corner = shot.pixelColor(40, 40);
            return corner.red() > 90 && corner.red() > corner.blue() + 40;
        };
        const QImage shot = screenshotShowing(QStringLiteral("lock-idle"), warmCorner);
        QVERIFY2(!shot.isNull(), qPrintable(settledScreen(x.name()).pixelColor(40, 40).name()));
    }

    // A finger that is not enrolled: the badge flashes red and the hint asks again; the lock
    // stays.
    void missedFinger()
    {
        QVERIFY(fingerprint->sensor("SCAN mallory"));
        QVERIFY(find(QStringLiteral("Fingerprint not recognised. Try again")));
        screenshot(QStringLiteral("lock-fingerprint-missed"));
        QVERIFY(find(QStringLiteral("Fingerprint")));
        QVERIFY(locked());
    }

    // The hint after each wrong password: "Wrong password" during and after the first two, and
    // during the delay after the third "Wrong password. Wait a moment", then "Wrong password".
    void wrongPasswordHints()
    {
        for (int n = 1; n <= 3; ++n) {
            QProcess watcher;
            QVERIFY(watch(watcher, 2.5));
            type(QStringLiteral("wrong horse"));
            if (n == 3)
                screenshot(QStringLiteral("lock-checking"));
            QVERIFY(watcher.waitForFinished(20000));
            const QString seen = QString::fromUtf8(watcher.readAllStandardOutput());
            const bool waited = seen.contains(QLatin1String("\tWrong password. Wait a moment"));
            QVERIFY2(waited == (n == 3), qPrintable(seen));
            QVERIFY(locked());
            QVERIFY2(showsName(QStringLiteral("Wrong password")), qPrintable(names().join(u'\n')));
            QVERIFY(!showsName(QStringLiteral("Wrong password. Wait a moment")));
        }
        screenshot(QStringLiteral("lock-wrong-password"));
    }

    // The enrolled finger unlocks, also after wrong passwords; the badge says so first.
    void fingerprintUnlocks()
    {
        QProcess watcher;
        QVERIFY(watch(watcher, 4));
        QVERIFY(waitUntil(
            [&] {
                fingerprint->sensor("SCAN alice");
                return waitUntil([&] { return unlocked(); }, 1500);
            },
            15000));
        QVERIFY(watcher.waitForFinished(20000));
        const QString seen = QString::fromUtf8(watcher.readAllStandardOutput());
        QVERIFY2(seen.contains(QLatin1String("\tUnlocked\n")), qPrintable(seen));
    }

    // Locked again, now during a two-hour session and with a desktop picture that cannot be
    // read: a new view with fresh state (no "Wrong password"), the dark gradient behind, the
    // session's status line; the password unlocks.
    void passwordUnlocksAFreshView()
    {
        // A picture that cannot be read (the cache keeps a picture by its name, so a new name).
        QFile fehbg(QDir(program->home()).filePath(QStringLiteral(".fehbg")));
        QVERIFY(fehbg.open(QIODevice::WriteOnly));
        fehbg.write("#!/bin/sh\nfeh --no-fehbg --bg-fill '" + program->home().toUtf8() + "/gone.jpg'\n");
        fehbg.close();
        QProcess start;
        start.setProcessEnvironment(program->environment());
        start.start(QStringLiteral(QUILLMOTH_BINARY_DIR "/quillmoth"), {QStringLiteral("start"), QStringLiteral("2h")});
        QVERIFY(start.waitForFinished(20000));
        QCOMPARE(start.exitCode(), 0);

        QVERIFY(lock());
        QVERIFY(find(QStringLiteral("Scan your finger or enter your password")));
        QVERIFY(!showsName(QStringLiteral("Wrong password")));
        const QStringList shown = names();
        QVERIFY2(shown.filter(QRegularExpression(QStringLiteral("^label\tAwake until (tomorrow )?\\d"))).size() == 1,
                 qPrintable(shown.join(u'\n')));
        // The gradient: near black at the top, dark blue at the bottom.
        const auto gradient = [](const QImage &shot) {
            const QColor top = shot.pixelColor(40, 5), bottom = shot.pixelColor(40, shot.height() - 5);
            return top.red() < 20 && top.green() < 20 && top.blue() < 20 && bottom.blue() > bottom.red() + 10
                   && bottom.blue() < 60;
        };
        const QImage shot = screenshotShowing(QStringLiteral("lock-session-no-picture"), gradient);
        QVERIFY2(!shot.isNull(), "the lock view never showed the gradient");

        QVERIFY(waitUntil(
            [&] {
                type(password);
                return waitUntil([&] { return unlocked(); }, 1500);
            },
            20000));
    }

    // A fresh Debian GNOME desktop: the background is desktop-base's list of SVG sizes, and the
    // lock shows it (blurred), not the gradient.
    void gnomeDefaultPicture()
    {
        QVERIFY(program->stop());
        program = std::make_unique<RealProgram>(*buses, x.name());
        QVERIFY(program->acceptPassword(password));
        program->writeSettings("[General]\nkeepAwakeWithLidClosed=false\n");
        program->extraEnvironment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
        // GNOME's settings as installed: Debian's defaults.
        program->extraEnvironment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        program->extraEnvironment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        program->extraEnvironment.insert(QStringLiteral("QUILLMOTH_REDUCE_MOTION"), QStringLiteral("1"));
        QVERIFY(program->start());
        desktop->setProgramPid(program->process.processId());
        QVERIFY(lock());
        QVERIFY(find(QStringLiteral("Unlock")));
        // The picture, not the gradient's near black.
        const auto picture = [](const QImage &shot) {
            const QColor top = shot.pixelColor(40, 5);
            return !(top.red() < 20 && top.green() < 20 && top.blue() < 20);
        };
        const QImage shot = screenshotShowing(QStringLiteral("lock-gnome-default"), picture);
        QVERIFY2(!shot.isNull(), qPrintable(settledScreen(x.name()).pixelColor(40, 5).name()));
        QVERIFY(waitUntil(
            [&] {
                type(password);
                return waitUntil([&] { return unlocked(); }, 1500);
            },
            20000));
    }
};

QTEST_GUILESS_MAIN(ProgramLockViewTest)
#include "tst_program_lockview.moc"
