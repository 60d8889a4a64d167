#pragma once

#include "Tray/LoginItem.h"

// Open at login through an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/com.tarnwick.quillmoth.desktop, that runs `program`.
// The entry counts as enabled when it exists and is not marked Hidden=true. Desktops start
// such entries without asking the user first, so approval is never required.
class XdgAutostart : public LoginItemService
{
public:
    // `configHome` empty = $XDG_CONFIG_HOME, else ~/.config.
    explicit XdgAutostart(QString program, QString configHome = {});

    QString entryPath() const;

    Status status() const override;
    bool registerApp(QString *error) override;
    bool unregisterApp(QString *error) override;

    // The entry's text for `program` (Exec quoted as the desktop entry format asks).
    static QByteArray entryText(const QString &program);

private:
    QString program_;
    QString configHome_;
};
