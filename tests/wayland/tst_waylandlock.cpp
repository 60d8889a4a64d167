// The real program on a headless Wayland compositor with the session lock protocol (sway or
// labwc, from QUILLMOTH_COMPOSITOR), two outputs, and a terminal behind the lock that records
// every key it gets. Locking covers every output with the lock view and the terminal gets no
// keys; a wrong password keeps the lock, the right one opens it; a SIGKILL while locked leaves
// the session locked, and the program started again locks and unlocks it.

#include "HeadlessCompositor.h"
#include "RealProgram.h"
#include "TestBuses.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <signal.h>

namespace {
// The terminal's colour: any of it on a screenshot means the desktop shows.
constexpr QRgb desktopGreen = qRgb(0, 255, 0);
const QString rightPassword = QStringLiteral("right horse");
} // namespace

class WaylandLockTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestBuses> buses;
    std::unique_ptr<DBusMock> logind;
    std::unique_ptr<HeadlessCompositor> compositor;
    std::unique_ptr<RealProgram> program;
    QTemporaryDir scratch;
    QString typedFile;

    QByteArray typed() const
    {
        QFile file(typedFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    bool desktopShows()
    {
        for (const QString &output : compositor->outputs())
            if (pixelsNear(compositor->screenshot(output), desktopGreen) > 0)
                return true;
        return false;
    }

    // Every output shows the lock view (drawn, not the compositor's flat blank) and no desktop.
    bool viewOnEveryOutput(QString *why)
    {
        for (const QString &output : compositor->outputs()) {
            const QImage shot = compositor->screenshot(output);
            if (shot.isNull() || pixelsNear(shot, desktopGreen) > 0 || distinctColours(shot) < 4) {
                *why = QStringLiteral("%1: %2 desktop pixels, %3 colours")
                           .arg(output)
                           .arg(pixelsNear(shot, desktopGreen))
                           .arg(distinctColours(shot));
                return false;
            }
        }
        return true;
    }

    int lockFromCommandLine()
    {
        QProcess cli;
        cli.setProcessEnvironment(program->environment());
        cli.start(QStringLiteral(QUILLMOTH_BINARY_DIR "/quillmoth"), {QStringLiteral("lock")});
        if (!cli.waitForFinished(10000)) {
            cli.kill();
            cli.waitForFinished();
            return -1;
        }
        return cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    }

    bool lockAndWaitForTheView()
    {
        const int before = int(program->errors().count("Every output shows the lock view"));
        if (lockFromCommandLine() != 0)
            return false;
        return waitUntil([&] { return program->errors().count("Every output shows the lock view") > before; }, 15000);
    }

    // Types the right password until the lock opens (a try during a check or the delay after a
    // wrong password is refused by the lock).
    bool unlockWithPassword()
    {
        const int before = int(program->errors().count("The session is unlocked"));
        return waitUntil(
            [&] {
                compositor->typeLine(rightPassword);
                return waitUntil([&] { return program->errors().count("The session is unlocked") > before; }, 5000);
            },
            30000);
    }

private slots:
    void initTestCase()
    {
        const bool labwc = qgetenv("QUILLMOTH_COMPOSITOR") == "labwc";
        compositor = std::make_unique<HeadlessCompositor>(labwc ? HeadlessCompositor::Kind::labwc
                                                                : HeadlessCompositor::Kind::sway);
        QVERIFY(compositor->start(2));
        buses = std::make_unique<TestBuses>();
        QVERIFY(buses->start());
        logind = buses->startLogind();
        QVERIFY(logind);

        program = std::make_unique<RealProgram>(*buses);
        QVERIFY(program->acceptPassword(rightPassword));
        program->extraEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        program->extraEnvironment.insert(QStringLiteral("WAYLAND_DISPLAY"), compositor->socket());
        program->extraEnvironment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        QVERIFY(program->start());

        // A terminal in the desktop's colour that keeps every line typed into it, focused.
        typedFile = scratch.filePath(QStringLiteral("typed"));
        QVERIFY(compositor->startClient(QStringLiteral("foot"),
                                        {QStringLiteral("-o"), QStringLiteral("colors.background=00ff00"),
                                         QStringLiteral("-o"), QStringLiteral("colors.foreground=00ff00"),
                                         QStringLiteral("sh"), QStringLiteral("-c"),
                                         QStringLiteral("cat > ") + typedFile}));
        QVERIFY(waitUntil([&] { return desktopShows(); }, 15000));
        // The terminal has the keyboard.
        QVERIFY(compositor->typeLine(QStringLiteral("before")));
        QVERIFY(waitUntil([&] { return typed() == "before\n"; }));
    }

    // The lock covers both outputs with the view, the terminal gets none of the typing, a wrong
    // password keeps the lock and the right one opens it.
    void lockCoversEveryOutputAndOpensWithThePassword()
    {
        QElapsedTimer clock;
        clock.start();
        QVERIFY(lockAndWaitForTheView());
        qInfo("lock command -> lock view on every output: %lld ms", qint64(clock.elapsed()));
        QString why;
        QVERIFY2(viewOnEveryOutput(&why), qPrintable(why));

        QVERIFY(compositor->typeLine(QStringLiteral("wrong horse")));
        // The check of a wrong password ends well within this; the lock stays.
        QTest::qWait(1500);
        QVERIFY(!program->errors().contains("The session is unlocked"));
        QVERIFY2(viewOnEveryOutput(&why), qPrintable(why));

        QVERIFY(unlockWithPassword());
        QVERIFY(waitUntil([&] { return desktopShows(); }));
        QCOMPARE(typed(), QByteArray("before\n"));
        // Nothing typed into the lock reached the terminal.
        QVERIFY2(!typed().contains("horse"), typed().constData());
    }

    // An output added while locked gets a view (sway: outputs can be made at run time).
    void outputAddedWhileLockedGetsAView()
    {
        if (compositor->kind() != HeadlessCompositor::Kind::sway)
            QSKIP("only sway adds outputs from outside");
        QVERIFY(lockAndWaitForTheView());
        const QString added = compositor->addOutput();
        QVERIFY(!added.isEmpty());
        QString why;
        QVERIFY2(waitUntil([&] { return viewOnEveryOutput(&why); }, 10000), qPrintable(why));
        QVERIFY(unlockWithPassword());
        QVERIFY(waitUntil([&] { return desktopShows(); }));
    }

    // SIGKILL while locked: the compositor keeps the session locked and the terminal gets no
    // keys; the program started again locks it again (taking the abandoned lock over) and the
    // right password opens it.
    void killedWhileLockedStaysLocked()
    {
        QVERIFY(lockAndWaitForTheView());
        // labwc blanks its outputs 100 ms after a lock begins, so a locker killed sooner leaves
        // the desktop showing until then (its choice, against flicker). Our view can be up
        // within those 100 ms on a quick machine: kill only once the compositor has blanked.
        QTest::qWait(250);
        ::kill(pid_t(program->process.processId()), SIGKILL);
        QVERIFY(program->process.waitForFinished(5000));
        QVERIFY(!desktopShows());
        QVERIFY(compositor->typeLine(QStringLiteral("leak")));
        QTest::qWait(300);
        QVERIFY(!desktopShows());

        QElapsedTimer clock;
        clock.start();
        QVERIFY(program->start());
        QVERIFY(lockAndWaitForTheView());
        qInfo("restart -> lock view back: %lld ms", qint64(clock.elapsed()));
        QString why;
        QVERIFY2(viewOnEveryOutput(&why), qPrintable(why));
        QVERIFY(unlockWithPassword());
        QVERIFY(waitUntil([&] { return desktopShows(); }));
        QVERIFY2(!typed().contains("leak"), typed().constData());
    }

    void cleanupTestCase()
    {
        if (program && program->process.state() == QProcess::Running)
            QVERIFY(program->stop());
    }
};

QTEST_GUILESS_MAIN(WaylandLockTest)
#include "tst_waylandlock.moc"
