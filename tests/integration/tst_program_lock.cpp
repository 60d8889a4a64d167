// The real program under Xvfb with openbox, and a second X client as the attacker: the lock
// shortcut covers the screen and takes the keyboard and pointer; nothing the attacker maps
// shows, its grabs fail and typing reaches nothing behind the cover; a wrong password keeps the
// lock, the right one (pam_wrapper + pam_matrix) opens it; and a SIGKILL of the program while
// locked leaves the screen covered and grabbed at every moment until the lock view is back.

#include "RealProgram.h"
#include "TestBuses.h"
#include "XClient.h"
#include "XvfbDisplay.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <unistd.h>

namespace {
constexpr uint32_t red = 0xff0000;
const QByteArray guardName = "Quillmoth lock guard";
const QByteArray viewName = "Quillmoth Lock";

bool processRuns(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) != "Z";
}

// The lock guard of this build running on `display`, or 0.
qint64 guardPid(const QString &display)
{
    const QByteArray onDisplay = "DISPLAY=" + display.toLocal8Bit() + '\0';
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
        QFile env(QStringLiteral("/proc/%1/environ").arg(pid));
        if (cmd.open(QIODevice::ReadOnly) && cmd.readAll().startsWith(QUILLMOTH_BINARY_DIR "/quillmoth-lock-guard")
            && env.open(QIODevice::ReadOnly) && env.readAll().contains(onDisplay) && processRuns(pid.toLongLong()))
            return pid.toLongLong();
    }
    return 0;
}
} // namespace

class ProgramLockTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestBuses> buses;
    std::unique_ptr<DBusMock> logind;
    XvfbDisplay x;
    WindowManager wm;
    std::unique_ptr<XClient> attacker;
    std::unique_ptr<RealProgram> program;

    bool locked() { return !attacker->canGrabKeyboard() && !attacker->canGrabPointer(); }
    bool unlocked()
    {
        return attacker->canGrabKeyboard() && attacker->canGrabPointer()
               && attacker->viewableNamed(guardName).isEmpty();
    }

    // Presses the lock shortcut until the screen is covered and grabbed.
    bool lockWithShortcut()
    {
        return waitUntil(
            [&] {
                x.xdotool({"key", "ctrl+alt+super+l"});
                return waitUntil([&] { return locked(); }, 500);
            },
            15000);
    }

    // Types the password and Return into whatever has the keyboard.
    void type(const QString &password)
    {
        x.xdotool({"type", "--delay", "5", password});
        x.xdotool({"key", "Return"});
    }

    // Types the right password until the lock opens (tries made during a check or the delay
    // after a wrong password are refused by the lock and do not count).
    bool unlockWithPassword()
    {
        return waitUntil(
            [&] {
                type(QStringLiteral("right horse"));
                return waitUntil([&] { return unlocked(); }, 1000);
            },
            20000);
    }

private slots:
    void initTestCase()
    {
        buses = std::make_unique<TestBuses>();
        QVERIFY(buses->start());
        logind = buses->startLogind();
        QVERIFY(logind);
        QVERIFY(x.start());
        QVERIFY(wm.start(x.name()));
        attacker = std::make_unique<XClient>(x.name());
        QVERIFY(attacker->ok());

        // The account's password is "right horse" for the program's PAM service.
        program = std::make_unique<RealProgram>(*buses, x.name());
        QVERIFY(program->acceptPassword(QStringLiteral("right horse")));
        QVERIFY(program->start());
        QVERIFY(!attacker->viewableNamed(guardName).size());
    }

    // `quillmoth lock` from a terminal; its exit status, or -1 when it did not end in time.
    int lockFromCommandLine(QByteArray *errors = nullptr)
    {
        QProcess cli;
        cli.setProcessEnvironment(program->environment());
        cli.start(QStringLiteral(QUILLMOTH_BINARY_DIR "/quillmoth"), {QStringLiteral("lock")});
        if (!cli.waitForFinished(10000)) {
            cli.kill();
            cli.waitForFinished();
            return -1;
        }
        if (errors)
            *errors = cli.readAllStandardError();
        return cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    }

    // Another client holds the keyboard at lock time (an open menu): the lock is refused with
    // its reason, nothing password-shaped stays on screen, typing still reaches that client and
    // the cover goes again. Once the keyboard is free, the same command locks.
    void heldKeyboardRefusesTheLock()
    {
        XClient menu(x.name());
        const xcb_window_t w = menu.map(0x00ff00, QRect(0, 0, 200, 200), true, XCB_EVENT_MASK_KEY_PRESS);
        QVERIFY(menu.holdKeyboard(w));
        QByteArray errors;
        QCOMPARE(lockFromCommandLine(&errors), 1);
        QVERIFY2(errors.contains("keyboard"), errors.constData());
        QVERIFY(attacker->viewableNamed(viewName).isEmpty());
        QVERIFY(waitUntil([&] { return attacker->viewableNamed(guardName).isEmpty(); }));
        menu.keyPresses();
        QVERIFY(x.xdotool({"key", "a"}));
        QVERIFY(menu.keyPresses() > 0);
        menu.releaseKeyboard();
        // The refusal's alert took the focus; put it away.
        QVERIFY(x.xdotool({"key", "Return"}));

        QCOMPARE(lockFromCommandLine(), 0);
        QVERIFY(locked());
        QVERIFY(waitUntil([&] { return attacker->viewableNamed(viewName).size() == 1; }));
        QVERIFY(unlockWithPassword());
    }

    void shortcutCoversAndGrabs()
    {
        QVERIFY(lockWithShortcut());
        const QList<xcb_window_t> covers = attacker->viewableNamed(guardName);
        QCOMPARE(covers.size(), 1);
        QVERIFY(waitUntil([&] { return attacker->viewableNamed(viewName).size() == 1; }));
    }

    // Windows mapped and raised after locking never show: the cover goes back on top.
    void attackerWindowsNeverShow()
    {
        const QRect all(0, 0, attacker->width, attacker->height);
        const xcb_window_t managed = attacker->map(red, all, false);
        const xcb_window_t popup = attacker->map(red, QRect(100, 100, 300, 200), true);
        // X11 lets any client restack above the cover; the guard answers the ConfigureNotify by
        // raising it again, so a raised window can show for that moment. It must be gone at
        // once and stay gone.
        int flashes = 0;
        for (int round = 0; round < 6; ++round) {
            attacker->raise(round % 2 ? managed : popup);
            flashes += attacker->pixelsOf(red) > 0;
            QVERIFY(waitUntil([&] { return attacker->topmostIs(guardName) && attacker->pixelsOf(red) == 0; }, 2000));
            for (int shot = 0; shot < 5; ++shot)
                QCOMPARE(attacker->pixelsOf(red), 0);
        }
        qInfo("a raised window showed in %d of 6 screenshots taken right after the raise", flashes);
        QVERIFY(locked());
        xcb_destroy_window(attacker->c, managed);
        xcb_destroy_window(attacker->c, popup);
        attacker->sync();
    }

    // Any client may move or resize the cover; the guard puts it back over the whole screen.
    void coverCannotBeShrunkOrMoved_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::newRow("shrunk") << QStringList{"windowsize", "%1", "1", "1"};
        QTest::newRow("moved") << QStringList{"windowmove", "%1", "300", "200"};
        QTest::newRow("moved off screen") << QStringList{"windowmove", "%1", "-5000", "0"};
    }
    void coverCannotBeShrunkOrMoved()
    {
        QFETCH(QStringList, command);
        const xcb_window_t behind = attacker->map(red, QRect(0, 0, attacker->width, attacker->height), false);
        QVERIFY(waitUntil([&] { return attacker->topmostIs(guardName) && attacker->pixelsOf(red) == 0; }));
        const QList<xcb_window_t> covers = attacker->viewableNamed(guardName);
        QCOMPARE(covers.size(), 1);
        command.replaceInStrings(QStringLiteral("%1"), QString::number(covers[0]));
        QVERIFY(x.xdotool(command));
        QVERIFY2(waitUntil([&] { return attacker->pixelsOf(red) == 0; }, 1000), "the screen stayed uncovered");
        for (int shot = 0; shot < 5; ++shot)
            QCOMPARE(attacker->pixelsOf(red), 0);
        QVERIFY(locked());
        xcb_destroy_window(attacker->c, behind);
        attacker->sync();
    }

    // Typing and window-manager shortcuts reach nothing behind the cover. openbox closes the
    // focused window on Alt+F4 and would switch on Alt+Tab.
    void typingReachesNothingBehind()
    {
        XClient victim(x.name());
        const xcb_window_t w = victim.map(0x00ff00, QRect(0, 0, 400, 300), false, XCB_EVENT_MASK_KEY_PRESS);
        victim.focus(w);
        victim.keyPresses();
        QVERIFY(x.xdotool({"type", "secret"}));
        QVERIFY(x.xdotool({"key", "alt+F4"}));
        QVERIFY(x.xdotool({"key", "alt+Tab"}));
        QVERIFY(x.xdotool({"key", "super"}));
        QCOMPARE(victim.keyPresses(), 0);
        QVERIFY(victim.ok());
        QVERIFY(victim.exists(w));
        QVERIFY(locked());
        // Clear what went into the password field.
        for (int i = 0; i < 10; ++i)
            x.xdotool({"key", "BackSpace"});
    }

    void wrongPasswordKeepsTheLock()
    {
        type(QStringLiteral("wrong horse"));
        // The check takes a few milliseconds; the lock must hold well past it.
        QVERIFY(!waitUntil([&] { return !locked(); }, 1500));
    }

    void rightPasswordUnlocksAndReleases()
    {
        QVERIFY(unlockWithPassword());
        QVERIFY(waitUntil([&] { return attacker->viewableNamed(viewName).isEmpty(); }));
    }

    // The program dies while locked: at no moment can another client grab, and nothing behind
    // shows; the guard starts the program again, its lock view comes back and takes the password.
    void sigkillWhileLockedKeepsTheScreen()
    {
        const xcb_window_t behind = attacker->map(red, QRect(0, 0, attacker->width, attacker->height), false);
        QVERIFY(lockWithShortcut());
        QVERIFY(waitUntil([&] { return attacker->viewableNamed(viewName).size() == 1; }));
        const qint64 first = program->process.processId();
        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(first), SIGKILL);
        qint64 second = 0;
        int polls = 0;
        while (clock.elapsed() < 20000 && !second) {
            QVERIFY2(locked(), qPrintable(QStringLiteral("grab obtainable %1 ms after the kill").arg(clock.elapsed())));
            // Grabs every poll; the screen and the window tree (many round trips) now and then.
            if (++polls % 25 == 0) {
                QCOMPARE(attacker->pixelsOf(red), 0);
                for (xcb_window_t view : attacker->viewableNamed(viewName)) {
                    const qint64 pid = attacker->pidOf(view);
                    if (pid && pid != first)
                        second = pid;
                }
            }
            QTest::qWait(1);
        }
        QVERIFY2(second, "the lock view did not come back");
        qInfo("lock view back %lld ms after SIGKILL; %d grab polls, none obtained", qint64(clock.elapsed()), polls);
        QVERIFY(unlockWithPassword());
        // The restarted program runs on like the first one.
        QVERIFY(processRuns(second));
        ::kill(pid_t(second), SIGTERM);
        QVERIFY(waitUntil([&] { return !processRuns(second); }));
        xcb_destroy_window(attacker->c, behind);
        attacker->sync();
    }

    // The guard dies while locked: the program covers the screen and takes the input back at
    // once, starts a new guard and hands it the grabs; the lock view comes back on the new cover
    // and takes the password.
    void guardKilledWhileLocked()
    {
        program = std::make_unique<RealProgram>(*buses, x.name());
        QVERIFY(program->acceptPassword(QStringLiteral("right horse")));
        QVERIFY(program->start());
        const xcb_window_t behind = attacker->map(red, QRect(0, 0, attacker->width, attacker->height), false);
        QVERIFY(lockWithShortcut());
        QVERIFY(waitUntil([&] { return attacker->viewableNamed(viewName).size() == 1; }));
        const qint64 first = guardPid(x.name());
        QVERIFY(first);
        ::kill(pid_t(first), SIGKILL);
        QVERIFY(waitUntil([&] { return guardPid(x.name()) && guardPid(x.name()) != first; }));
        QVERIFY(waitUntil([&] {
            return locked() && attacker->pixelsOf(red) == 0 && attacker->viewableNamed(guardName).size() == 1
                   && attacker->viewableNamed(viewName).size() == 1;
        }));
        QVERIFY(unlockWithPassword());
        QVERIFY(program->stop());
        xcb_destroy_window(attacker->c, behind);
        attacker->sync();
    }

    // With no tray the panel opens as a window a few seconds after launch. Locked before that,
    // it must not open over the lock and take the typed password: it opens after the unlock.
    // The QML views are then made in the order lock view, panel.
    void panelWindowWaitsForTheUnlock()
    {
        program = std::make_unique<RealProgram>(*buses, x.name());
        QVERIFY(program->acceptPassword(QStringLiteral("right horse")));
        QVERIFY(program->start());
        QVERIFY(lockWithShortcut());
        QVERIFY(waitUntil([&] { return attacker->viewableNamed(viewName).size() == 1; }));
        // The moment the panel would have opened: the program found no tray.
        QVERIFY(waitUntil([&] { return program->errors().contains("no system tray; showing the panel as a window"); },
                          15000));
        // A window shown then would be mapped at once; watch a moment for one.
        QVERIFY(!waitUntil([&] { return !attacker->viewableNamed("Quillmoth").isEmpty(); }, 1000));
        type(QStringLiteral("right horse"));
        QVERIFY2(waitUntil([&] { return unlocked(); }, 5000), "the password did not reach the lock view");
        QVERIFY(waitUntil([&] { return attacker->viewableNamed("Quillmoth").size() == 1; }));
        QVERIFY(program->stop());
        // The lock view's QML came first and the panel's after it: both reach the same
        // singletons (the desktop's appearance among them) without a warning.
        QVERIFY2(program->qmlWarnings().isEmpty(), program->qmlWarnings().join('\n').constData());
    }

    // The wrong passwords outlive the program: five wrong tries, SIGKILL, and the copy the guard
    // starts again still holds the delay after the fifth (4 s from it), so the right password
    // typed again and again opens the lock no sooner than that.
    void wrongPasswordDelaySurvivesARestart()
    {
        program = std::make_unique<RealProgram>(*buses, x.name());
        QVERIFY(program->acceptPassword(QStringLiteral("right horse")));
        QVERIFY(program->start());
        QVERIFY(lockWithShortcut());
        QVERIFY(waitUntil([&] { return attacker->viewableNamed(viewName).size() == 1; }));
        // The delays after the first four wrong tries (0.5, 0.5, 1 and 2 s) with room for the check.
        const double waits[] = {0.5, 0.5, 1, 2};
        for (double wait : waits) {
            type(QStringLiteral("wrong horse"));
            QTest::qWait(int(wait * 1000) + 500);
        }
        QElapsedTimer sinceFifth;
        sinceFifth.start();
        type(QStringLiteral("wrong horse"));
        QTest::qWait(100); // the check ends and the program tells the guard
        const qint64 first = program->process.processId();
        ::kill(pid_t(first), SIGKILL);
        qint64 second = 0;
        QVERIFY(waitUntil(
            [&] {
                for (xcb_window_t view : attacker->viewableNamed(viewName))
                    if (const qint64 pid = attacker->pidOf(view); pid && pid != first)
                        second = pid;
                return second != 0;
            },
            20000));
        const qint64 back = sinceFifth.elapsed();
        QVERIFY(waitUntil(
            [&] {
                type(QStringLiteral("right horse"));
                return waitUntil([&] { return unlocked(); }, 300);
            },
            40000));
        const qint64 opened = sinceFifth.elapsed();
        qInfo("lock view back %lld ms after the fifth wrong try; opened %lld ms after it", back, opened);
        QVERIFY2(opened >= 4000, qPrintable(QStringLiteral("opened %1 ms after the fifth wrong try").arg(opened)));
        ::kill(pid_t(second), SIGTERM);
        QVERIFY(waitUntil([&] { return !processRuns(second); }));
    }

    // A guard that is missing or dies at once leaves nothing on screen: the lock is refused
    // with that reason and the program stays an unlocked one that quits normally.
    void guardThatDoesNotComeUpRefusesTheLock_data()
    {
        QTest::addColumn<QByteArray>("guard"); // the guard's contents; empty: no guard at all
        QTest::addColumn<QByteArray>("reason");
        QTest::newRow("missing") << QByteArray() << QByteArray("lock helper is not installed");
        QTest::newRow("exits at once") << QByteArray("#!/bin/sh\nexit 1\n") << QByteArray("cannot be covered");
    }
    void guardThatDoesNotComeUpRefusesTheLock()
    {
        QFETCH(QByteArray, guard);
        QFETCH(QByteArray, reason);
        QTemporaryDir folder;
        QVERIFY(QFile::copy(QStringLiteral(QUILLMOTH_BINARY_DIR "/quillmoth"), folder.filePath("quillmoth")));
        if (!guard.isEmpty()) {
            QFile script(folder.filePath("quillmoth-lock-guard"));
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write(guard);
            script.close();
            QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        program = std::make_unique<RealProgram>(*buses, x.name());
        program->executable = folder.filePath("quillmoth");
        QVERIFY(program->acceptPassword(QStringLiteral("right horse")));
        QVERIFY(program->start());
        QByteArray errors;
        QCOMPARE(lockFromCommandLine(&errors), 1);
        QVERIFY2(errors.contains(reason), errors.constData());
        QVERIFY(attacker->viewableNamed(viewName).isEmpty());
        QVERIFY(unlocked());
        QVERIFY(program->stop());
    }
};

QTEST_GUILESS_MAIN(ProgramLockTest)
#include "tst_program_lock.moc"
