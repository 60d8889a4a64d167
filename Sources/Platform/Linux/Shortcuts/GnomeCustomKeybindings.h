#pragma once

#include "Lock/HotKeys.h"

#include <QHash>

// Global shortcuts on GNOME, where only the shell may own keys: one custom keybinding of
// GNOME's settings daemon per shortcut (`org.gnome.settings-daemon.plugins.media-keys`,
// the `custom-keybindings` list and an entry of the relocatable `custom-keybinding` schema
// under our own path), whose command runs this program's `lock` or `toggle` command. The
// desktop runs the command itself, so the status is `byDesktop` and no press is reported.
//
// Registering adds our entry (a binding the user changed in the desktop's settings is kept;
// the command follows the program's path); unregistering removes it. The user's other entries
// are never touched. Writes go through GSettings, which hands them to dconf without waiting.
// Without the settings daemon's schema every key is `unavailable`.
class GnomeCustomKeybindings : public HotKeyRegistering
{
    Q_OBJECT
public:
    // `program` is the absolute path of the program the desktop runs.
    explicit GnomeCustomKeybindings(QString program, QObject *parent = nullptr);
    ~GnomeCustomKeybindings() override;

    bool registerKey(HotKey key) override;
    void unregisterKey(HotKey key) override;
    HotKeyStatus status(HotKey key) const override;
    QString suggestion(HotKey key) const override;

    // Our entry's path in the settings: .../custom-keybindings/quillmoth-lock/ or -toggle/.
    static QString entryPath(HotKey key);
    // The command line the desktop runs (ConfigLineHotKeys::commandLine).
    static QString commandLine(const QString &program, HotKey key);
    // Whether this system has the settings daemon's keybinding schema.
    static bool available();

private:
    void setStatus(HotKey key, HotKeyStatus status);

    QString program_;
    QHash<HotKey, HotKeyStatus> status_;
};
