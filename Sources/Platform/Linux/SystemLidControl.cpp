#include "SystemLidControl.h"

#include <QTimer>

// Placeholder until the logind lid lock lands: lid-closed mode is reported as failed and
// nothing is ever owed.
SystemLidControl::SystemLidControl(QDBusConnection systemBus) : system_(std::move(systemBus)) {}
SystemLidControl::~SystemLidControl() = default;

void SystemLidControl::setDisabled(bool disabled, QObject *context, OutcomeHandler done)
{
    QTimer::singleShot(0, context, [disabled, done] {
        done(disabled ? LidSleep::Outcome::failed : LidSleep::Outcome::success);
    });
}

LidSleep::Outcome SystemLidControl::setDisabledBlocking(bool disabled)
{
    return disabled ? LidSleep::Outcome::failed : LidSleep::Outcome::success;
}

void SystemLidControl::hasPasswordlessRule(QObject *context, BoolHandler done)
{
    QTimer::singleShot(0, context, [done] { done(false); });
}

void SystemLidControl::installPasswordlessRule(QObject *context, OutcomeHandler done)
{
    QTimer::singleShot(0, context, [done] { done(LidSleep::Outcome::failed); });
}

void SystemLidControl::lidClosedAndWouldSleep(QObject *context, BoolHandler done)
{
    QTimer::singleShot(0, context, [done] { done(false); });
}

void SystemLidControl::sleepNow() {}
