#pragma once

#include "Engine/SettingsStore.h"

#include <QFileSystemWatcher>
#include <QHash>

#include <sys/types.h>

struct IniFile;

// The production settings store: one INI file, keys in [General].
//
// The file belongs to the user as much as to the program. A write re-reads the file as it is
// now and changes only the line of its own key (or adds one), so keys, sections, comments and
// layout edited by hand are kept. The file is watched: an edit made while the program runs is
// read at once and `changed` is emitted for every key whose value it changed.
//
// Every write replaces the file atomically and syncs it (and its folder) before returning, so
// a value survives a forced kill or power loss. Through a symbolic link the link's target is
// replaced and the link stays; the file's permissions are kept. A file without write
// permission is never replaced: the value is kept in memory and that is logged once. A line
// that is not a key, a section or a comment is skipped (and logged) and kept as it is; the other
// keys count. A file that cannot be read or is not text reads as empty (every key at its
// default) and is moved aside with a ".corrupt" suffix before the first write, so nothing the
// user had is overwritten.
class IniSettingsStore : public SettingsStore
{
    Q_OBJECT
public:
    explicit IniSettingsStore(QString path, QObject *parent = nullptr);
    ~IniSettingsStore() override;

    // ${XDG_CONFIG_HOME:-$HOME/.config}/com.tarnwick.quillmoth.conf
    static QString defaultPath();

    QString path() const { return path_; }

protected:
    std::optional<QString> stored(const QString &key) const override;
    void store(const QString &key, const QString &text) override;

private:
    // What identifies one version of the file without reading it.
    struct Stamp
    {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = -1;
        qint64 modified = 0;
        qint64 statusChanged = 0;
        bool operator==(const Stamp &) const = default;
    };

    static Stamp stampOf(const QString &path);
    void reload(bool onlyIfReplaced);
    // Takes the file's values as the stored ones; returns the keys whose value that changed.
    QStringList adopt(const IniFile &file);
    void report(const IniFile &file) const;
    bool moveAside(const QString &target);
    void watch();

    QString path_;
    QHash<QString, QString> onDisk_;  // [General] as last read from (or written to) the file
    QHash<QString, QString> unsaved_; // values written that the file could not take
    Stamp stamp_;                     // the file as last read or written
    QFileSystemWatcher watcher_;
};
