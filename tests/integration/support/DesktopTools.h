#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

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
