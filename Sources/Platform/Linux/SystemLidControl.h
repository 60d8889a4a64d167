#pragma once

#include "Engine/LidControl.h"

#include <QDBusConnection>

// Lid-closed mode on Linux through systemd-logind and polkit.
class SystemLidControl : public LidControl
{
public:
    explicit SystemLidControl(QDBusConnection systemBus);
    ~SystemLidControl() override;

    void setDisabled(bool disabled, QObject *context, OutcomeHandler done) override;
    LidSleep::Outcome setDisabledBlocking(bool disabled) override;
    void hasPasswordlessRule(QObject *context, BoolHandler done) override;
    void installPasswordlessRule(QObject *context, OutcomeHandler done) override;
    void lidClosedAndWouldSleep(QObject *context, BoolHandler done) override;
    void sleepNow() override;

private:
    QDBusConnection system_;
};
