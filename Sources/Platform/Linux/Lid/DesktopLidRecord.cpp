/*
 * Keeps the desktop lid record as one JSON file at a fixed path: read, write, check and remove it.
 * Writes go through writeFileAtomically, so a crash leaves either the old record or the new one.
 */
#include "DesktopLidRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

QString DesktopLidRecord::defaultPath()
{
    const QString env = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative or unset XDG_STATE_HOME falls back to ~/.local/state.
    const QString base = QDir::isAbsolutePath(env) ? env : QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/quillmoth/desktop-lid.json");
}

bool DesktopLidRecord::exists() const { return QFileInfo::exists(path_); }

std::optional<QJsonObject> DesktopLidRecord::read(QString *why) const
{
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("cannot read %1").arg(path_);
        return std::nullopt;
    }
    // Bytes that do not parse, or parse to an array, still give a value: an empty object with no
    // "kind".
    return QJsonDocument::fromJson(file.readAll()).object();
}

bool DesktopLidRecord::write(const QJsonObject &record, QString *why) const
{
    if (!QDir().mkpath(QFileInfo(path_).absolutePath())) {
        *why = QStringLiteral("cannot create the folder of %1").arg(path_);
        return false;
    }
    return writeFileAtomically(path_, QJsonDocument(record).toJson(), why);
}

void DesktopLidRecord::remove() const { QFile::remove(path_); }

bool writeFileAtomically(const QString &path, const QByteArray &contents, QString *why)
{
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and only replaces `path` on commit, so a short write
    // leaves the old file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size() || !file.commit()) {
        *why = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
