// The lock under Xvfb with openbox: shortcut to every display covered and grabbed, shortcut to the
// lock view's first frame with a 4K desktop picture behind it (first lock after launch and later
// locks), the program's memory before and while locked, SIGKILL of the program to the lock view
// being back, and the guard's memory and wakeups while locked.
// The program's and the X server's CPU in the locked steady state (with "fingerprint": fprintd with
// libfprint's virtual sensor and an enrolled finger, so the prompt offers fingerprint unlock).
// Prints figures; asserts nothing. Usage: bench_lock [rounds] [idle seconds] [steady seconds] [fingerprint]
// (rounds: later locks and unlocks; the first lock is timed over at most 5 launches of each kind)
#include "BenchApp.h"
#include "BuildType.h"
#include "VirtualFingerprint.h"
#include "XClient.h"
#include "XvfbDisplay.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

namespace {
const QByteArray guardName = "Quillmoth lock guard";
const QByteArray viewName = "Quillmoth Lock";

QString pkgConfig(const QString &option)
{
    QProcess p;
    p.start(QStringLiteral("pkg-config"), {option, QStringLiteral("pam_wrapper")});
    p.waitForFinished(10000);
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

double median(QList<double> v)
{
    if (v.isEmpty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

qint64 guardPid()
{
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmd.open(QIODevice::ReadOnly)
            && cmd.readAll().contains(QByteArray(QUILLMOTH_BINARY_DIR "/quillmoth-lock-guard")))
            return pid.toLongLong();
    }
    return 0;
}

qint64 switches(qint64 pid)
{
    return BenchApp::statusField(pid, "voluntary_ctxt_switches")
           + BenchApp::statusField(pid, "nonvoluntary_ctxt_switches");
}

qint64 rss(const RealProgram &program) { return BenchApp::statusField(program.process.processId(), "VmRSS"); }

// Waits until `text` shows up on the program's standard error past byte `from`, reading it as it
// comes, for at most `timeoutMs` of `clock`. Returns the milliseconds on `clock` of its arrival, or
// -1. Also notes when `tool` (started at the clock's start) finished, in `toolMs`.
double arrival(RealProgram &program, qsizetype from, const QByteArray &text, const QElapsedTimer &clock, int timeoutMs,
               QProcess &tool, double &toolMs)
{
    const auto found = [&] { return program.errors().indexOf(text, from) >= 0; };
    // The tool's end is noticed by polling it: nothing else here runs its event loop.
    const auto noteTool = [&] {
        if (toolMs < 0 && (tool.state() == QProcess::NotRunning || tool.waitForFinished(0)))
            toolMs = clock.nsecsElapsed() / 1e6;
    };
    while (!found()) {
        noteTool();
        if (clock.elapsed() >= timeoutMs || program.process.state() != QProcess::Running)
            return -1;
        // The read channel is standard error. While xdotool runs, look at it often too.
        program.process.waitForReadyRead(toolMs < 0 ? 1 : 50);
    }
    const double at = clock.nsecsElapsed() / 1e6;
    noteTool();
    return at;
}

// One lock timed from just before xdotool runs: its own run, the lock view's first frame, and the
// first frame with the backdrop settled (Ready, or Unavailable when the picture could not be had).
struct LockTiming
{
    double tool = -1;
    double frame = -1;
    double backdrop = -1;
    bool ready = false;
};

double maximum(const QList<double> &v) { return v.isEmpty() ? -1 : *std::max_element(v.begin(), v.end()); }

const QByteArray frameLine = "lock view first frame\n";
const QByteArray backdropLine = "lock view first frame with the backdrop ";
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    announceBuildType();
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // figures show as they come, also into a file
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const int idleSeconds = argc > 2 ? std::max(1, atoi(argv[2])) : 10;
    const int steadySeconds = argc > 3 ? std::max(1, atoi(argv[3])) : 60;
    const bool withSensor = argc > 4 && qstrcmp(argv[4], "fingerprint") == 0;
    QTemporaryDir dir;
    BenchApp bench;
    XvfbDisplay x;
    WindowManager wm;
    if (!bench.setUp() || !x.start() || !wm.start(x.name()))
        return 1;
    std::unique_ptr<VirtualFingerprint> sensor;
    if (withSensor) {
        sensor = std::make_unique<VirtualFingerprint>(bench.buses);
        if (!sensor->start() || !sensor->enroll("alice")) {
            std::fprintf(stderr, "fprintd with the virtual sensor did not start\n");
            return 1;
        }
    }
    // A tray, so that the panel stays hidden (without one it opens as a window at launch).
    QProcess tray;
    {
        QProcessEnvironment env = bench.buses.environment();
        env.insert(QStringLiteral("DISPLAY"), x.name());
        tray.setProcessEnvironment(env);
        tray.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top")});
        tray.waitForStarted();
    }
    XClient probe(x.name());

    const QString library = pkgConfig(QStringLiteral("--libs"));
    const QString matrix = pkgConfig(QStringLiteral("--variable=modules")) + QStringLiteral("/pam_matrix.so");
    const QString user = QString::fromLocal8Bit(getpwuid(getuid())->pw_name);
    QFile db(dir.filePath(QStringLiteral("passdb")));
    db.open(QIODevice::WriteOnly);
    db.write((user + QStringLiteral(":right horse:quillmoth\n")).toUtf8());
    db.close();
    QFile service(dir.filePath(QStringLiteral("quillmoth")));
    service.open(QIODevice::WriteOnly);
    service.write(QStringLiteral("auth required %1 passdb=%2\naccount required %1 passdb=%2\n")
                      .arg(matrix, db.fileName())
                      .toUtf8());
    service.close();

    // The desktop picture: a 4K JPEG named by ~/.fehbg as feh leaves it (no desktop session set).
    const QString picture = dir.filePath(QStringLiteral("wall.jpg"));
    {
        QProcess convert;
        convert.start(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("3840x2160"),
                                                  QStringLiteral("plasma:orange-purple"), picture});
        if (!convert.waitForFinished(180000) || convert.exitCode() != 0 || !QFile::exists(picture)) {
            std::fprintf(stderr, "ImageMagick's convert could not make the 4K picture\n");
            return 1;
        }
    }

    const auto makeProgram = [&] {
        auto p = std::make_unique<RealProgram>(bench.buses, x.name());
        p->extraEnvironment.insert(QStringLiteral("LD_PRELOAD"), library);
        p->extraEnvironment.insert(QStringLiteral("PAM_WRAPPER"), QStringLiteral("1"));
        p->extraEnvironment.insert(QStringLiteral("PAM_WRAPPER_SERVICE_DIR"), dir.path());
        p->extraEnvironment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QString());
        p->extraEnvironment.insert(QStringLiteral("QT_LOGGING_RULES"),
                                   QStringLiteral("com.tarnwick.quillmoth.app.debug=true;"
                                                  "com.tarnwick.quillmoth.lockview.debug=true"));
        QFile fehbg(p->home() + QStringLiteral("/.fehbg"));
        fehbg.open(QIODevice::WriteOnly);
        fehbg.write("#!/bin/sh\nfeh --no-fehbg --bg-fill '" + QFile::encodeName(picture) + "'\n");
        fehbg.close();
        if (!p->start())
            p.reset();
        else
            p->process.setReadChannel(QProcess::StandardError);
        return p;
    };

    const auto locked = [&] { return !probe.canGrabKeyboard() && !probe.canGrabPointer(); };
    const auto unlocked = [&] {
        return probe.canGrabKeyboard() && probe.canGrabPointer() && probe.viewableNamed(guardName).isEmpty();
    };
    const auto unlock = [&] {
        return waitUntil(
            [&] {
                x.xdotool({"type", "--delay", "5", "right horse"});
                x.xdotool({"key", "Return"});
                return waitUntil(unlocked, 1000);
            },
            20000);
    };
    // Presses the shortcut with xdotool left running on its own, and reads the lock view's lines as
    // they come. Right after launch the shortcut may not be registered yet: while nothing is
    // locked it is pressed again, and timed from that press.
    const auto timedLock = [&](RealProgram &p) {
        LockTiming timing;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), x.name());
        env.remove(QStringLiteral("LD_PRELOAD"));
        for (int attempt = 0; attempt < 15 && timing.frame < 0; ++attempt) {
            const qsizetype from = p.errors().size();
            QProcess tool;
            tool.setProcessEnvironment(env);
            tool.setProcessChannelMode(QProcess::ForwardedChannels);
            QElapsedTimer t;
            t.start();
            tool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+super+l")});
            timing.tool = -1;
            timing.frame = arrival(p, from, frameLine, t, 1000, tool, timing.tool);
            if (timing.frame < 0) {
                tool.waitForFinished(10000);
                if (!locked())
                    continue;
                timing.frame = arrival(p, from, frameLine, t, 20000, tool, timing.tool);
                if (timing.frame < 0) {
                    std::printf("  (locked, but no lock view said it showed a frame)\n");
                    break;
                }
            }
            timing.backdrop = arrival(p, from, backdropLine, t, 20000, tool, timing.tool);
            timing.ready = p.errors().indexOf(backdropLine + "Ready", from) >= 0;
            tool.waitForFinished(10000);
            if (timing.tool < 0)
                timing.tool = t.nsecsElapsed() / 1e6;
        }
        return timing;
    };
    const auto unlockOrSay = [&](RealProgram &p) {
        if (!unlock())
            std::printf("  (the password did not unlock within 20 s; the program's last words:\n%s)\n",
                        p.errors().right(800).constData());
    };
    const auto describe = [](const LockTiming &l) {
        return QStringLiteral("first frame %1 ms, with the backdrop %2 %3 ms (xdotool ran %4 ms of it)")
            .arg(l.frame, 0, 'f', 1)
            .arg(l.ready ? QStringLiteral("Ready") : QStringLiteral("NOT ready"))
            .arg(l.backdrop, 0, 'f', 1)
            .arg(l.tool, 0, 'f', 1)
            .toLocal8Bit();
    };

    // 1a. The first lock of a fresh program: pressed as soon as it is ready (its launch-time
    // blur possibly still running), or 5 s later, once the picture is blurred and the icon is in
    // the tray. Both build the QML lock view for the first time. The last launch stays for the rest of the run.
    const int launches = std::clamp(rounds / 2, 1, 5);
    QList<double> rightAway[2], settled[2], atReady, beforeLock[2], whileLocked[2];
    int notReady = 0;
    std::unique_ptr<RealProgram> kept;
    std::printf("first lock after launch, 4K JPEG desktop picture:\n");
    for (int kind = 0; kind < 2; ++kind) {
        for (int i = 0; i < launches; ++i) {
            std::unique_ptr<RealProgram> p = makeProgram();
            if (!p)
                return 1;
            atReady << rss(*p);
            if (kind == 1)
                QTest::qWait(5000);
            beforeLock[kind] << rss(*p);
            const LockTiming l = timedLock(*p);
            QTest::qWait(1000);
            whileLocked[kind] << rss(*p);
            (kind == 0 ? rightAway : settled)[0] << l.frame;
            (kind == 0 ? rightAway : settled)[1] << l.backdrop;
            notReady += !l.ready;
            std::printf("  %s, launch %d: %s; RSS before the lock %.0f kB, locked %.0f kB\n",
                        kind == 0 ? "right away" : "after 5 s", i + 1, describe(l).constData(), beforeLock[kind].last(),
                        whileLocked[kind].last());
            unlockOrSay(*p);
            if (kind == 1 && i + 1 == launches)
                kept = std::move(p);
            else
                p->stop();
        }
    }
    RealProgram &program = *kept;

    // 1. Shortcut to covered and grabbed, seen passively: the guard's cover mapped on the root
    // and the keyboard taken from a window of the probe's by a grab. The probe never tries a grab
    // itself (that would hold the grab the guard is after for a moment, again and again).
    // xdotool's own start is measured apart and taken off.
    XClient watcher(x.name());
    const xcb_window_t focusWindow = watcher.map(0x202020, QRect(0, 0, 8, 8), true, XCB_EVENT_MASK_FOCUS_CHANGE);
    QList<double> total, coveredOnly, tool;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        x.xdotool({"key", "shift"});
        tool << t.nsecsElapsed() / 1e6;
        watcher.watchPassively(focusWindow);
        t.restart();
        QProcess key;
        key.setProcessEnvironment([&] {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("DISPLAY"), x.name());
            env.remove(QStringLiteral("LD_PRELOAD"));
            return env;
        }());
        key.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+super+l")});
        const XClient::LockSighting seen = watcher.waitForLock(guardName, t, 10000);
        key.waitForFinished(10000);
        if (seen.coveredNs < 0 || seen.keyboardGrabbedNs < 0)
            std::printf("  round %d: not seen (covered %lld ns, keyboard grabbed %lld ns)\n", i + 1, seen.coveredNs,
                        seen.keyboardGrabbedNs);
        else {
            total << std::max(seen.coveredNs, seen.keyboardGrabbedNs) / 1e6;
            coveredOnly << seen.coveredNs / 1e6;
            std::printf("  round %d: covered %.1f ms, keyboard grabbed %.1f ms\n", i + 1, seen.coveredNs / 1e6,
                        seen.keyboardGrabbedNs / 1e6);
        }
        waitUntil([&] { return probe.viewableNamed(viewName).size() == 1; });
        unlockOrSay(program);
    }
    std::printf("shortcut -> covered and keyboard grabbed (passive probe): median %.1f ms (covered: median %.1f ms; "
                "xdotool run itself: median %.1f ms; so about %.1f ms after the key) over %lld rounds\n",
                median(total), median(coveredOnly), median(tool), median(total) - median(tool), qint64(total.size()));

    // 1b. Later locks: the picture is blurred and kept, the QML is loaded.
    QTest::qWait(500);
    const qint64 unlockedRss = rss(program);
    const qint64 unlockedPrivate = BenchApp::privateKiB(program.process.processId());
    qint64 lockedPrivateFirst = -1;
    QList<double> frame, backdrop, lockTool, lockedRss;
    std::printf("later locks (picture blurred and kept, lock view loaded before):\n");
    for (int i = 0; i < rounds; ++i) {
        const LockTiming l = timedLock(program);
        frame << l.frame;
        backdrop << l.backdrop;
        lockTool << l.tool;
        notReady += !l.ready;
        QTest::qWait(1000);
        lockedRss << rss(program);
        if (i == 0)
            lockedPrivateFirst = BenchApp::privateKiB(program.process.processId());
        std::printf("  round %d: %s; RSS locked %.0f kB\n", i + 1, describe(l).constData(), lockedRss.last());
        if (i + 1 < rounds) {
            unlockOrSay(program);
            QTest::qWait(500);
        }
    }
    std::printf("shortcut -> lock view first frame with the backdrop Ready:\n"
                "  first lock, pressed right at launch: median %.1f ms, max %.1f ms (first frame: median %.1f ms) over "
                "%d launches\n"
                "  first lock, 5 s after launch:        median %.1f ms, max %.1f ms (first frame: median %.1f ms) over "
                "%d launches\n"
                "  later locks:                         median %.1f ms, max %.1f ms (first frame: median %.1f ms) over "
                "%d rounds\n"
                "  of which xdotool's run (start to exit; the key goes out within it): median %.1f ms\n"
                "  locks whose backdrop was not Ready: %d\n",
                median(rightAway[1]), maximum(rightAway[1]), median(rightAway[0]), launches, median(settled[1]),
                maximum(settled[1]), median(settled[0]), launches, median(backdrop), maximum(backdrop), median(frame),
                rounds, median(lockTool), notReady);
    std::printf("program RSS (VmRSS): at ready %.0f kB; 5 s after launch, before the first lock %.0f kB; "
                "locked the first time %.0f kB (medians over %lld launches)\n"
                "  unlocked after %d locks %lld kB; locked again: median %.0f kB, max %.0f kB over %d rounds\n",
                median(atReady), median(beforeLock[1]), median(whileLocked[0] + whileLocked[1]), qint64(atReady.size()),
                rounds + 1, unlockedRss, median(lockedRss), maximum(lockedRss), rounds);
    std::printf("program private memory: unlocked %lld kB; locked in the first of the later rounds %lld kB, in the "
                "last (round %d) %lld kB\n",
                unlockedPrivate, lockedPrivateFirst, rounds, BenchApp::privateKiB(program.process.processId()));

    // 2. Guard memory and wakeups while locked and idle.
    const qint64 guard = guardPid();
    QTest::qWait(1000);
    const qint64 before = switches(guard);
    QTest::qWait(idleSeconds * 1000);
    const qint64 after = switches(guard);
    std::printf("guard while locked: RSS %lld kB, %.2f wakeups/s over %d s idle\n",
                BenchApp::statusField(guard, "VmRSS"), double(after - before) / idleSeconds, idleSeconds);
    const qint64 programPid = program.process.processId();
    const qint64 programBefore = switches(programPid);
    QTest::qWait(idleSeconds * 1000);
    std::printf("program while locked: RSS %lld kB, %.2f context switches/s (main thread) over %d s\n",
                BenchApp::statusField(programPid, "VmRSS"), double(switches(programPid) - programBefore) / idleSeconds,
                idleSeconds);
    // The steady state: CPU of the program and of the X server that draws for it, once the
    // lock view has settled (the fingerprint glyph breathes for its first half minute).
    const auto cpuOver = [&](int seconds) {
        const qint64 hz = sysconf(_SC_CLK_TCK);
        const qint64 p0 = BenchApp::cpuTicks(programPid), x0 = BenchApp::cpuTicks(x.pid());
        QTest::qWait(seconds * 1000);
        return std::pair{100.0 * (BenchApp::cpuTicks(programPid) - p0) / hz / seconds,
                         100.0 * (BenchApp::cpuTicks(x.pid()) - x0) / hz / seconds};
    };
    QTest::qWait(std::max(0, 32 - 2 - 2 * idleSeconds) * 1000);
    const auto [settledProgram, settledX] = cpuOver(steadySeconds);
    std::printf("locked steady state (%s), %% of one core over %d s: quillmoth %.2f, Xvfb %.2f, together %.2f\n",
                withSensor ? "fingerprint sensor with an enrolled finger" : "no fingerprint sensor", steadySeconds,
                settledProgram, settledX, settledProgram + settledX);
    if (withSensor) {
        x.xdotool({"type", "a"}); // a key stirs the breathing glyph again
        const auto [breathingProgram, breathingX] = cpuOver(10);
        std::printf("  while the glyph breathes (10 s after a key): quillmoth %.2f, Xvfb %.2f, together %.2f\n",
                    breathingProgram, breathingX, breathingProgram + breathingX);
        x.xdotool({"key", "BackSpace"});
    }

    // 3. SIGKILL of the program to the lock view being back (a view of another process).
    QList<double> back;
    qint64 current = programPid;
    int grabsObtained = 0;
    for (int i = 0; i < std::max(1, rounds / 2); ++i) {
        QElapsedTimer t;
        t.start();
        ::kill(pid_t(current), SIGKILL);
        qint64 next = 0;
        while (!next && t.elapsed() < 20000) {
            grabsObtained += !locked();
            for (xcb_window_t w : probe.viewableNamed(viewName))
                if (qint64 pid = probe.pidOf(w); pid && pid != current)
                    next = pid;
        }
        back << t.nsecsElapsed() / 1e6;
        current = next;
        // Let the new copy settle before killing it again.
        QTest::qWait(1500);
    }
    std::printf(
        "SIGKILL -> lock view back: median %.0f ms, max %.0f ms over %lld kills; grabs obtained meanwhile: %d\n",
        median(back), *std::max_element(back.begin(), back.end()), qint64(back.size()), grabsObtained);

    unlock();
    if (current != programPid)
        ::kill(pid_t(current), SIGTERM);
    tray.terminate();
    tray.waitForFinished(3000);
    return 0;
}
