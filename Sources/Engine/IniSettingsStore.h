#pragma once

#include "SettingsStore.h"

#include <QStringList>

// The production settings store: one INI file, keys in [General].
//
// Every write replaces the file atomically and syncs it (and its folder) to disk before
// returning, so a value survives a forced kill or power loss. A file that cannot be read or
// parsed reads as empty (every key at its default) and is moved aside with a ".corrupt"
// suffix before the first write, so nothing the user had is silently overwritten.
class IniSettingsStore : public SettingsStore
{
    Q_OBJECT
public:
    explicit IniSettingsStore(QString path, QObject *parent = nullptr);

    // ${XDG_CONFIG_HOME:-$HOME/.config}/com.tarnwick.quillmoth.conf
    static QString defaultPath();

    QString path() const { return path_; }

protected:
    std::optional<QString> stored(const QString &key) const override;
    void store(const QString &key, const QString &text) override;

private:
    void load();
    bool moveAside();
    bool writeFile(const QByteArray &contents);
    QByteArray serialize() const;

    QString path_;
    QStringList order_;             // keys of [General] in file order
    QHash<QString, QString> values_;
    QByteArray otherSections_;      // sections other than [General], kept verbatim
    bool damaged_ = false;          // the file on disk could not be read or parsed
};
