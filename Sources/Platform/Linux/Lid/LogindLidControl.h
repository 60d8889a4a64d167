#pragma once

#include "DesktopLidSetting.h"
#include "Engine/LidControl.h"
#include "Engine/LogOnce.h"
#include "PolkitLidRuleJobs.h"
#include "SerialJobQueue.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QString>

#include <functional>
#include <memory>

class QDBusMessage;

// Lid-closed mode on Linux through systemd-logind and polkit.
//
// The mode is a logind "handle-lid-switch" inhibitor lock, held (as its file descriptor) for as
// long as the mode is on; closing the descriptor restores the normal lid action. The
// passwordless rule is a polkit rule (PolkitLidRule, checked and installed by PolkitLidRuleJobs)
// that grants this user that lock without authentication.
//
// On desktops whose power manager takes the lid itself (KDE Plasma, Xfce), the lock is not
// enough: a DesktopLidSetting, when given, also switches the desktop's lid action to "do
// nothing" once the lock is held, and puts it back before the lock is released.
//
// Lid changes (the desktop's steps included), the rule check and the rule install run on a
// SerialJobQueue, all asynchronously; only setDisabledBlocking() waits, for a capped time. The
// lid query and sleep run directly.
class LogindLidControl : public LidControl
{
public:
    // The login name of the real user id, as the passwd entry has it; empty when there is none.
    static QByteArray currentLoginName();

    explicit LogindLidControl(QDBusConnection systemBus, QString rulesPath = defaultRulesPath(),
                              QByteArray loginName = currentLoginName());
    ~LogindLidControl() override;

    LogindLidControl(const LogindLidControl &) = delete;
    LogindLidControl &operator=(const LogindLidControl &) = delete;

    static QString defaultRulesPath();

    void setDisabled(bool disabled, QObject *context, OutcomeHandler done) override;
    // Waits at most blockingLimit() in all for the work queued before it (a lock request
    // waiting at polkit's dialog, a running pkexec, a desktop step waiting for its power
    // manager). What is still unanswered then is given up: a lock granted later is released as
    // soon as its answer comes, or by the bus when this process ends; a desktop change that
    // could not be put back stays recorded for the next launch. `failed` when something had to
    // be given up.
    LidSleep::Outcome setDisabledBlocking(bool disabled) override;
    void hasPasswordlessRule(QObject *context, BoolHandler done) override;
    void installPasswordlessRule(QObject *context, OutcomeHandler done) override;
    void lidClosedAndWouldSleep(QObject *context, BoolHandler done) override;
    void sleepNow() override;

    // The desktop's own lid action, changed along with the lock.
    // A change an earlier run left recorded is put back at once: the state file is a promise
    // of its own, kept even when the session's flag says nothing is owed.
    void setDesktopStep(std::unique_ptr<DesktopLidSetting> desktop);

    int blockingLimit() const { return blockingLimitMs_; }
    void setBlockingLimit(int milliseconds) { blockingLimitMs_ = milliseconds; }

private:
    using Job = SerialJobQueue::Job;

    using Report = std::function<void(LidSleep::Outcome)>;

    Job setDisabledJob(bool disabled, Report report);
    // The steps of that job: on, the lock, then the desktop's lid action off; off, the
    // desktop's lid action back, then the lock released.
    void takeLock(const Report &report);
    void switchDesktopOff(int fd, const Report &report);
    void giveBack(const Report &report);
    // Reports the job's outcome and ends it.
    void finish(const Report &report, LidSleep::Outcome outcome);
    // The descriptor of the lock logind granted in `reply`, or -1.
    int lockFrom(const QDBusMessage &reply);
    void keepLock(int fd, const Report &report);
    void releaseLock();

    QDBusConnection system_;
    std::unique_ptr<QObject> guard_; // parent and context of everything in flight
    SerialJobQueue queue_;
    PolkitLidRuleJobs rule_;
    int blockingLimitMs_ = 3000;
    int lockFd_ = -1;
    // The lock, and the request that asked for it, while the desktop's step switches its lid
    // action off.
    struct Pending
    {
        int fd = -1;
        Report report;
    } pending_;
    std::unique_ptr<DesktopLidSetting> desktop_;
    LogOnce log_;
};
