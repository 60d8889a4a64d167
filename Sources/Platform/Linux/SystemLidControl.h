#pragma once

#include "Engine/LidControl.h"

#include <QDBusConnection>
#include <QString>

#include <deque>
#include <functional>
#include <memory>

class QDBusMessage;

// Lid-closed mode on Linux through systemd-logind and polkit.
//
// The mode is a logind "handle-lid-switch" inhibitor lock, held (as its file descriptor) for as
// long as the mode is on; closing the descriptor restores the normal lid action. The
// passwordless rule is a polkit rule that grants this user that lock without authentication.
//
// Lid changes, the rule check and the rule install are jobs that run one after another in
// submission order, each finishing before the next starts. The lid query and sleep run directly.
class SystemLidControl : public LidControl
{
public:
    // /etc/polkit-1/rules.d/50-quillmoth.rules
    static QString defaultRulesPath();
    // The login name of the real user id; empty when it cannot be found.
    static QString currentLoginName();
    // Whether `name` may be written into the rule: not empty, and every character a letter,
    // a number, ".", "_" or "-".
    static bool isValidLoginName(const QString &name);

    explicit SystemLidControl(QDBusConnection systemBus, QString rulesPath = defaultRulesPath(),
                              QString loginName = currentLoginName());
    ~SystemLidControl() override;

    SystemLidControl(const SystemLidControl &) = delete;
    SystemLidControl &operator=(const SystemLidControl &) = delete;

    void setDisabled(bool disabled, QObject *context, OutcomeHandler done) override;
    LidSleep::Outcome setDisabledBlocking(bool disabled) override;
    void hasPasswordlessRule(QObject *context, BoolHandler done) override;
    void installPasswordlessRule(QObject *context, OutcomeHandler done) override;
    void lidClosedAndWouldSleep(QObject *context, BoolHandler done) override;
    void sleepNow() override;

private:
    // A job starts its work when called and ends it by calling finished() exactly once, at once
    // or later. A job that ends later sets wait_, which blocks until the work is done and
    // makes sure finished() has run.
    using Job = std::function<void()>;

    void submit(Job job);
    void pump();
    void finished();
    void drain();
    // Sends `message` for the running job; `onReply` sees the reply exactly once, whether it
    // comes through the event loop or through a blocking wait, and the job then ends.
    void callInJob(const QDBusMessage &message, int timeoutMs, std::function<void(const QDBusMessage &)> onReply);

    Job setDisabledJob(bool disabled, std::function<void(LidSleep::Outcome)> report);
    Job checkRuleJob(std::function<void(bool)> report);
    Job installJob(std::function<void(LidSleep::Outcome)> report);

    void releaseLock();
    void warnOnce(int which, const QString &message);

    QDBusConnection system_;
    QString rulesPath_;
    QString loginName_;
    std::unique_ptr<QObject> guard_; // parent and context of everything in flight

    std::deque<Job> jobs_;
    bool running_ = false;
    bool pumping_ = false;
    bool draining_ = false;
    std::function<void()> wait_;

    int lockFd_ = -1;
    QString installFolder_; // the temporary folder of a running install
    unsigned warned_ = 0;   // bit set of problems already logged
};
