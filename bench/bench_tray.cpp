// The program with a tray: launch to ready, resident memory before and after the first opening
// of the popover, click to the popover's first frame (first and later openings), the CPU the
// breathing icon costs across our process, the X server, the session bus and the tray host (with
// the processes it starts), and the CPU while the panel stays open during a timed and an
// unlimited session. Prints figures; asserts nothing.
//
//   bench_tray [seconds]        the X11 tray (trayer): the icon is clicked with XTest
//   bench_tray sni [seconds]    the D-Bus tray of xfce4-panel: the item is activated over D-Bus
//   bench_tray none [seconds]   no tray: the panel is a window from launch
// `seconds` is the length of each panel-open measurement (default 60).
#include "BenchApp.h"
#include "BuildType.h"
#include "DesktopTools.h"
#include "XvfbDisplay.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <cstdio>
#include <unistd.h>

namespace {
qint64 cpuTicks(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    // Fields after the command name (which may hold spaces): utime is the 12th, stime the 13th.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.value(11).toLongLong() + fields.value(12).toLongLong();
}

// The process and every process it started (xfce4-panel draws its tray in a plugin process).
QList<qint64> withDescendants(qint64 pid)
{
    QList<qint64> found{pid};
    for (qsizetype i = 0; i < found.size(); ++i) {
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool numeric = false;
            const qint64 child = entry.toLongLong(&numeric);
            if (!numeric || found.contains(child))
                continue;
            QFile f(QStringLiteral("/proc/%1/stat").arg(child));
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QByteArray stat = f.readAll();
            if (stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(1).toLongLong() == found[i])
                found << child;
        }
    }
    return found;
}

// Milliseconds the program reported for the n-th opening of the popover.
qint64 openingMs(RealProgram &app, int n)
{
    const QRegularExpression re(QStringLiteral("popover shown (\\d+) ms"));
    waitUntil([&] { return app.errors().count("popover shown") >= n; }, 15000);
    auto it = re.globalMatch(QString::fromUtf8(app.errors()));
    qint64 ms = -1;
    for (int i = 0; i < n && it.hasNext(); ++i)
        ms = it.next().captured(1).toLongLong();
    return ms;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    announceBuildType();
    const QByteArray mode = argc > 1 && !QByteArray(argv[1]).toInt() ? QByteArray(argv[1]) : QByteArray();
    const bool sni = mode == "sni";
    const bool noTray = mode == "none";
    const int panelSeconds = std::max(1, atoi(argv[argc - 1]) ? atoi(argv[argc - 1]) : 60);
    BenchApp bench;
    XvfbDisplay display;
    if (!bench.setUp() || !display.start()) {
        std::fprintf(stderr, "cannot start the buses or the display\n");
        return 1;
    }
    TestDesktop desktop(bench.buses, display.name());
    if (sni && !desktop.startXfcePanel()) {
        std::fprintf(stderr, "xfce4-panel offers no StatusNotifierWatcher\n");
        return 1;
    }
    if (!sni && !noTray) {
        // trayer holds the tray selection once its window is up, as a tray started with the
        // session does by the time the program starts.
        desktop.startTray({QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                           QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                           QStringLiteral("--height"), QStringLiteral("24")});
        desktop.run(QStringLiteral("xdotool"),
                    {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                     QStringLiteral("--class"), QStringLiteral("trayer")});
    }

    RealProgram app(bench.buses, display.name());
    app.extraEnvironment.insert(
        QStringLiteral("QT_LOGGING_RULES"),
        QStringLiteral("com.tarnwick.quillmoth.app.debug=true;com.tarnwick.quillmoth.popover.debug=true"));
    app.writeSettings("[General]\nkeepAwakeWithLidClosed=false\n");
    QElapsedTimer launch;
    launch.start();
    if (!app.start()) {
        std::fprintf(stderr, "the program did not become ready\n");
        return 1;
    }
    const qint64 readyMs = launch.elapsed();
    const qint64 pid = app.process.processId();
    const qint64 hz = sysconf(_SC_CLK_TCK);
    const qint64 busPid =
        qint64(bench.buses.session().interface()->servicePid(QStringLiteral("org.freedesktop.DBus")).value());

    // CPU of each party over `seconds`, in % of one core. The tray host counts with the
    // processes it started.
    struct Party
    {
        const char *name;
        qint64 pid;
        bool withChildren = false;
    };
    QList<Party> parties = {{"quillmoth", pid}, {"Xvfb", display.pid()}, {"session bus", busPid}};
    if (!noTray)
        parties.append({sni ? "xfce4-panel" : "trayer", desktop.trayPid(), true});
    auto partyTicks = [&](const Party &p) {
        qint64 ticks = 0;
        for (qint64 one : p.withChildren ? withDescendants(p.pid) : QList<qint64>{p.pid})
            ticks += cpuTicks(one);
        return ticks;
    };
    auto measure = [&](double seconds) {
        QList<qint64> start;
        for (const Party &p : parties)
            start << partyTicks(p);
        QThread::msleep(ulong(seconds * 1000));
        QList<double> pct;
        for (int i = 0; i < parties.size(); ++i)
            pct << 100.0 * (partyTicks(parties[i]) - start[i]) / hz / seconds;
        return pct;
    };
    auto control = [&](const QString &method, const QVariantList &args = {}) {
        QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("com.tarnwick.Quillmoth"),
                                                        QStringLiteral("/com/tarnwick/Quillmoth"),
                                                        QStringLiteral("com.tarnwick.Quillmoth"), method);
        m.setArguments(args);
        const QDBusMessage reply = bench.buses.session().call(m);
        if (reply.type() == QDBusMessage::ErrorMessage)
            std::fprintf(stderr, "%s: %s\n", qPrintable(method), qPrintable(reply.errorMessage()));
    };
    // The panel open during a timed (two hours) and an unlimited session: every party, and our
    // process with the X server, which draws what we send it.
    auto panelDuringSessions = [&](const char *where) {
        for (const bool timed : {true, false}) {
            if (timed)
                control(QStringLiteral("StartFor"), {7200.0});
            else
                control(QStringLiteral("StartUnlimited"));
            QThread::msleep(2000); // past the switch's own animations
            const QList<double> pct = measure(panelSeconds);
            double total = 0;
            std::printf("%s open, %s session, %% of one core over %d s:", where, timed ? "timed" : "unlimited",
                        panelSeconds);
            for (int i = 0; i < parties.size(); ++i) {
                std::printf(" %s %.2f;", parties[i].name, pct[i]);
                total += pct[i];
            }
            std::printf(" quillmoth + Xvfb %.2f; total %.2f\n", pct[0] + pct[1], total);
        }
        control(QStringLiteral("Stop"));
        // Memory stays flat across many sessions.
        QThread::msleep(500);
        const qint64 before = BenchApp::privateKiB(pid);
        for (int i = 0; i < 200; ++i) {
            control(QStringLiteral("StartFor"), {3600.0});
            control(QStringLiteral("Stop"));
        }
        QThread::msleep(500);
        std::printf("%s open, 200 sessions started and stopped: private memory %lld KiB -> %lld KiB\n", where, before,
                    BenchApp::privateKiB(pid));
    };

    if (noTray) {
        // No tray turns up within the program's grace period: the panel opens as a window.
        const qint64 shownMs = openingMs(app, 1);
        std::printf("tray: none (the panel is a window)\n");
        std::printf("launch to ready: %lld ms; the panel window's first frame %lld ms after its request\n", readyMs,
                    shownMs);
        std::printf("resident memory with the panel window: %lld KiB\n", BenchApp::statusField(pid, "VmRSS"));
        panelDuringSessions("panel window");
        app.stop();
        return 0;
    }

    // The icon in the tray: our docked X window, or our item registered with the watcher.
    QString icon;
    waitUntil(
        [&] {
            if (sni) {
                QDBusInterface watcher(QStringLiteral("org.kde.StatusNotifierWatcher"),
                                       QStringLiteral("/StatusNotifierWatcher"),
                                       QStringLiteral("org.kde.StatusNotifierWatcher"), bench.buses.session());
                const QStringList items = watcher.property("RegisteredStatusNotifierItems").toStringList();
                icon = items.value(0).section(u'/', 0, 0);
                return !icon.isEmpty();
            }
            const auto found = desktop.run(QStringLiteral("xdotool"),
                                           {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                            QStringLiteral("--classname"), QStringLiteral("^quillmoth$")},
                                           3000, true);
            icon = QString::fromLatin1(found.value_or(QByteArray()).split('\n').value(0));
            return !icon.isEmpty();
        },
        20000);
    if (icon.isEmpty()) {
        std::fprintf(stderr, "the icon never reached the tray\n");
        return 1;
    }
    const qint64 dockedMs = launch.elapsed();
    QThread::msleep(1000);
    QCoreApplication::processEvents();
    const qint64 rssBefore = BenchApp::statusField(pid, "VmRSS");

    // 1 = left click (open or close), 2 = middle click (start or stop a session).
    auto clickIcon = [&](int button) {
        if (sni) {
            QDBusMessage m = QDBusMessage::createMethodCall(
                icon, QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.kde.StatusNotifierItem"),
                button == 1 ? QStringLiteral("Activate") : QStringLiteral("SecondaryActivate"));
            m << 700 << 5;
            bench.buses.session().call(m);
            return;
        }
        display.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), icon, QStringLiteral("11"),
                         QStringLiteral("11"), QStringLiteral("click"), QString::number(button)});
    };
    clickIcon(1);
    const qint64 firstMs = openingMs(app, 1);
    QThread::msleep(500);
    const qint64 rssAfter = BenchApp::statusField(pid, "VmRSS");
    QList<qint64> later;
    for (int i = 2; i <= 6; ++i) {
        display.xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        QThread::msleep(400);
        clickIcon(1);
        later << openingMs(app, i);
    }
    display.xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    std::sort(later.begin(), later.end());

    std::printf("tray: %s\n", sni ? "xfce4-panel, D-Bus (StatusNotifierItem)" : "trayer, X11 (XEmbed)");
    std::printf("launch to ready with a tray: %lld ms\n", readyMs);
    std::printf("launch to the icon docked: %lld ms\n", dockedMs);
    std::printf("resident memory: %lld KiB after launch, %lld KiB after the first opening\n", rssBefore, rssAfter);
    std::printf("click to the popover's first frame: first %lld ms, later median %lld ms (min %lld, max %lld)\n",
                firstMs, later[later.size() / 2], later.front(), later.back());

    // The icon's cost: CPU of each party over a quiet period, idle and breathing (a middle
    // click toggles the session).
    const double seconds = 20;
    const QList<double> idle = measure(seconds);
    clickIcon(2);
    QThread::msleep(500);
    const QList<double> breathing = measure(seconds);
    clickIcon(2);
    double idleTotal = 0, breathingTotal = 0;
    std::printf("icon cost, %% of one core over %.0f s (idle -> breathing):", seconds);
    for (int i = 0; i < parties.size(); ++i) {
        if (!parties[i].pid)
            continue;
        std::printf(" %s %.2f -> %.2f;", parties[i].name, idle[i], breathing[i]);
        idleTotal += idle[i];
        breathingTotal += breathing[i];
    }
    std::printf(" total %.2f -> %.2f\n", idleTotal, breathingTotal);

    QThread::msleep(500);
    clickIcon(1);
    openingMs(app, 7);
    panelDuringSessions("popover");
    display.xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    app.stop();
    return 0;
}
