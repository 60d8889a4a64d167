#include "LogindLidControl.h"

#include "Engine/Callback.h"
#include "LogindLidAction.h"
#include "Platform/Linux/DBusCall.h"
#include "Platform/Linux/LogindDescriptor.h"
#include "Platform/Linux/UserAccount.h"
#include "PolkitLidRule.h"
#include "QueuedCall.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QLoggingCategory>

#include <limits>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcLid, "com.tarnwick.quillmoth.lid", QtInfoMsg)

namespace {
const QString login1Service = QStringLiteral("org.freedesktop.login1");
const QString login1Path = QStringLiteral("/org/freedesktop/login1");
const QString login1Manager = QStringLiteral("org.freedesktop.login1.Manager");

const QString appName = QStringLiteral("Quillmoth");

// The lock may wait for the user at polkit's authentication dialog; libdbus reads this value as
// "no timeout".
constexpr int untilAnswered = std::numeric_limits<int>::max();
} // namespace

QString LogindLidControl::defaultRulesPath() { return PolkitLidRule::defaultPath(); }

QByteArray LogindLidControl::currentLoginName()
{
    const auto account = UserAccount::current();
    return account ? account->loginName : QByteArray();
}

LogindLidControl::LogindLidControl(QDBusConnection systemBus, QString rulesPath, QByteArray loginName)
    : system_(std::move(systemBus)), guard_(std::make_unique<QObject>()),
      rule_(queue_, guard_.get(), system_, std::move(rulesPath), std::move(loginName)), log_(lcLid)
{}

LogindLidControl::~LogindLidControl()
{
    // Deleting the guard drops every reply still on its way and ends a running pkexec.
    guard_.reset();
    releaseLock();
    if (pending_.fd >= 0)
        ::close(pending_.fd);
}

// The jobs

LogindLidControl::Job LogindLidControl::setDisabledJob(bool disabled, Report report)
{
    return [this, disabled, report = std::move(report)] { disabled ? takeLock(report) : giveBack(report); };
}

void LogindLidControl::giveBack(const Report &report)
{
    // The desktop's lid action goes back first, while our lock still covers the lid; closing
    // our descriptor then ends the lock. A desktop restore that fails stays owed (its state
    // file remains) and fails the request, so it is tried again.
    auto release = [this, report](bool restored, const QString &why) {
        if (!restored)
            qCWarning(lcLid).noquote() << "Cannot restore the desktop's lid action:" << why;
        releaseLock();
        finish(report, restored ? LidSleep::Outcome::success : LidSleep::Outcome::failed);
    };
    if (desktop_)
        desktop_->restore(release);
    else
        release(true, {});
}

void LogindLidControl::takeLock(const Report &report)
{
    if (lockFd_ >= 0)
        return finish(report, LidSleep::Outcome::success); // already in the requested state
    QDBusMessage inhibit =
        QDBusMessage::createMethodCall(login1Service, login1Path, login1Manager, QStringLiteral("Inhibit"));
    inhibit << QStringLiteral("handle-lid-switch") << appName
            << QCoreApplication::translate("LogindLidControl", "Keeping the computer running with the lid closed")
            << QStringLiteral("block");
    // Without a rule, logind asks polkit, which may show its own authentication dialog with its
    // own text for the lock; our reason above appears in lock listings, not in that dialog.
    inhibit.setInteractiveAuthorizationAllowed(true);
    queuedCall(queue_, system_, inhibit, untilAnswered, guard_.get(),
               [this, report](const QDBusMessage &reply, bool abandoned) {
                   const int fd = lockFrom(reply);
                   if (abandoned) {
                       // A restore stopped waiting for this answer and has reported the lid as
                       // restored: the lock must not outlive it. The job is over.
                       if (fd >= 0)
                           ::close(fd);
                       report(LidSleep::Outcome::failed);
                   } else if (fd < 0) {
                       finish(report, LidSleep::Outcome::failed);
                   } else {
                       switchDesktopOff(fd, report);
                   }
               });
}

void LogindLidControl::switchDesktopOff(int fd, const Report &report)
{
    if (!desktop_)
        return keepLock(fd, report);
    // Held aside while the desktop's step runs: a drain that gives the step up closes it.
    pending_ = {fd, report};
    desktop_->apply([this](bool applied, const QString &why) {
        const auto [lock, asked] = std::exchange(pending_, {});
        if (applied)
            return keepLock(lock, asked);
        // The desktop would still act on the lid past our lock: lid-closed mode is not in
        // force, and nothing of the desktop's settings was left changed.
        qCWarning(lcLid).noquote() << "Cannot switch the desktop's lid action off:" << why;
        ::close(lock);
        finish(asked, LidSleep::Outcome::failed);
    });
}

void LogindLidControl::finish(const Report &report, LidSleep::Outcome outcome)
{
    report(outcome);
    queue_.finished();
}

int LogindLidControl::lockFrom(const QDBusMessage &reply)
{
    if (reply.type() == QDBusMessage::ErrorMessage) {
        qCInfo(lcLid).noquote() << "logind refused the lid lock:" << reply.errorName() << reply.errorMessage();
        return -1;
    }
    const QList<QVariant> args = reply.arguments();
    int fd = -1;
    if (args.size() == 1 && args[0].canConvert<QDBusUnixFileDescriptor>())
        fd = duplicateLogindDescriptor(args[0].value<QDBusUnixFileDescriptor>());
    if (fd < 0)
        log_.warn(QStringLiteral("inhibit-reply"),
                  QStringLiteral("logind answered the lid lock without a usable file descriptor"));
    return fd;
}

void LogindLidControl::keepLock(int fd, const Report &report)
{
    lockFd_ = fd;
    finish(report, LidSleep::Outcome::success);
}

void LogindLidControl::setDesktopStep(std::unique_ptr<DesktopLidSetting> desktop)
{
    desktop_ = std::move(desktop);
    if (!desktop_)
        return;
    desktop_->attach(queue_, guard_.get());
    if (!desktop_->owesRestore())
        return;
    queue_.submit([this] {
        if (lockFd_ >= 0) {
            queue_.finished();
            return;
        }
        desktop_->restore([this](bool restored, const QString &why) {
            if (!restored)
                qCWarning(lcLid).noquote() << "Cannot restore the desktop's lid action left by an earlier run:" << why;
            queue_.finished();
        });
    });
}

void LogindLidControl::releaseLock()
{
    if (lockFd_ >= 0)
        ::close(std::exchange(lockFd_, -1));
}

// The operations

void LogindLidControl::setDisabled(bool disabled, QObject *context, OutcomeHandler done)
{
    queue_.submit(setDisabledJob(disabled, deliverLater<LidSleep::Outcome>(context, std::move(done))));
}

LidSleep::Outcome LogindLidControl::setDisabledBlocking(bool disabled)
{
    // Runs everything queued before it, then itself, without the event loop.
    auto result = std::make_shared<LidSleep::Outcome>(LidSleep::Outcome::failed);
    queue_.submit(setDisabledJob(disabled, [result](LidSleep::Outcome outcome) { *result = outcome; }));
    const bool complete = queue_.drain(QDeadlineTimer(blockingLimitMs_));
    if (!complete) {
        qCWarning(lcLid) << "gave up waiting for earlier lid work after" << blockingLimitMs_ << "ms";
        // A lock taken for a desktop step that was given up goes too, and a restore that was
        // given up still releases our lock: a desktop change still out stays recorded and is
        // put back at the next launch.
        if (const auto [fd, report] = std::exchange(pending_, {}); fd >= 0) {
            ::close(fd);
            report(LidSleep::Outcome::failed);
        }
        if (!disabled)
            releaseLock();
        return LidSleep::Outcome::failed;
    }
    return *result;
}

void LogindLidControl::hasPasswordlessRule(QObject *context, BoolHandler done)
{
    queue_.submit(rule_.check(deliverLater<bool>(context, std::move(done))));
}

void LogindLidControl::installPasswordlessRule(QObject *context, OutcomeHandler done)
{
    queue_.submit(rule_.install(deliverLater<LidSleep::Outcome>(context, std::move(done))));
}

void LogindLidControl::lidClosedAndWouldSleep(QObject *context, BoolHandler done)
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        login1Service, login1Path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    get << login1Manager;
    auto answer = deliverLater<bool>(context, std::move(done));
    asyncCall(system_, get, guard_.get(), [this, answer](const QDBusMessage &reply) {
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
            answer(false); // no logind: nothing says the lid would sleep
            return;
        }
        const LogindLidVerdict verdict = logindLidWouldSleep(qdbus_cast<QVariantMap>(reply.arguments().constFirst()));
        if (!verdict.unusable.isEmpty())
            log_.warn(QStringLiteral("lid-properties"),
                      QStringLiteral("logind offers no usable %1; treating the lid as not causing sleep")
                          .arg(verdict.unusable));
        answer(verdict.wouldSleep);
    });
}

void LogindLidControl::sleepNow()
{
    QDBusMessage suspend =
        QDBusMessage::createMethodCall(login1Service, login1Path, login1Manager, QStringLiteral("Suspend"));
    suspend << false; // no interactive authentication
    asyncCall(system_, suspend, guard_.get(), [](const QDBusMessage &reply) {
        if (reply.type() == QDBusMessage::ErrorMessage)
            qCWarning(lcLid).noquote() << "logind did not suspend:" << reply.errorName() << reply.errorMessage();
    });
}
