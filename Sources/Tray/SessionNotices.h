#pragma once

#include "Tray/DesktopNotifications.h"

#include <QObject>

#include <memory>
#include <optional>

class Clock;
class ClockTimer;
class SettingsStore;
class SleepManager;

// Tells the user through the desktop's notifications what the session does behind their back:
// a timed session is about to end (with "+15 min" and "Stop Now"), a session ended for a reason
// other than the user, lid-closed mode could not be set up (with "Retry" and "Skip Password
// Prompts…"). One notification at a time: each replaces the last. Nothing is shown while the
// notifications setting is off; while held (the screen is locked) the latest notice waits and
// is shown on release, if it still holds.
class SessionNotices : public QObject
{
    Q_OBJECT
public:
    // The warning comes this long before a timed end, for sessions at least `shortestWarned`
    // long, once per session; "+15 min" adds `extensionSeconds`.
    static constexpr double warnBefore = 5 * 60;
    static constexpr double shortestWarned = 10 * 60;
    static constexpr int extensionSeconds = 15 * 60;

    enum class Kind { none, endingSoon, ended, lidFailed, lidNeedsPassword };

    SessionNotices(SleepManager &sleep, SettingsStore &settings, DesktopNotifications &notifications, Clock &clock,
                   QObject *parent = nullptr);
    ~SessionNotices() override;

    void setHeld(bool held);

    // What a notice of `kind` says now; nothing when it no longer applies.
    std::optional<DesktopNotifications::Notice> content(Kind kind) const;

signals:
    // "Skip Password Prompts…" was chosen.
    void installRuleRequested();

private:
    bool enabled() const;
    void sessionChanged();
    void endDateChanged();
    void lidStatusChanged();
    void armWarning();
    void warningDue();
    void post(Kind kind);
    void flush();
    void closeShown();
    void actionInvoked(quint32 id, const QString &key);

    SleepManager &sleep_;
    SettingsStore &settings_;
    DesktopNotifications &notifications_;
    Clock &clock_;
    std::unique_ptr<ClockTimer> warningTimer_;
    quint64 session_ = 1;       // counts starts, restarts included
    quint64 warnedSession_ = 0; // the session last warned
    Kind pending_ = Kind::none;
    Kind shownKind_ = Kind::none;
    quint32 shownId_ = 0;
    bool inFlight_ = false;
    bool closeWhenShown_ = false;
    bool held_ = false;
};
