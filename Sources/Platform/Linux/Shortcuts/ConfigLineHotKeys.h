#pragma once

#include "Lock/HotKeys.h"

// Global shortcuts on a desktop that offers programs no way to register them (sway, labwc and
// other compositors configured by a file): nothing is registered, every key is `unavailable`,
// and the suggestion is the line to add to the compositor's configuration, or on an unknown
// desktop the command to bind.
class ConfigLineHotKeys : public HotKeyRegistering
{
    Q_OBJECT
public:
    // `program` is the absolute path of this program; `desktop` the session's desktop name
    // ("sway", "labwc", ... as in $XDG_CURRENT_DESKTOP).
    ConfigLineHotKeys(QString program, QString desktop, QObject *parent = nullptr);

    bool registerKey(HotKey key) override;
    void unregisterKey(HotKey key) override;
    HotKeyStatus status(HotKey key) const override;
    QString suggestion(HotKey key) const override;

    // The command that does what the key does: the program's path (single-quoted when it holds
    // anything but letters, digits and "/._+-", for the shell-style parsers of the desktops) and
    // "lock" or "toggle".
    static QString commandLine(const QString &program, HotKey key);
    // The suggestion for `desktop`.
    static QString configLine(const QString &desktop, const QString &program, HotKey key);

private:
    QString program_;
    QString desktop_;
    QSet<HotKey> wanted_;
};
