// Wakeups of the idle program (no session) over a period, default 60 s: the context switches
// of each of its threads, from /proc. With a second argument "rule", an application rule is set
// (for a program that is not running), to show the cost of its process scans. The program runs on its own Xvfb with an
// X11 tray (trayer), as on a desktop: its icon docked, no window open. Prints figures; asserts nothing.
#include "BenchApp.h"
#include "BuildType.h"
#include "XvfbDisplay.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>

#include <cstdio>
#include <map>

static std::map<QString, std::pair<QString, qint64>> threadSwitches(qint64 pid)
{
    std::map<QString, std::pair<QString, qint64>> result;
    const QString base = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &tid : QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(base + u'/' + tid + QStringLiteral("/comm"));
        comm.open(QIODevice::ReadOnly);
        const qint64 v =
            BenchApp::statusField(pid, "voluntary_ctxt_switches", QStringLiteral("task/%1/status").arg(tid));
        const qint64 n =
            BenchApp::statusField(pid, "nonvoluntary_ctxt_switches", QStringLiteral("task/%1/status").arg(tid));
        result[tid] = {QString::fromUtf8(comm.readAll()).trimmed(), v + n};
    }
    return result;
}

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    announceBuildType();
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 60;
    BenchApp bench;
    XvfbDisplay display;
    if (!bench.setUp() || !display.start())
        return 1;
    QProcessEnvironment env = bench.buses.environment();
    env.insert(QStringLiteral("DISPLAY"), display.name());
    QProcess tray;
    tray.setProcessEnvironment(env);
    tray.start(QStringLiteral("trayer"),
               {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--height"), QStringLiteral("24")});
    if (!tray.waitForStarted()) {
        std::fprintf(stderr, "trayer did not start\n");
        return 1;
    }
    RealProgram program(bench.buses, display.name());
    const bool rule = argc > 2 && QByteArray(argv[2]) == "rule";
    if (rule)
        program.writeSettings("[General]\nautoAwakeApps=qm-not-running\n");
    if (!program.start())
        return 1;
    QProcess &app = program.process;
    // Past start-up, and past the wait for a D-Bus tray after which the icon docks.
    QThread::sleep(5);
    if (program.errors().contains("no system tray"))
        std::printf("(no tray found: the panel window is open and its wakeups count)\n");
    const auto before = threadSwitches(app.processId());
    QThread::sleep(seconds);
    const auto after = threadSwitches(app.processId());
    qint64 total = 0;
    std::printf("idle wakeups over %d s%s (context switches per thread):\n", seconds,
                rule ? " with an application rule" : "");
    for (const auto &[tid, entry] : after) {
        const qint64 was = before.count(tid) ? before.at(tid).second : 0;
        std::printf("  %-16s %lld\n", qPrintable(entry.first), entry.second - was);
        total += entry.second - was;
    }
    std::printf("total: %lld wakeups, %.1f per minute\n", total, total * 60.0 / seconds);
    program.stop();
    tray.terminate();
    tray.waitForFinished(3000);
    return 0;
}
