#pragma once

#include "DesktopLidRecord.h"
#include "DesktopLidStep.h"
#include "Engine/LogOnce.h"
#include "PlasmaLidStep.h"
#include "XfceLidStep.h"

#include <QDBusConnection>
#include <QString>

#include <functional>

class QObject;
class SerialJobQueue;

// The desktop's own lid action, for desktops whose power manager takes the lid from logind and
// acts on it past every inhibitor lock: KDE Plasma's PowerDevil (5.27 and 6) and Xfce's
// xfce4-power-manager. Elsewhere logind handles the lid and this does nothing.
//
// Finds out who takes the lid and hands the work to that desktop's step; the steps share one
// restore record, so whatever an earlier run left changed is put back first, whichever desktop
// wrote it. Everything runs asynchronously as steps of the lid control's jobs (attach()).
class DesktopLidSetting
{
public:
    enum class Desktop { logindOnly, plasma5, plasma6, xfce };
    using Done = DesktopLidStep::Done;

    // `configHome`: $XDG_CONFIG_HOME; `stateFile`: where the owed restore is remembered.
    DesktopLidSetting(QDBusConnection systemBus, QDBusConnection sessionBus, QString configHome = defaultConfigHome(),
                      QString stateFile = DesktopLidRecord::defaultPath());

    static QString defaultConfigHome();

    // Runs every call as a step of the job running on `queue`, with replies handled while
    // `parent` lives. Done once, by the lid control that owns this.
    void attach(SerialJobQueue &queue, QObject *parent) { calls_.attach(queue, parent); }
    // How long one call to the desktop's services may take before the step fails.
    void setCallTimeout(int milliseconds) { calls_.setTimeout(milliseconds); }

    // Who takes the lid: the holder of logind's handle-lid-switch lock, else the desktop's
    // power service on the session bus.
    void detect(std::function<void(Desktop)> done);

    // Ok when the lid action is "do nothing" now (or logind handles the lid). On failure nothing
    // is left changed.
    void apply(Done done);
    // Ok when nothing is owed any more.
    void restore(Done done);
    bool owesRestore() const { return record_.exists(); }

private:
    void applyFor(Desktop desktop, Done done);

    QDBusConnection system_;
    QDBusConnection session_;
    QString configHome_;
    DesktopLidRecord record_;
    DesktopLidCalls calls_;
    PlasmaLidStep plasma5_;
    PlasmaLidStep plasma6_;
    XfceLidStep xfce_;
    LogOnce log_;
};
