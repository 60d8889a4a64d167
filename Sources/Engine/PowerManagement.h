#pragma once

#include "Observable.h"

#include <QObject>
#include <QString>

#include <functional>

// What a power assertion holds off while held.
enum class AssertionType {
    preventUserIdleSystemSleep,  // "PreventUserIdleSystemSleep"
    preventUserIdleDisplaySleep, // "PreventUserIdleDisplaySleep": system and display
};

// The power-management services the session relies on: assertions that hold off idle sleep,
// and the system-did-wake event.
class PowerManagement : public QObject
{
    Q_OBJECT
    // Empty while the desktop honours the assertions (or before any was held). Otherwise one
    // sentence for the user: the assertion holds at the system level, but this desktop's idle
    // handling may not see it, and why.
    Q_PROPERTY(QString desktopCaveat READ desktopCaveat NOTIFY desktopCaveatChanged)
public:
    using AssertionID = quint32;
    using Settled = std::function<void(AssertionID id, bool held)>;

    using QObject::QObject;

    static QString typeName(AssertionType type)
    {
        return type == AssertionType::preventUserIdleDisplaySleep ? QStringLiteral("PreventUserIdleDisplaySleep")
                                                                  : QStringLiteral("PreventUserIdleSystemSleep");
    }

    // Starts taking an assertion and returns its id (never 0) at once. `settled` follows later
    // from the event loop, never from inside this call, and only while `context` lives:
    // held = true when the assertion holds, false when it was refused (then nothing is held).
    // It is not called for an assertion released before it settled.
    virtual AssertionID createAssertion(AssertionType type, const QString &name, QObject *context, Settled settled) = 0;

    // Releases what the assertion holds, or abandons one that has not settled yet.
    virtual void releaseAssertion(AssertionID id) = 0;

    QString desktopCaveat() const { return desktopCaveat_; }

signals:
    // The machine has woken from sleep.
    void systemDidWake();
    void desktopCaveatChanged();

protected:
    void setDesktopCaveat(const QString &caveat)
    {
        assignIfChanged(this, desktopCaveat_, caveat, &PowerManagement::desktopCaveatChanged);
    }

private:
    QString desktopCaveat_;
};
