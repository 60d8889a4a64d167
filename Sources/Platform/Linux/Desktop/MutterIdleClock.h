#pragma once

#include "Lock/IdleClock.h"

#include <QDBusConnection>
#include <QObject>

#include <optional>

class Clock;

// Idle time on GNOME, whose compositor offers programs no Wayland idle protocol: the shell's
// idle monitor (org.gnome.Mutter.IdleMonitor, the core monitor) on the session bus. An idle
// watch of `resolution` seconds reports "idle"; a user-active watch, added then, reports
// "active again" (IdleTransitionClock). Every call is asynchronous; the watches are set up again
// when the shell comes back. Without the monitor the user never counts as idle (logged once).
class MutterIdleClock : public QObject, public IdleTransitionClock
{
    Q_OBJECT
public:
    static inline const QString serviceName = QStringLiteral("org.gnome.Mutter.IdleMonitor");

    MutterIdleClock(const Clock &clock, QDBusConnection bus, double resolution = 60, QObject *parent = nullptr);
    ~MutterIdleClock() override;

signals:
    // The idle watch is in place.
    void watching();

private slots:
    void watchFired(uint id);

private:
    void addIdleWatch();
    void addActiveWatch();
    void call(const QString &method, const QVariantList &arguments, std::function<void(const QDBusMessage &)> done);

    QDBusConnection bus_;
    std::optional<uint> idleWatch_;
    std::optional<uint> activeWatch_;
    quint64 generation_ = 0;
};
