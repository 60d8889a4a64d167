#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

// Something started for a test (a window manager, a tray, the accessibility bus) and stopped
// with it.
struct Peer
{
    QProcess process;
    ~Peer()
    {
        process.terminate();
        if (!process.waitForFinished(3000))
            process.kill();
        process.waitForFinished(3000);
    }
};

// Runs a desktop tool (xdotool, xwininfo, the AT-SPI script) in `env` and returns its standard
// output, or nothing when it fails. `quiet`: a failure is an expected answer (xdotool search
// finding nothing yet), so it is not logged.
std::optional<QByteArray> runTool(const QProcessEnvironment &env, const QString &tool, const QStringList &args,
                                  int timeoutMs = 20000, bool quiet = false);

class TestBuses;

// A desktop for a program test on a display: a window manager, optionally a tray and the
// accessibility bus, all on the test buses, and the tools (xdotool, import, the AT-SPI script)
// run in it.
class TestDesktop
{
public:
    TestDesktop(const TestBuses &buses, const QString &display);

    // The environment of the desktop's tools and peers: the buses, the display, a private
    // runtime folder, the accessibility bus found through the session bus, nothing preloaded.
    // With a program set, the AT-SPI script speaks to that process only.
    QProcessEnvironment environment() const;
    void setProgramPid(qint64 pid) { programPid_ = pid; }

    bool startWindowManager();
    // trayer (an X11 system tray) with these arguments.
    bool startTray(const QStringList &arguments);
    // xfce4-panel across the top of the screen (26 px high) with its system-tray plugin alone,
    // a D-Bus tray host, in GTK's dark theme if asked: true once its StatusNotifierWatcher is
    // on the session bus.
    bool startXfcePanel(bool dark = false);
    // The accessibility bus, with accessibility switched on.
    bool startAccessibility();
    // The process of the tray (trayer or xfce4-panel), 0 when none runs.
    qint64 trayPid() const { return tray_.process.processId(); }

    std::optional<QByteArray> run(const QString &tool, const QStringList &args, int timeoutMs = 20000,
                                  bool quiet = false) const;
    // The visible windows an xdotool search finds (such as {"--classname", "^quillmoth$"}), as
    // their places on the screen.
    QList<QRect> visibleWindows(const QStringList &search) const;
    // tests/data/atspi.py with these arguments; its output, or nothing when it failed.
    std::optional<QByteArray> atspi(const QStringList &args, int timeoutMs = 20000) const;
    // An atspi.py command on one element ("find", "press"): whether it succeeded.
    bool atspiSucceeds(const QString &command, const QString &name) const { return atspi({command, name}).has_value(); }
    // The showing names and descriptions that use another system's words for the computer, its
    // accounts, its fingerprint reader or its key glyphs; {"no texts"} when none could be read.
    QStringList otherSystemWords() const;

private:
    const TestBuses &buses_;
    QString display_;
    QTemporaryDir runtime_;
    qint64 programPid_ = 0;
    QTemporaryDir panelHome_;
    Peer windowManager_, xfconf_, tray_, a11y_;
};
