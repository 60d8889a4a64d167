#pragma once

#include "LidControl.h"
#include "Observable.h"
#include "PowerManagement.h"
#include "Prefs.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Clock;
class ClockTimer;
class SettingsStore;

// The keep-awake engine: at most one session at a time, its power assertion, its expiry
// timer, lid-closed mode, and why the last session ended.
class SleepManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isActive READ isActive NOTIFY isActiveChanged)
    Q_PROPERTY(QDateTime startDate READ startDate NOTIFY startDateChanged)
    Q_PROPERTY(QDateTime endDate READ endDate NOTIFY endDateChanged)
    Q_PROPERTY(LidStatus lidStatus READ lidStatus NOTIFY lidStatusChanged)
    Q_PROPERTY(bool assertionFailed READ assertionFailed NOTIFY assertionFailedChanged)
    Q_PROPERTY(bool passwordlessReady READ passwordlessReady NOTIFY passwordlessReadyChanged)
    // A session or an automatic hold keeps the machine awake.
    Q_PROPERTY(bool isAwake READ isAwake NOTIFY isAwakeChanged)
    Q_PROPERTY(QString automaticRule READ automaticRule NOTIFY automaticHoldChanged)

public:
    enum class LidStatus { off, pending, on, cancelled, failed };
    Q_ENUM(LidStatus)

    // Why a session ended. Equality compares the percentage too.
    struct EndReason
    {
        enum class Kind { lowBattery, user, timer, unplugged, overheating };
        Kind kind = Kind::user;
        int percent = 0; // lowBattery only

        static EndReason lowBattery(int percent) { return {Kind::lowBattery, percent}; }
        static EndReason user() { return {Kind::user, 0}; }
        static EndReason timer() { return {Kind::timer, 0}; }
        static EndReason unplugged() { return {Kind::unplugged, 0}; }
        static EndReason overheating() { return {Kind::overheating, 0}; }
        bool operator==(const EndReason &) const = default;
    };

    // Keeping awake because an automatic rule holds (an application runs, media plays), beside
    // and independent of the session: stopping the session leaves it, a safety stop ends it.
    struct AutomaticHold
    {
        QString rule;        // which rule holds, as scripts see it ("app:blender", "media")
        QString description; // the status line while it holds alone ("Awake while blender runs")
        bool keepDisplayOn = false;
        bool operator==(const AutomaticHold &) const = default;
    };

    // The reason other programs show for the inhibitor (the desktop's battery applet,
    // `systemd-inhibit --list`).
    static QString assertionName() { return tr("Keeping the computer awake on request"); }

    SleepManager(LidControl &lid, SettingsStore &settings, PowerManagement &power, Clock &clock,
                 QObject *parent = nullptr);
    ~SleepManager() override;

    bool isActive() const { return isActive_; }
    // Invalid QDateTime = absent.
    QDateTime startDate() const { return startDate_; }
    QDateTime endDate() const { return endDate_; }
    LidStatus lidStatus() const { return lidStatus_; }
    bool assertionFailed() const { return assertionFailed_; }
    bool passwordlessReady() const { return passwordlessReady_; }
    std::optional<EndReason> lastEndReason() const { return lastEndReason_; }
    std::optional<AutomaticHold> automaticHold() const { return automaticHold_; }
    QString automaticRule() const { return automaticHold_ ? automaticHold_->rule : QString(); }
    bool isAwake() const { return isAwake_; }
    // Since when the machine is kept awake by what keeps it awake now: the session's start while
    // a session runs, else the start of the automatic hold; absent when nothing holds. The
    // guards take their baselines at each change.
    QDateTime awakeSince() const { return awakeSince_; }
    // Seconds from start to end, when both are present.
    std::optional<double> sessionLength() const;

    void activate(std::optional<double> duration);
    // Ends the session. A safety stop (low battery, unplugged, overheating) also ends an
    // automatic hold and announces `automaticHoldStopped`.
    void deactivate(EndReason reason);
    // Sets or clears the automatic hold (the rule engine calls it as its rules change).
    void setAutomaticHold(std::optional<AutomaticHold> hold);
    // Starts a session of the length the settings select (their snapped minutes, or no limit).
    void start();
    // Ends an active session (the user's stop), or starts one as start() does: the session
    // shortcut, a middle click on the icon and the panel's main button.
    void toggle();
    void extend(double by);
    QString statusDescription(const QDateTime &now) const;
    void refreshAssertion();
    void applyLidPreference();
    void retryLidClosedMode();
    // `done` (guarded by `context`) runs once the install's outcome is known.
    void installPasswordless(QObject *context = nullptr, std::function<void()> done = {});
    void shutdown();

    // The power management the assertions go through (its desktop caveat goes with the session).
    const PowerManagement &power() const { return power_; }

    // The held power assertion, 0 when none is held.
    PowerManagement::AssertionID assertionID() const { return assertionID_; }

signals:
    void isActiveChanged();
    void startDateChanged();
    void endDateChanged();
    void lidStatusChanged();
    void assertionFailedChanged();
    void passwordlessReadyChanged();
    void lastEndReasonChanged();
    void isAwakeChanged();
    void awakeSinceChanged();
    void automaticHoldChanged();
    // A safety stop ended the automatic hold.
    void automaticHoldStopped();
    // After every start (restarts included) and every effective stop, once the session is
    // consistent and after the property signals of that change.
    void sessionChanged();

private:
    class Transition;
    // A request made while a transition is being made or announced (an observer of a settings
    // write or of a signal of that transition) waits until it is done. True when deferred.
    bool deferred(std::function<void()> request);

    void setExpiry(const QDateTime &date);
    void armExpiry();
    void expiryCheck();
    void holdAssertion();
    bool wantsDisplay() const;
    void fitAssertion();
    void updateAwake();
    void assertionSettled(PowerManagement::AssertionID id, bool held);
    void releaseAssertions();
    void requestLid(bool disable, bool sleepIfLidClosed);
    void lidCompleted(qint64 generation, bool disable, bool sleepIfLidClosed, LidSleep::Outcome outcome);
    void refreshPasswordless();

    void settingChanged(const QString &key);
    void setLidStatus(LidStatus status);
    void setPasswordlessReady(bool ready);
    void setLastEndReason(std::optional<EndReason> reason);

    bool isActive_ = false;
    QDateTime startDate_;
    QDateTime endDate_;
    LidStatus lidStatus_ = LidStatus::off;
    bool assertionFailed_ = false;
    bool passwordlessReady_ = false;
    std::optional<EndReason> lastEndReason_;
    std::optional<AutomaticHold> automaticHold_;
    QDateTime automaticSince_;
    bool isAwake_ = false;
    QDateTime awakeSince_;
    PowerManagement::AssertionID assertionID_ = 0;
    bool assertionDisplay_ = false; // the held assertion keeps the display on
    // Assertions replaced by `assertionID_`; released once it settles, so that switching the
    // assertion type never leaves a moment with nothing held.
    std::vector<PowerManagement::AssertionID> superseded_;
    std::unique_ptr<ClockTimer> expiryTimer_;
    qint64 lidGeneration_ = 0;
    LidControl &lid_;
    PowerManagement &power_;
    Clock &clock_;
    Prefs prefs_;
    // The option values the session last applied.
    bool lidClosedSetting_;
    bool keepDisplayOnSetting_;
    HeldNotifications<SleepManager> notes_{this};
    int transitions_ = 0;
    std::vector<std::function<void()>> deferred_;
};
