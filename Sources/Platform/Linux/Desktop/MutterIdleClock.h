#pragma once

#include "Lock/IdleClock.h"

#include <QDBusConnection>
#include <QObject>

#include <memory>

class Clock;
class ClockTimer;

// Idle time on GNOME, whose compositor offers programs no Wayland idle protocol: the shell's
// idle monitor (org.gnome.Mutter.IdleMonitor, the core monitor) on the session bus, asked for
// its idle time every `pollInterval` seconds while the idle time is wanted. Its idle watches are
// of no use here: they stop firing while gnome-session lists an idle inhibitor, which is exactly
// while the computer is kept awake; the idle time it reports keeps counting. The answer lags the
// truth by at most one poll. Unwanted, or without the monitor (logged once), the user never
// counts as idle.
class MutterIdleClock : public QObject, public IdleClock
{
    Q_OBJECT
public:
    static inline const QString serviceName = QStringLiteral("org.gnome.Mutter.IdleMonitor");
    static constexpr double pollInterval = 5;
    static constexpr double pollTolerance = 1;

    MutterIdleClock(Clock &clock, QDBusConnection bus, QObject *parent = nullptr);
    ~MutterIdleClock() override;

    double secondsSinceLastInput() const override { return idleSeconds_; }
    void setWanted(bool wanted) override;

signals:
    // An answer from the monitor (or its failure) was taken in.
    void polled();

private:
    void poll();

    Clock &clock_;
    QDBusConnection bus_;
    std::unique_ptr<ClockTimer> timer_;
    double idleSeconds_ = 0;
    quint64 generation_ = 0;
};
