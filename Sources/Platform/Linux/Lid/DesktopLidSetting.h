#pragma once

#include "Engine/LogOnce.h"

#include <QDBusConnection>
#include <QJsonObject>
#include <QString>

// The desktop's own lid action, for desktops whose power manager takes the lid from logind and
// acts on it past every inhibitor lock: KDE Plasma's PowerDevil (5.27 and 6) and Xfce's
// xfce4-power-manager. Elsewhere logind handles the lid and this does nothing.
//
// apply() switches the lid action to "do nothing" and makes the power manager use it; restore()
// puts the user's values back exactly. What apply() changed is written to a state file before
// anything is changed, so a restore still works after a crash, from the next launch. Both run
// synchronously (short D-Bus calls and small files) on the caller's thread.
class DesktopLidSetting
{
public:
    enum class Desktop { logindOnly, plasma5, plasma6, xfce };

    // `configHome`: $XDG_CONFIG_HOME; `stateFile`: where the owed restore is remembered.
    DesktopLidSetting(QDBusConnection systemBus, QDBusConnection sessionBus, QString configHome = defaultConfigHome(),
                      QString stateFile = defaultStateFile());

    static QString defaultConfigHome();
    // $XDG_STATE_HOME/quillmoth/desktop-lid.json (~/.local/state when unset).
    static QString defaultStateFile();

    // Who takes the lid: the holder of logind's handle-lid-switch lock, else the desktop's
    // power service on the session bus.
    Desktop detect() const;

    // True when the lid action is "do nothing" now (or logind handles the lid). On false
    // nothing is left changed, and `why` says what stood in the way.
    bool apply(QString *why);
    // True when nothing is owed any more.
    bool restore(QString *why);
    bool owesRestore() const;

private:
    bool applyPlasma(Desktop desktop, QString *why);
    bool applyXfce(QString *why);
    bool restorePlasma(const QJsonObject &state, QString *why);
    bool restoreXfce(const QJsonObject &state, QString *why);
    bool reloadPlasma(QString *why) const;
    bool writeState(const QJsonObject &state, QString *why) const;

    QDBusConnection system_;
    QDBusConnection session_;
    QString configHome_;
    QString stateFile_;
    LogOnce log_;
};
