/*
 * Starts and owns the helper processes of an X11 test desktop, runs command-line tools in it and
 * reads their answers. The helpers are a window manager, a tray or an Xfce panel with its settings
 * daemon, and the accessibility bus. Each helper sits in a Peer member, so it ends when the
 * TestDesktop is destroyed. environment() is rebuilt from the test buses on every call, so a pid
 * given later to setProgramPid reaches every tool started after that. Helpers already running keep
 * their old environment. The starts that need a service ready also wait for its name on the
 * session bus before they report success.
 */
#include "DesktopTools.h"

#include "TestBuses.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

// Timeout, crash and a nonzero exit all count as failure, and standard error is logged unless
// quiet. On success only standard output is returned, and standard error is dropped.
std::optional<QByteArray> runTool(const QProcessEnvironment &env, const QString &tool, const QStringList &args,
                                  int timeoutMs, bool quiet)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(tool, args);
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (!quiet)
            qWarning().noquote() << tool << args << "failed:" << p.readAllStandardError();
        return std::nullopt;
    }
    return p.readAllStandardOutput();
}

TestDesktop::TestDesktop(const TestBuses &buses, const QString &display) : buses_(buses), display_(display)
{
    // XDG_RUNTIME_DIR is expected to be accessible by its owner alone (mode 0700), which the
    // temporary folder is given here.
    QFile::setPermissions(runtime_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QProcessEnvironment TestDesktop::environment() const
{
    QProcessEnvironment env = buses_.environment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
    // An inherited address would send tools to another accessibility bus rather than one found on
    // the test session bus.
    env.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    env.remove(QStringLiteral("LD_PRELOAD"));
    // A pid of 0 means none was set, so ATSPI_PID is added only after setProgramPid is given a
    // real process.
    if (programPid_)
        env.insert(QStringLiteral("ATSPI_PID"), QString::number(programPid_));
    return env;
}

namespace {
// Waits only until the process has started, not until it is ready. Callers that need readiness
// wait for a bus name afterwards.
bool startPeer(Peer &peer, const QProcessEnvironment &env, const QString &program, const QStringList &args)
{
    peer.process.setProcessEnvironment(env);
    peer.process.start(program, args);
    return peer.process.waitForStarted();
}
} // namespace

bool TestDesktop::startWindowManager()
{
    return startPeer(windowManager_, environment(), QStringLiteral("openbox"), {});
}

bool TestDesktop::startTray(const QStringList &arguments)
{
    return startPeer(tray_, environment(), QStringLiteral("trayer"), arguments);
}

bool TestDesktop::startXfcePanel(bool dark)
{
    // A fresh xfconf home holds the panel's layout.
    const QString dir = panelHome_.filePath(QStringLiteral("xfce4/xfconf/xfce-perchannel-xml"));
    QDir().mkpath(dir);
    QFile xml(dir + QStringLiteral("/xfce4-panel.xml"));
    if (!xml.open(QIODevice::WriteOnly))
        return false;
    // One panel holding a single plugin, plugin-1, the systray plugin, with its position locked.
    xml.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="26"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
)");
    xml.close();
    QProcessEnvironment env = environment();
    // Points xfconfd and the panel at the layout written above rather than at the user's own
    // configuration.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), panelHome_.path());
    // Keeps GTK in the panel from connecting to the accessibility bus.
    env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    if (dark)
        env.insert(QStringLiteral("GTK_THEME"), QStringLiteral("Adwaita:dark"));
    // The test bus starts no services by itself: the panel's settings daemon first.
    if (!startPeer(xfconf_, env, QStringLiteral("/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd"), {})
        || !TestBuses::waitForName(buses_.session(), QStringLiteral("org.xfce.Xfconf")))
        return false;
    // Kept in tray_, so trayPid() reports the panel. The call waits up to 20 s for the panel's
    // watcher name.
    return startPeer(tray_, env, QStringLiteral("xfce4-panel"), {QStringLiteral("--disable-wm-check")})
           && TestBuses::waitForName(buses_.session(), QStringLiteral("org.kde.StatusNotifierWatcher"), true, 20000);
}

bool TestDesktop::startAccessibility()
{
    return startPeer(a11y_, environment(), QStringLiteral("/usr/libexec/at-spi-bus-launcher"),
                     {QStringLiteral("--launch-immediately"), QStringLiteral("--a11y=1")})
           && TestBuses::waitForName(buses_.session(), QStringLiteral("org.a11y.Bus"));
}

std::optional<QByteArray> TestDesktop::run(const QString &tool, const QStringList &args, int timeoutMs,
                                           bool quiet) const
{
    return runTool(environment(), tool, args, timeoutMs, quiet);
}

QList<QRect> TestDesktop::visibleWindows(const QStringList &search) const
{
    // xdotool prints Position and Geometry on separate lines, so DotMatchesEverything lets ".*"
    // cross the newline. X and Y may be negative for a window partly off screen. For example,
    // "Position: -5,10 … Geometry: 800x600" becomes QRect(-5, 10, 800, 600).
    static const QRegularExpression geometry(QStringLiteral(R"(Position: (-?\d+),(-?\d+).*Geometry: (\d+)x(\d+))"),
                                             QRegularExpression::DotMatchesEverythingOption);
    QList<QRect> found;
    // Quiet, because a search that finds nothing exits nonzero. The id list is then simply empty.
    const auto ids = run(QStringLiteral("xdotool"),
                         QStringList{QStringLiteral("search"), QStringLiteral("--onlyvisible")} + search, 5000, true);
    // Window ids come one per line, and the trailing newline leaves an empty entry, which is
    // skipped.
    for (const QByteArray &id : ids.value_or(QByteArray()).split('\n')) {
        if (id.isEmpty())
            continue;
        const auto out =
            run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QString::fromLatin1(id)}, 5000, true);
        const auto m = geometry.match(QString::fromUtf8(out.value_or(QByteArray())));
        // A window whose geometry query fails or does not parse is left out of the list.
        if (m.hasMatch())
            found << QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    }
    return found;
}

std::optional<QByteArray> TestDesktop::atspi(const QStringList &args, int timeoutMs) const
{
    return run(QStringLiteral("/usr/bin/python3"),
               QStringList{QStringLiteral(QUILLMOTH_TEST_DATA_DIR "/atspi.py")} + args, timeoutMs);
}

QStringList TestDesktop::otherSystemWords() const
{
    // Answers with a non-empty list when nothing could be read, so an expectation of an empty list
    // cannot pass by accident.
    const auto out = atspi({QStringLiteral("texts")});
    if (!out || out->isEmpty())
        return {QStringLiteral("no texts")};
    // Matches "Mac" as a whole word, "macOS", "Touch ID" or any of the four modifier-key glyphs.
    // The whole matching line is kept.
    static const QRegularExpression foreign(QStringLiteral("\\bMac\\b|macOS|Touch ID|[⌃⌥⌘⇧]"));
    QStringList found;
    for (const QString &line : QString::fromUtf8(*out).split(u'\n', Qt::SkipEmptyParts))
        if (foreign.match(line).hasMatch())
            found << line;
    return found;
}
