#pragma once

#include "Lock/DesktopLocking.h"

#include <QDBusConnection>
#include <QString>
#include <QVariantMap>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class Clock;
class ClockTimer;
class QDBusMessage;

// The desktop's lock screen over D-Bus, in this order of preference:
//  - GNOME Shell's screen shield, `org.gnome.ScreenSaver` (present only when the shell can lock);
//  - `org.freedesktop.ScreenSaver` with a lock screen behind it (KDE's kscreenlocker,
//    xfce4-screensaver); a service that answers `GetActive` with an error offers none;
//  - logind's lock request for our session, which whatever locker the desktop runs may follow.
// Each offers a way to see the lock screen active (`GetActive` and `ActiveChanged`, logind's
// `LockedHint`): a lock counts only once it is seen active, so a desktop that ignores the
// request is reported, never taken for a lock.
class DesktopScreenLock : public DesktopLocking
{
    Q_OBJECT
public:
    enum class Kind { gnome, screenSaver, logind, none };
    Q_ENUM(Kind)

    // How long the desktop has to show its lock screen after a request, in seconds, and how
    // often it is asked in the meantime (besides listening for its signals).
    static constexpr double confirmSeconds = 5.0;
    static constexpr double pollSeconds = 0.5;
    // How long one start-up question may go unanswered before that lock counts as absent.
    static constexpr int probeTimeoutMs = 5000;

    // `sessionId` names our logind session; empty asks logind for the caller's ("auto").
    DesktopScreenLock(QDBusConnection sessionBus, QDBusConnection systemBus, Clock &clock,
                      QString sessionId = qEnvironmentVariable("XDG_SESSION_ID"), QObject *parent = nullptr);
    ~DesktopScreenLock() override;

    // Asks each desktop service whether it can lock; answers come back asynchronously.
    void probe();

    Availability availability() const override;
    void lock(QObject *context, std::function<void(bool locked)> done) override;

    // The lock screen a lock would use now (none while probing or when there is none).
    Kind kind() const;

private slots:
    void activeChanged(bool active);
    void sessionPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private:
    enum class Probe { pending, yes, no };
    void probeScreenSaver(Kind kind);
    void probeLogind();
    void settle(Kind kind, Probe result);
    void askActive();
    void lockReplied(const QDBusMessage &reply);
    void finish(bool locked, const QString &why = {});

    QDBusConnection session_;
    QDBusConnection system_;
    Clock &clock_;
    QString sessionId_;
    QString sessionPath_; // our logind session's object, once known
    std::array<Probe, 3> probes_{Probe::pending, Probe::pending, Probe::pending};
    std::array<quint64, 3> probeGeneration_{};
    // The lock in flight: who waits for it, which lock screen it asked, and its timers.
    std::vector<std::function<void(bool)>> waiters_;
    Kind locking_ = Kind::none;
    quint64 generation_ = 0;
    std::unique_ptr<ClockTimer> deadline_;
    std::unique_ptr<ClockTimer> poll_;
};
