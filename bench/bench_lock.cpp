// The lock under Xvfb with openbox: shortcut to every display covered and grabbed, SIGKILL of the
// program to the lock view being back, and the guard's memory and wakeups while locked.
// Prints figures; asserts nothing. Usage: bench_lock [rounds] [idle seconds]
#include "BenchApp.h"
#include "XClient.h"
#include "XvfbDisplay.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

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
        if (cmd.open(QIODevice::ReadOnly) && cmd.readAll().contains(QByteArray(QUILLMOTH_BINARY_DIR "/quillmoth-lock-guard")))
            return pid.toLongLong();
    }
    return 0;
}

qint64 switches(qint64 pid)
{
    return BenchApp::statusField(pid, "voluntary_ctxt_switches") + BenchApp::statusField(pid, "nonvoluntary_ctxt_switches");
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const int idleSeconds = argc > 2 ? std::max(1, atoi(argv[2])) : 10;
    QTemporaryDir dir;
    BenchApp bench;
    XvfbDisplay x;
    WindowManager wm;
    if (!bench.setUp() || !x.start() || !wm.start(x.name()))
        return 1;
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
    service.write(QStringLiteral("auth required %1 passdb=%2\naccount required %1 passdb=%2\n").arg(matrix, db.fileName()).toUtf8());
    service.close();

    RealProgram program(bench.buses, x.name());
    program.extraEnvironment.insert(QStringLiteral("LD_PRELOAD"), library);
    program.extraEnvironment.insert(QStringLiteral("PAM_WRAPPER"), QStringLiteral("1"));
    program.extraEnvironment.insert(QStringLiteral("PAM_WRAPPER_SERVICE_DIR"), dir.path());
    if (!program.start())
        return 1;

    const auto locked = [&] { return !probe.canGrabKeyboard() && !probe.canGrabPointer(); };
    const auto unlocked = [&] { return probe.canGrabKeyboard() && probe.canGrabPointer() && probe.viewableNamed(guardName).isEmpty(); };
    const auto unlock = [&] {
        return waitUntil(
            [&] {
                x.xdotool({"type", "--delay", "5", "right horse"});
                x.xdotool({"key", "Return"});
                return waitUntil(unlocked, 1000);
            },
            20000);
    };
    // Wait until the shortcut is registered.
    waitUntil(
        [&] {
            x.xdotool({"key", "ctrl+alt+super+l"});
            return waitUntil(locked, 500);
        },
        15000);
    unlock();

    // 1. Shortcut to covered and grabbed. xdotool's own start is measured apart and taken off.
    QList<double> total, tool;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        x.xdotool({"key", "shift"});
        tool << t.nsecsElapsed() / 1e6;
        t.restart();
        x.xdotool({"key", "ctrl+alt+super+l"});
        while (!locked() && t.elapsed() < 10000) {
        }
        total << t.nsecsElapsed() / 1e6;
        std::printf("  round %d: %.1f ms\n", i + 1, total.last());
        waitUntil([&] { return probe.viewableNamed(viewName).size() == 1; });
        if (i + 1 < rounds)
            unlock();
    }
    std::printf("shortcut -> covered and grabbed: median %.1f ms (xdotool run itself: median %.1f ms; "
                "so about %.1f ms after the key) over %d rounds\n",
                median(total), median(tool), median(total) - median(tool), rounds);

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
    std::printf("program while locked: RSS %lld kB, %.2f context switches/s (all threads' main) over %d s\n",
                BenchApp::statusField(programPid, "VmRSS"), double(switches(programPid) - programBefore) / idleSeconds,
                idleSeconds);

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
    std::printf("SIGKILL -> lock view back: median %.0f ms, max %.0f ms over %lld kills; grabs obtained meanwhile: %d\n",
                median(back), *std::max_element(back.begin(), back.end()), qint64(back.size()), grabsObtained);

    unlock();
    if (current != programPid)
        ::kill(pid_t(current), SIGTERM);
    return 0;
}
