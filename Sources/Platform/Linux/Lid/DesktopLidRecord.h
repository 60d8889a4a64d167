#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// What a desktop lid step changed, kept in a small JSON file so that the change can be put back
// even after a crash, from the next launch. It is written before anything is changed and
// removed once everything is back. Its "kind" names the step that wrote it ("plasma",
// "xfconf").
class DesktopLidRecord
{
public:
    explicit DesktopLidRecord(QString path = defaultPath()) : path_(std::move(path)) {}

    // $XDG_STATE_HOME/quillmoth/desktop-lid.json (~/.local/state when unset).
    static QString defaultPath();

    const QString &path() const { return path_; }
    bool exists() const;
    // The record, or nullopt (with `why`) when it cannot be read. A file that is not a JSON
    // object reads as an empty object (no kind).
    std::optional<QJsonObject> read(QString *why) const;
    bool write(const QJsonObject &record, QString *why) const;
    void remove() const;

private:
    QString path_;
};

// Writes `contents` to `path` atomically; on failure `why` says what stood in the way.
bool writeFileAtomically(const QString &path, const QByteArray &contents, QString *why);
