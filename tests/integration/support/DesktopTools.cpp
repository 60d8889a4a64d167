#include "DesktopTools.h"

#include <QDebug>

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
