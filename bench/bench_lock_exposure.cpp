// What the X11 lock still lets through, seen by another client under Xvfb with openbox:
//  1. a window that raises itself in a tight loop: the share of screenshots in which it shows
//     above the lock;
//  2. SIGKILL of the guard, and of the program: for how long after the kill the screen is bare (a
//     red window behind the lock shows) and another client can take the keyboard, polled as fast
//     as the server answers;
//  3. a key flood through XTEST (1000 key presses a second, each with its release) into the lock
//     view: the longest stall of the program's main loop (a D-Bus call answered by it every 50 ms)
//     and whether the guard took it for hung and started it again.
// Prints figures; asserts nothing. Usage: bench_lock_exposure [screenshots] [kills] [flood seconds]
#include "BenchApp.h"
#include "BuildType.h"
#include "XClient.h"
#include "XvfbDisplay.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>

#include <xcb/xtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <signal.h>
#include <thread>

namespace {
const QByteArray guardName = "Quillmoth lock guard";
const QByteArray viewName = "Quillmoth Lock";
constexpr uint32_t red = 0xff0000;

qint64 guardPid()
{
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmd.open(QIODevice::ReadOnly)
            && cmd.readAll().startsWith(QByteArray(QUILLMOTH_BINARY_DIR "/quillmoth-lock-guard")))
            return pid.toLongLong();
    }
    return 0;
}

double median(QList<double> v)
{
    if (v.isEmpty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double maximum(const QList<double> &v) { return v.isEmpty() ? -1 : *std::max_element(v.begin(), v.end()); }

// After a kill: until when (ms after it) the screen showed red and the keyboard could be taken,
// and how many of the polls saw each.
struct Exposure
{
    double bareUntil = 0;
    double grabbableUntil = 0;
    int barePolls = 0;
    int grabbablePolls = 0;
    int polls = 0;
};

Exposure watchAfterKill(XClient &probe, pid_t victim, int watchMs)
{
    Exposure e;
    QElapsedTimer t;
    t.start();
    ::kill(victim, SIGKILL);
    while (t.elapsed() < watchMs) {
        ++e.polls;
        if (probe.canGrabKeyboard()) {
            ++e.grabbablePolls;
            e.grabbableUntil = t.nsecsElapsed() / 1e6;
        }
        // A screenshot takes far longer than a grab attempt: one every fourth poll.
        if (e.polls % 4 == 0 && probe.pixelsOf(red) > 0) {
            ++e.barePolls;
            e.bareUntil = t.nsecsElapsed() / 1e6;
        }
    }
    return e;
}

// The pid of the process showing the lock view, once one other than `not` does.
qint64 viewOwner(XClient &probe, qint64 notPid, int timeoutMs)
{
    qint64 owner = 0;
    waitUntil(
        [&] {
            for (xcb_window_t w : probe.viewableNamed(viewName))
                if (const qint64 pid = probe.pidOf(w); pid && pid != notPid)
                    owner = pid;
            return owner != 0;
        },
        timeoutMs);
    return owner;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    announceBuildType();
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int shots = argc > 1 ? std::max(10, atoi(argv[1])) : 400;
    const int kills = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    const int floodSeconds = argc > 3 ? std::max(1, atoi(argv[3])) : 10;

    BenchApp bench;
    XvfbDisplay x;
    WindowManager wm;
    if (!bench.setUp() || !x.start() || !wm.start(x.name()))
        return 1;
    XClient probe(x.name());
    RealProgram program(bench.buses, x.name());
    if (!program.acceptPassword(QStringLiteral("right horse")) || !program.start()) {
        std::fprintf(stderr, "the program did not start\n");
        return 1;
    }
    const auto locked = [&] { return !probe.canGrabKeyboard() && !probe.canGrabPointer(); };
    const bool isLocked = waitUntil(
        [&] {
            x.xdotool({"key", "ctrl+alt+super+l"});
            return waitUntil(locked, 500);
        },
        15000);
    qint64 programPid = program.process.processId();
    if (!isLocked || viewOwner(probe, 0, 20000) != programPid) {
        std::fprintf(stderr, "the lock did not come up\n");
        return 1;
    }
    // Red behind the lock: any of it on screen means the lock is not covering.
    const xcb_window_t behind = probe.map(red, QRect(0, 0, probe.width, probe.height), false);
    waitUntil([&] { return probe.pixelsOf(red) == 0; });

    // 1. A red override-redirect window raising itself as fast as the server lets it (one round
    // trip per raise), from its own connection.
    {
        std::atomic<bool> stop{false};
        std::atomic<qint64> raises{0};
        std::thread raiser([&] {
            XClient attacker(x.name());
            const xcb_window_t w = attacker.map(red, QRect(0, 0, attacker.width, attacker.height), true);
            const uint32_t above = XCB_STACK_MODE_ABOVE;
            while (!stop) {
                xcb_configure_window(attacker.c, w, XCB_CONFIG_WINDOW_STACK_MODE, &above);
                free(xcb_get_input_focus_reply(attacker.c, xcb_get_input_focus(attacker.c), nullptr));
                ++raises;
            }
            xcb_destroy_window(attacker.c, w);
            attacker.sync();
        });
        QTest::qWait(300);
        int seen = 0;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < shots; ++i) {
            seen += probe.pixelsOf(red) > 0;
            QThread::usleep(2000);
        }
        const double seconds = t.elapsed() / 1000.0;
        stop = true;
        raiser.join();
        std::printf("self-raising window: above the lock in %d of %d screenshots (%.1f %%), %.0f raises/s\n", seen,
                    shots, 100.0 * seen / shots, raises / seconds);
    }

    // 2. SIGKILL of the guard (the program puts up a new one) and of the program (the guard starts
    // it again), each watched for 3 s.
    for (const bool killGuard : {true, false}) {
        QList<double> bare, grabbable;
        int polls = 0, barePolls = 0, grabbablePolls = 0;
        for (int i = 0; i < kills; ++i) {
            waitUntil([&] { return probe.pixelsOf(red) == 0 && locked(); });
            QTest::qWait(1500); // the view settled after the last round
            const pid_t victim = pid_t(killGuard ? guardPid() : programPid);
            if (victim <= 0) {
                std::printf("  (no %s to kill)\n", killGuard ? "guard" : "program");
                break;
            }
            const Exposure e = watchAfterKill(probe, victim, 3000);
            bare << e.bareUntil;
            grabbable << e.grabbableUntil;
            polls += e.polls;
            barePolls += e.barePolls;
            grabbablePolls += e.grabbablePolls;
            if (!killGuard)
                programPid = viewOwner(probe, programPid, 20000);
            else
                viewOwner(probe, 0, 20000);
        }
        std::printf("SIGKILL of the %s: screen bare until median %.1f ms, max %.1f ms after it (%d of %d "
                    "screenshots); keyboard obtainable until median %.1f ms, max %.1f ms (%d of %d grab "
                    "attempts); over %d kills\n",
                    killGuard ? "guard" : "program", median(bare), maximum(bare), barePolls, polls / 4,
                    median(grabbable), maximum(grabbable), grabbablePolls, polls, int(bare.size()));
    }

    // 3. The key flood: 'a' pressed and released 1000 times a second through XTEST.
    {
        std::atomic<bool> stop{false};
        std::atomic<qint64> sent{0};
        std::thread flood([&] {
            xcb_connection_t *c = xcb_connect(x.name().toLocal8Bit().constData(), nullptr);
            const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
            const xcb_keycode_t a = 38;
            timespec next{};
            clock_gettime(CLOCK_MONOTONIC, &next);
            while (!stop) {
                xcb_test_fake_input(c, XCB_KEY_PRESS, a, XCB_CURRENT_TIME, root, 0, 0, 0);
                xcb_test_fake_input(c, XCB_KEY_RELEASE, a, XCB_CURRENT_TIME, root, 0, 0, 0);
                xcb_flush(c);
                ++sent;
                next.tv_nsec += 1000000;
                if (next.tv_nsec >= 1000000000) {
                    next.tv_nsec -= 1000000000;
                    ++next.tv_sec;
                }
                clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
            }
            free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
            xcb_disconnect(c);
        });
        QDBusConnection bus = bench.buses.session();
        QDBusMessage ask = QDBusMessage::createMethodCall(
            QStringLiteral("com.tarnwick.Quillmoth"), QStringLiteral("/com/tarnwick/Quillmoth"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        ask.setArguments({QStringLiteral("com.tarnwick.Quillmoth"), QStringLiteral("Active")});
        QList<double> answers;
        int unanswered = 0;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < floodSeconds * 1000) {
            QElapsedTimer call;
            call.start();
            const QDBusMessage reply = bus.call(ask, QDBus::Block, 20000);
            if (reply.type() == QDBusMessage::ReplyMessage)
                answers << call.nsecsElapsed() / 1e6;
            else if (++unanswered == 1)
                std::printf("  (a call was not answered: %s)\n", qPrintable(reply.errorMessage()));
            QThread::msleep(50);
        }
        stop = true;
        flood.join();
        const double floodSecondsRun = t.elapsed() / 1000.0;
        // The backlog: how long after the flood the program answers again.
        QElapsedTimer drain;
        drain.start();
        const bool answered = bus.call(ask, QDBus::Block, 30000).type() == QDBusMessage::ReplyMessage;
        const double drained = drain.nsecsElapsed() / 1e6;
        QTest::qWait(500);
        const qint64 owner = viewOwner(probe, 0, 5000);
        std::printf("key flood: %.0f keys/s for %.1f s; program's D-Bus answers during it: median %.1f ms, max "
                    "%.1f ms, %d unanswered; first answer after it %.1f ms%s; %s\n",
                    sent / floodSecondsRun, floodSecondsRun, median(answers), maximum(answers), unanswered, drained,
                    answered ? "" : " (none)",
                    owner == programPid ? "the same program still shows the lock view"
                                        : "the guard started the program again (it was taken for hung)");
        programPid = owner;
    }

    // Unlock: clear the field the flood filled, then the password.
    for (int i = 0; i < 3; ++i)
        x.xdotool({"key", "ctrl+a", "BackSpace"});
    waitUntil(
        [&] {
            x.xdotool({"type", "--delay", "5", "right horse"});
            x.xdotool({"key", "Return"});
            return waitUntil([&] { return probe.canGrabKeyboard() && probe.viewableNamed(guardName).isEmpty(); }, 1000);
        },
        60000);
    xcb_destroy_window(probe.c, behind);
    probe.sync();
    if (programPid > 0 && programPid != program.process.processId())
        ::kill(pid_t(programPid), SIGTERM);
    else
        program.stop();
    return 0;
}
