// Launch to ready (the event loop idle after the launch sequence) and resident memory after
// launch, over several runs. Prints figures; asserts nothing.
#include "BenchApp.h"
#include "BuildType.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    announceBuildType();
    // A non-numeric argument gives 0 from atoi, which is clamped to 1 run.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    BenchApp bench;
    if (!bench.setUp()) {
        std::fprintf(stderr, "cannot start the private buses\n");
        return 1;
    }
    QList<qint64> times, rss;
    for (int i = 0; i < runs; ++i) {
        // An unset DISPLAY gives an empty name, which the summary reports as "offscreen".
        RealProgram app(bench.buses, qEnvironmentVariable("DISPLAY"));
        QElapsedTimer timer;
        timer.start();
        // The time is read only if start() reports ready; -1 marks a failure and ends the whole
        // benchmark.
        const qint64 ms = app.start() ? timer.elapsed() : -1;
        if (ms < 0) {
            std::fprintf(stderr, "run %d: the program did not become ready\n", i);
            return 1;
        }
        QThread::msleep(200); // let start-up allocations settle
        times << ms;
        // VmRSS comes from /proc/<pid>/status in kB; statusField returns -1 when the file or field
        // is missing.
        rss << BenchApp::statusField(app.process.processId(), "VmRSS");
        app.stop();
    }
    std::sort(times.begin(), times.end());
    std::sort(rss.begin(), rss.end());
    // For an odd count, index runs / 2 of the sorted list is the median: with 7 runs it is element
    // 3. For an even count it is the upper middle value.
    std::printf("launch to ready: median %lld ms (min %lld, max %lld, %d runs, %s)\n", times[runs / 2], times.front(),
                times.back(), runs, qEnvironmentVariableIsSet("DISPLAY") ? "X11" : "offscreen");
    std::printf("resident memory after launch: median %lld KiB (min %lld, max %lld)\n", rss[runs / 2], rss.front(),
                rss.back());
    return 0;
}
