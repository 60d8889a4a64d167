#pragma once

#include <QString>
#include <QVariantMap>

// Whether logind would put the machine to sleep for its lid right now, from the properties of
// org.freedesktop.login1.Manager. The action in force: docked first, then the external-power
// action when on external power and set, else the plain one. Older logind versions have no
// OnExternalPower; without it the machine counts as not on external power.
struct LogindLidVerdict
{
    bool wouldSleep = false;
    // The property that was missing or of the wrong type (then wouldSleep is false).
    QString unusable;
};
LogindLidVerdict logindLidWouldSleep(const QVariantMap &managerProperties);
