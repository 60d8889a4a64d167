/*
 * Starts a private Xvfb, learns its display number from its standard output, and runs X tools
 * against it; the destructor terminates the server and kills it if needed.
 */
#include "XvfbDisplay.h"

#include <QDeadlineTimer>

XvfbDisplay::~XvfbDisplay()
{
    server_.terminate();
    if (!server_.waitForFinished(3000)) {
        server_.kill();
        server_.waitForFinished(3000);
    }
}

bool XvfbDisplay::start(QSize size)
{
    // -displayfd: the server picks a free display number and writes it to our pipe.
    // -noreset: the server must not reset whenever its last client leaves.
    server_.setProcessChannelMode(QProcess::SeparateChannels);
    server_.setStandardErrorFile(QProcess::nullDevice());
    // -displayfd 1 makes the server write its number to standard output; the screen spec reads
    // like 800x600x24.
    server_.start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                   QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                   QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height())});
    if (!server_.waitForStarted(5000))
        return false;
    QByteArray out;
    QDeadlineTimer deadline(15000);
    // Reads in 100 ms slices until a full line, the server's exit or 15 s.
    while (!out.contains('\n') && !deadline.hasExpired() && server_.state() == QProcess::Running) {
        server_.waitForReadyRead(100);
        out += server_.readAllStandardOutput();
    }
    bool ok = false;
    // "99\n" gives ":99"; no output or a non-number fails start.
    const int number = out.trimmed().toInt(&ok);
    if (!ok)
        return false;
    name_ = QStringLiteral(":%1").arg(number);
    return true;
}

bool XvfbDisplay::xdotool(const QStringList &arguments) const { return run(QStringLiteral("xdotool"), arguments); }

bool XvfbDisplay::run(const QString &program, const QStringList &arguments) const
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), name_);
    env.remove(QStringLiteral("LD_PRELOAD"));
    tool.setProcessEnvironment(env);
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    tool.start(program, arguments);
    // True only when the tool ended within 10 s, did not crash and exited 0.
    return tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}
