// Cost of one thermal poll during a session, with two fixture zones of three trip points each:
// wakeups (context switches of every thread of the process, in a run without a tracer) and
// system calls (strace -c -f attached for the polls only, in a second run), per poll. Prints figures; asserts nothing.
//
// Usage: bench_thermal_poll [polls]   (default 200; needs strace)
#include "BuildType.h"
#include "ManualClock.h"
#include "Platform/Linux/Power/ThermalZones.h"
#include "TestBuses.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <iostream>
#include <string>

namespace {
qint64 contextSwitches()
{
    qint64 total = 0;
    const QString base = QStringLiteral("/proc/self/task");
    for (const QString &tid : QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(base + u'/' + tid + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                total += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return total;
}

bool writeZone(const QString &dir, const QString &temp)
{
    if (!QDir().mkpath(dir))
        return false;
    const auto write = [&](const QString &name, const QString &text) {
        QFile f(dir + u'/' + name);
        return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8() + '\n') > 0;
    };
    return write(QStringLiteral("temp"), temp) && write(QStringLiteral("trip_point_0_type"), QStringLiteral("passive"))
           && write(QStringLiteral("trip_point_0_temp"), QStringLiteral("90000"))
           && write(QStringLiteral("trip_point_1_type"), QStringLiteral("hot"))
           && write(QStringLiteral("trip_point_1_temp"), QStringLiteral("100000"))
           && write(QStringLiteral("trip_point_2_type"), QStringLiteral("critical"))
           && write(QStringLiteral("trip_point_2_temp"), QStringLiteral("105000"));
}

// The polled process: sets up, says "ready", waits for a line on stdin, polls, prints wakeups.
int inner(int polls)
{
    QTemporaryDir root;
    if (!writeZone(root.filePath(QStringLiteral("thermal_zone0")), QStringLiteral("50000"))
        || !writeZone(root.filePath(QStringLiteral("thermal_zone1")), QStringLiteral("60000")))
        return 1;
    ManualClock clock;
    ThermalZones zones(clock, root.path());
    QSignalSpy polled(&zones, &ThermalZones::pollFinished);
    zones.startWatching();
    if (!waitUntil([&] { return zones.hasReading(); }))
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);

    const qint64 before = contextSwitches();
    for (int i = 1; i <= polls; ++i) {
        clock.advance(5);
        while (polled.count() < i)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    const qint64 after = contextSwitches();
    std::printf("wakeups %lld\n", after - before);
    std::fflush(stdout);
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    announceBuildType();
    if (argc > 2 && QByteArray(argv[1]) == "--inner")
        return inner(atoi(argv[2]));
    const int polls = argc > 1 ? std::max(1, atoi(argv[1])) : 200;

    const auto startPolled = [&](QProcess &process) {
        process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--inner"), QString::number(polls)});
        return process.waitForReadyRead(10000) && process.readLine().startsWith("ready");
    };
    // Wakeups without a tracer (ptrace adds its own context switches).
    QProcess quiet;
    if (!startPolled(quiet)) {
        std::fprintf(stderr, "the polled process did not start\n");
        return 1;
    }
    quiet.write("go\n");
    quiet.waitForFinished(120000);
    const QByteArray quietOut = quiet.readAll();
    const qint64 wakeups = quietOut.mid(quietOut.indexOf("wakeups ") + 8).trimmed().toLongLong();

    // System calls with strace attached for the polls only.
    QProcess polledProcess;
    if (!startPolled(polledProcess)) {
        std::fprintf(stderr, "the polled process did not start\n");
        return 1;
    }
    QTemporaryDir scratch;
    const QString summary = scratch.filePath(QStringLiteral("strace.txt"));
    QProcess strace;
    strace.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    strace.start(QStringLiteral("strace"), {QStringLiteral("-f"), QStringLiteral("-c"), QStringLiteral("-o"), summary,
                                            QStringLiteral("-p"), QString::number(polledProcess.processId())});
    // strace reports nothing until it has attached; give it a moment (a benchmark may).
    QThread::msleep(1000);
    polledProcess.write("go\n");
    polledProcess.waitForFinished(120000);
    strace.waitForFinished(10000);

    qint64 calls = -1;
    QFile file(summary);
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : file.readAll().split('\n'))
            if (line.trimmed().endsWith("total")) {
                const QList<QByteArray> fields = line.simplified().split(' ');
                calls = fields.value(3).toLongLong(); // % time, seconds, usecs/call, calls, [errors], total
            }
    }
    std::printf("thermal poll, two zones, %d polls:\n", polls);
    std::printf("  wakeups per poll: %.2f\n", double(wakeups) / polls);
    std::printf("  system calls per poll: %.2f (strace -c -f, all threads)\n",
                calls < 0 ? -1.0 : double(calls) / polls);
    return 0;
}
