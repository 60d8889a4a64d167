// The real program on a headless Wayland compositor with the session lock protocol (sway or
// labwc, from QUILLMOTH_COMPOSITOR), two outputs, and a terminal behind the lock that records
// every key it gets. Locking covers every output with the lock view and the terminal gets no
// keys; a wrong password keeps the lock and shows the hint, the right one opens it; a SIGKILL
// while locked leaves the session locked, the lock guard starts the program again by itself, its
// view comes back on every output, and the delay after the wrong passwords before the kill holds.

#include "HeadlessCompositor.h"
#include "RealProgram.h"
#include "TestBuses.h"
#include "VirtualFingerprint.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <signal.h>

namespace {
// The terminal's colour: any of it on a screenshot means the desktop shows.
constexpr QRgb desktopGreen = qRgb(0, 255, 0);
const QString rightPassword = QStringLiteral("right horse");
const QString guardExecutable = QStringLiteral(QUILLMOTH_BINARY_DIR "/quillmoth-lock-guard");
// The hint's colour after a wrong password.
constexpr QRgb wrongHintInk = qRgb(255, 153, 140);

// A running copy of `executable` whose HOME is `home`: the copy the lock guard started (the
// test's scratch home makes it ours, not another build's).
qint64 programIn(const QString &executable, const QString &home)
{
    const QByteArray exe = QFile::encodeName(QFileInfo(executable).canonicalFilePath());
    const QByteArray homeEntry = "HOME=" + QFile::encodeName(home);
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid || QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath().toLocal8Bit() != exe)
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(homeEntry))
            return pid;
    }
    return 0;
}

// Whether `pid` runs (a zombie no longer does: a detached process's reaper may be slow).
bool processRuns(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray fields = stat.readAll();
    const qsizetype end = fields.lastIndexOf(')');
    return end >= 0 && fields.mid(end + 2, 1) != "Z";
}

// A process's resident and proportional set sizes in MiB, as "RSS / PSS".
QString memoryOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    double rss = 0, pss = 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 2 && fields[0] == "Rss:")
            rss = fields[1].toDouble() / 1024;
        else if (fields.size() >= 2 && fields[0] == "Pss:")
            pss = fields[1].toDouble() / 1024;
    }
    return QStringLiteral("%1 / %2 MiB").arg(rss, 0, 'f', 1).arg(pss, 0, 'f', 1);
}
} // namespace

class WaylandLockTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestBuses> buses;
    std::unique_ptr<DBusMock> logind;
    std::unique_ptr<VirtualFingerprint> fingerprint;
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

    // Pixels in the wrong-password hint's colour, over every output (the hint is on one).
    int wrongHintPixels()
    {
        int pixels = 0;
        for (const QString &output : compositor->outputs())
            pixels += pixelsNear(compositor->screenshot(output), wrongHintInk, 16);
        return pixels;
    }

    // When the program logged the last line with `message` (the monotonic clock, in ms).
    double loggedAt(const QByteArray &message)
    {
        double at = -1;
        for (const QByteArray &line : program->errors().split('\n'))
            if (line.contains(message))
                at = line.simplified().split(' ').value(0).toDouble() * 1000;
        return at;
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
        // The real fprintd with its virtual sensor, before the program: it offers the finger.
        fingerprint = std::make_unique<VirtualFingerprint>(*buses);
        QVERIFY(fingerprint->start());
        QVERIFY(fingerprint->enroll("alice"));

        program = std::make_unique<RealProgram>(*buses);
        QVERIFY(program->acceptPassword(rightPassword));
        program->extraEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        program->extraEnvironment.insert(QStringLiteral("WAYLAND_DISPLAY"), compositor->socket());
        program->extraEnvironment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        // Each line with the monotonic clock's time, for the figures.
        program->extraEnvironment.insert(QStringLiteral("QT_MESSAGE_PATTERN"),
                                         QStringLiteral("%{time boot} %{message}"));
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
        const double requested = loggedAt("Asked the compositor to lock the session");
        qInfo("lock request -> compositor locked: %.0f ms -> our frame on every output: %.0f ms (the lock command "
              "-> the view seen here: %lld ms)",
              loggedAt("The compositor locked the session") - requested,
              loggedAt("Every output shows the lock view") - requested, qint64(clock.elapsed()));
        QString why;
        QVERIFY2(viewOnEveryOutput(&why), qPrintable(why));
        // The guard supervises the lock.
        const qint64 guard = programIn(guardExecutable, program->home());
        QVERIFY(guard != 0);
        QTest::qWait(1000);
        qInfo("memory while locked (RSS / PSS): program %s, guard %s",
              qPrintable(memoryOf(program->process.processId())), qPrintable(memoryOf(guard)));

        QVERIFY(compositor->typeLine(QStringLiteral("wrong horse")));
        // The check of a wrong password ends well within this; the lock stays.
        QTest::qWait(1500);
        QVERIFY(!program->errors().contains("The session is unlocked"));
        QVERIFY2(viewOnEveryOutput(&why), qPrintable(why));

        QVERIFY(unlockWithPassword());
        QVERIFY(waitUntil([&] { return desktopShows(); }));
        // The guard leaves with the lock.
        QVERIFY(waitUntil([&] { return !processRuns(guard); }));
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

    // The enrolled finger on fprintd's virtual sensor opens the lock.
    void fingerprintUnlocks()
    {
        QVERIFY(lockAndWaitForTheView());
        const int before = int(program->errors().count("The session is unlocked"));
        QVERIFY(waitUntil(
            [&] {
                fingerprint->sensor("SCAN alice");
                return waitUntil([&] { return program->errors().count("The session is unlocked") > before; }, 1500);
            },
            15000));
        QVERIFY(waitUntil([&] { return desktopShows(); }));
    }

    // The same figures for swaylock (lock request -> locked -> first frame on every output, from
    // its protocol trace; memory while locked). Killed, it leaves the session locked, and our
    // lock takes its abandoned lock over and opens with the password.
    void swaylockFiguresAndItsAbandonedLock()
    {
        QProcess swaylock;
        QProcessEnvironment env = compositor->environment();
        env.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("1"));
        swaylock.setProcessEnvironment(env);
        swaylock.setProcessChannelMode(QProcess::MergedChannels);
        swaylock.start(QStringLiteral("swaylock"), {QStringLiteral("--color"), QStringLiteral("336699")});
        QVERIFY(swaylock.waitForStarted());
        const int outputs = int(compositor->outputs().size());
        QByteArray trace;
        double requested = -1, locked = -1, framed = -1;
        int acks = 0;
        QVERIFY(waitUntil(
            [&] {
                trace += swaylock.readAll();
                requested = locked = framed = -1;
                acks = 0;
                for (const QByteArray &line : trace.split('\n')) {
                    const double at =
                        line.mid(line.indexOf('[') + 1, line.indexOf(']') - line.indexOf('[') - 1).toDouble();
                    if (line.contains("ext_session_lock_manager_v1") && line.contains(".lock("))
                        requested = at;
                    else if (line.contains("ext_session_lock_v1") && line.contains(".locked("))
                        locked = at;
                    else if (line.contains("ext_session_lock_surface_v1") && line.contains(".ack_configure("))
                        ++acks;
                    else if (acks == outputs && framed < 0 && line.contains("wl_surface") && line.contains(".commit("))
                        framed = at;
                }
                return framed >= 0;
            },
            15000));
        QVERIFY(!desktopShows());
        QTest::qWait(1000);
        qInfo("swaylock: lock request -> compositor locked: %.1f ms -> its frame on every output: %.1f ms; memory "
              "while locked (RSS / PSS): %s",
              locked - requested, framed - requested, qPrintable(memoryOf(swaylock.processId())));
        ::kill(pid_t(swaylock.processId()), SIGKILL);
        QVERIFY(swaylock.waitForFinished(5000));
        QVERIFY(!desktopShows());
        QVERIFY(lockAndWaitForTheView());
        QVERIFY(unlockWithPassword());
        QVERIFY(waitUntil([&] { return desktopShows(); }));
    }

    // Wrong passwords show the hint and its "wait" form while the delay after the third runs;
    // then SIGKILL while locked: the compositor keeps the session locked, the terminal gets no
    // keys, the lock guard starts the program again by itself and its view comes back on every
    // output; the delay after the sixth wrong password (8 s) still holds, and then the right
    // password opens the lock.
    void wrongPasswordsAndAKillKeepTheDelay()
    {
        const qsizetype unlocks = program->errors().count("The session is unlocked");
        QVERIFY(lockAndWaitForTheView());
        const int noHint = wrongHintPixels();
        // The delays after the first five wrong tries (0.5, 0.5, 1, 2 and 4 s) with room for the
        // check; during the one after the third the hint says to wait, a longer line.
        const int waits[] = {500, 500, 1000, 2000, 4000};
        int plainHint = 0;
        int waitHint = 0;
        for (int n = 1; n <= 5; ++n) {
            QVERIFY(compositor->typeLine(QStringLiteral("wrong horse")));
            if (n == 3) {
                // Within the delay, once the check is done and the hint has cross-faded.
                waitUntil(
                    [&] {
                        waitHint = wrongHintPixels();
                        return waitHint - noHint > (plainHint - noHint) * 5 / 4;
                    },
                    900);
            }
            QTest::qWait(waits[n - 1] + 500);
            if (n == 2)
                plainHint = wrongHintPixels();
        }
        qInfo("pixels in the hint's colour: %d before, %d after a wrong password, %d with the wait", noHint, plainHint,
              waitHint);
        QVERIFY2(plainHint > noHint, "no hint after a wrong password");
        QVERIFY2(waitHint - noHint > (plainHint - noHint) * 5 / 4,
                 qPrintable(QStringLiteral("%1 / %2").arg(waitHint).arg(plainHint)));
        QCOMPARE(program->errors().count("The session is unlocked"), unlocks);

        // The sixth: 8 s before the next try counts, longer than the program takes to come back
        // here, so a count lost with the kill would let the password in early.
        QElapsedTimer sinceSixth;
        sinceSixth.start();
        QVERIFY(compositor->typeLine(QStringLiteral("wrong horse")));
        // The check ends and the program tells the guard well within this.
        QTest::qWait(1500);
        const qint64 first = program->process.processId();
        ::kill(pid_t(first), SIGKILL);
        QElapsedTimer sinceKill;
        sinceKill.start();
        QVERIFY(program->process.waitForFinished(5000));
        QVERIFY(!desktopShows());
        QVERIFY(compositor->typeLine(QStringLiteral("leak")));
        QVERIFY(!desktopShows());

        // The guard's copy: its own view on every output, without anyone starting it.
        QString why;
        QVERIFY2(waitUntil([&] { return viewOnEveryOutput(&why); }, 20000), qPrintable(why));
        const qint64 back = sinceKill.elapsed();
        const qint64 second = programIn(program->executable, program->home());
        QVERIFY(second != 0 && second != first);

        QVERIFY(waitUntil(
            [&] {
                compositor->typeLine(rightPassword);
                return waitUntil([&] { return desktopShows(); }, 400);
            },
            40000));
        const qint64 opened = sinceSixth.elapsed();
        qInfo("kill -> lock view back on every output (screenshots): %lld ms; opened %lld ms after the sixth wrong try",
              back, opened);
        QVERIFY2(opened >= 8000, qPrintable(QStringLiteral("opened %1 ms after the sixth wrong try").arg(opened)));
        QVERIFY2(!typed().contains("leak"), typed().constData());
        QVERIFY2(!typed().contains("horse"), typed().constData());
        ::kill(pid_t(second), SIGTERM);
        QVERIFY(waitUntil([&] { return !processRuns(second); }));
    }

    // The compositor going away while locked (the session ended) takes the program and the
    // guard with it: nothing is left restarting the program into a session that is gone.
    void compositorGoneEndsTheGuard()
    {
        QVERIFY(program->start());
        QVERIFY(lockAndWaitForTheView());
        const qint64 guard = programIn(guardExecutable, program->home());
        QVERIFY(guard != 0);
        compositor.reset();
        QVERIFY(program->process.waitForFinished(10000));
        QVERIFY(waitUntil([&] { return !processRuns(guard); }));
        // Nor is another guard left behind (the program starts a new one when its guard goes).
        QVERIFY(waitUntil([&] { return programIn(guardExecutable, program->home()) == 0; }));
    }

    void cleanupTestCase()
    {
        if (program && program->process.state() == QProcess::Running)
            QVERIFY(program->stop());
    }
};

QTEST_GUILESS_MAIN(WaylandLockTest)
#include "tst_waylandlock.moc"
