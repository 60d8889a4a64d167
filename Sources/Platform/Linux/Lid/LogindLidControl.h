#pragma once

#include "DesktopLidSetting.h"
#include "Engine/LidControl.h"
#include "Engine/LogOnce.h"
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
// passwordless rule is a polkit rule (PolkitLidRule) that grants this user that lock without
// authentication.
//
// On desktops whose power manager takes the lid itself (KDE Plasma, Xfce), the lock is not
// enough: a DesktopLidSetting step, when given, also switches the desktop's lid action to "do
// nothing" once the lock is held, and puts it back before the lock is released.
//
// Lid changes, the rule check and the rule install run on a SerialJobQueue. The lid query and
// sleep run directly.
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
    // waiting at polkit's dialog, a running pkexec). What is still unanswered then is given up:
    // a lock granted later is released as soon as its answer comes, or by the bus when this
    // process ends. `failed` when something had to be given up.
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

    // Sends `message` for the running job; `onReply` sees the reply exactly once, whether it
    // comes through the event loop or through a blocking wait, and the job then ends. When a
    // drain gives the call up, `onReply` still sees the late reply (if the process lives), with
    // `abandoned` true, and must undo whatever the reply grants.
    void callInJob(const QDBusMessage &message, int timeoutMs,
                   std::function<void(const QDBusMessage &, bool abandoned)> onReply);

    Job setDisabledJob(bool disabled, std::function<void(LidSleep::Outcome)> report);
    Job checkRuleJob(std::function<void(bool)> report);
    Job installJob(std::function<void(LidSleep::Outcome)> report);

    void releaseLock();

    QDBusConnection system_;
    QString rulesPath_;
    QByteArray loginName_;
    std::unique_ptr<QObject> guard_; // parent and context of everything in flight
    SerialJobQueue queue_;
    int blockingLimitMs_ = 3000;
    int lockFd_ = -1;
    QString installFolder_; // the temporary folder of a running install
    std::unique_ptr<DesktopLidSetting> desktop_;
    LogOnce log_;
};
