// The lock on Wayland: the program's and the compositor's CPU in the locked steady state, on
// headless sway (pixman renderer) with two 1920x1080 outputs, the program on Qt's Wayland platform
// and locked with `quillmoth lock`. With "fingerprint": fprintd with libfprint's virtual sensor
// and an enrolled finger, so the prompt offers fingerprint unlock and its glyph breathes; then
// also the cost while it breathes again after a key.
// Needs sway, wtype and a Qt with the Wayland lock (the Debian 13 lab). Prints figures; asserts
// nothing. Usage: bench_waylandlock [steady seconds] [fingerprint]
#include "BenchApp.h"
#include "BuildType.h"
#include "HeadlessCompositor.h"
#include "VirtualFingerprint.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {
const QByteArray viewShown = "Every output shows the lock view";

// Each process's share of one core (in %) over `seconds` from now.
QList<double> cpuOver(const QList<qint64> &pids, int seconds)
{
    const qint64 hz = sysconf(_SC_CLK_TCK);
    QList<qint64> before;
    for (qint64 pid : pids)
        before << BenchApp::cpuTicks(pid);
    QTest::qWait(seconds * 1000);
    QList<double> shares;
    for (qsizetype i = 0; i < pids.size(); ++i)
        shares << 100.0 * double(BenchApp::cpuTicks(pids[i]) - before[i]) / double(hz) / seconds;
    return shares;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    announceBuildType();
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // figures show as they come, also into a file
    const int steadySeconds = argc > 1 ? std::max(1, atoi(argv[1])) : 60;
    const bool withSensor = argc > 2 && qstrcmp(argv[2], "fingerprint") == 0;

    HeadlessCompositor sway(HeadlessCompositor::Kind::sway);
    if (!sway.start(2, {1920, 1080})) {
        std::fprintf(stderr, "headless sway did not start\n");
        return 1;
    }
    BenchApp bench;
    if (!bench.setUp())
        return 1;
    std::unique_ptr<VirtualFingerprint> sensor;
    if (withSensor) {
        // Before the program, which looks for a sensor when it starts.
        sensor = std::make_unique<VirtualFingerprint>(bench.buses);
        if (!sensor->start() || !sensor->enroll("alice")) {
            std::fprintf(stderr, "fprintd with the virtual sensor did not start\n");
            return 1;
        }
    }

    RealProgram program(bench.buses);
    if (!program.acceptPassword(QStringLiteral("right horse"))) {
        std::fprintf(stderr, "pam_wrapper with pam_matrix is missing\n");
        return 1;
    }
    program.extraEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    program.extraEnvironment.insert(QStringLiteral("WAYLAND_DISPLAY"), sway.socket());
    program.extraEnvironment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    if (!program.start()) {
        std::fprintf(stderr, "the program did not start\n");
        return 1;
    }

    QProcess cli;
    cli.setProcessEnvironment(program.environment());
    cli.start(QStringLiteral(QUILLMOTH_BINARY_DIR "/quillmoth"), {QStringLiteral("lock")});
    if (!cli.waitForFinished(10000) || cli.exitCode() != 0
        || !waitUntil([&] { return program.errors().contains(viewShown); }, 15000)) {
        std::fprintf(stderr, "the lock view did not show on every output\n");
        program.stop();
        return 1;
    }

    // The steady state, once the view has settled (the fingerprint glyph breathes for its first
    // half minute).
    QTest::qWait(32000);
    const QList<qint64> pids{program.process.processId(), sway.pid()};
    const QList<double> steady = cpuOver(pids, steadySeconds);
    std::printf("Wayland lock steady state (%s; sway headless, 2 outputs 1920x1080), %% of one core over %d s: "
                "quillmoth %.2f, sway %.2f, together %.2f\n",
                withSensor ? "fingerprint sensor with an enrolled finger" : "no fingerprint sensor", steadySeconds,
                steady[0], steady[1], steady[0] + steady[1]);
    if (withSensor) {
        // A key stirs the breathing glyph again (after a pause: wtype's first key is otherwise lost).
        if (!sway.run(QStringLiteral("wtype"), {QStringLiteral("-s"), QStringLiteral("200"), QStringLiteral("a")}))
            std::fprintf(stderr, "wtype could not type a key\n");
        const QList<double> breathing = cpuOver(pids, 10);
        std::printf("  while the glyph breathes (10 s after a key): quillmoth %.2f, sway %.2f, together %.2f\n",
                    breathing[0], breathing[1], breathing[0] + breathing[1]);
        sway.run(QStringLiteral("wtype"), {QStringLiteral("-k"), QStringLiteral("BackSpace")});
    }

    // Opened with the password before the program ends (ended while locked, the lock guard would
    // start it again).
    const bool opened = waitUntil(
        [&] {
            sway.typeLine(QStringLiteral("right horse"));
            return waitUntil([&] { return program.errors().contains("The session is unlocked"); }, 5000);
        },
        30000);
    if (!opened)
        std::fprintf(stderr, "the password did not open the lock\n");
    program.stop();
    return opened ? 0 : 1;
}
