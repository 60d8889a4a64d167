// The cost of one /proc scan of the application rules: CPU time per scan over the processes
// running now, and how many there were. Prints figures; asserts nothing.
#include "BuildType.h"
#include "Engine/Clock.h"
#include "Platform/Linux/Apps/ProcProcessWatcher.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <ctime>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    announceBuildType();
    const int scans = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    SystemClock clock;
    ProcProcessWatcher watcher(clock);
    watcher.watch(
        {QStringLiteral("qm-not-running"), QStringLiteral("a-very-long-program-name"), QStringLiteral("bash")});
    const auto processes = QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[1-9]*")}, QDir::Dirs).size();
    timespec start{}, end{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
    for (int i = 0; i < scans; ++i)
        watcher.scan();
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
    const double us = ((end.tv_sec - start.tv_sec) * 1e9 + double(end.tv_nsec - start.tv_nsec)) / 1e3 / scans;
    std::printf("%d scans over %lld processes: %.0f us CPU per scan; at one scan per 5 s: %.3f%% of a core\n", scans,
                qint64(processes), us, us / 5e6 * 100);
    return 0;
}
