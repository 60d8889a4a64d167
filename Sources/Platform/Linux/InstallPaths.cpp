/*
 * Finds helper executables: the installed libexec folder, relative to the program, is preferred
 * when an executable file is there, else the program's own folder.
 */
#include "InstallPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifndef QUILLMOTH_BIN_TO_LIBEXEC
#define QUILLMOTH_BIN_TO_LIBEXEC "../libexec"
#endif

namespace InstallPaths {

QString helper(const QString &name, const QString &programFolder)
{
    // cleanPath folds the relative "../libexec" part, so a folder like "/usr/bin" gives
    // "/usr/libexec/<name>".
    QString installed = QDir::cleanPath(programFolder + u'/' + QLatin1String(QUILLMOTH_BIN_TO_LIBEXEC) + u'/' + name);
    const QFileInfo info(installed);
    if (info.isFile() && info.isExecutable())
        return installed;
    return QDir::cleanPath(programFolder + u'/' + name);
}

QString helper(const QString &name) { return helper(name, QCoreApplication::applicationDirPath()); }

} // namespace InstallPaths
