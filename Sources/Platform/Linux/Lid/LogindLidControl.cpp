#include "LogindLidControl.h"

#include "Engine/Callback.h"
#include "LogindLidAction.h"
#include "Platform/Linux/DBusCall.h"
#include "Platform/Linux/LogindDescriptor.h"
#include "Platform/Linux/UserAccount.h"
#include "PolkitLidRule.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>

#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <limits>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcLid, "com.tarnwick.quillmoth.lid", QtInfoMsg)

namespace {
const QString login1Service = QStringLiteral("org.freedesktop.login1");
const QString login1Path = QStringLiteral("/org/freedesktop/login1");
const QString login1Manager = QStringLiteral("org.freedesktop.login1.Manager");

const QString polkitService = QStringLiteral("org.freedesktop.PolicyKit1");
const QString polkitPath = QStringLiteral("/org/freedesktop/PolicyKit1/Authority");
const QString polkitAuthority = QStringLiteral("org.freedesktop.PolicyKit1.Authority");

const QString appName = QStringLiteral("Quillmoth");
const QString keepAwakeReason = QStringLiteral("Quillmoth wants to keep your Mac awake with the lid closed.");

// The lock may wait for the user at polkit's authentication dialog; libdbus reads this value as
// "no timeout".
constexpr int untilAnswered = std::numeric_limits<int>::max();

// pkexec's exit status when the user dismissed the authentication dialog.
constexpr int pkexecDismissed = 126;

// A blocking wait polls the reply, which Qt's D-Bus thread fills in without our event loop.
constexpr int pollStepMs = 5;
} // namespace

QString LogindLidControl::defaultRulesPath() { return PolkitLidRule::defaultPath(); }

QByteArray LogindLidControl::currentLoginName()
{
    const auto account = UserAccount::current();
    return account ? account->loginName : QByteArray();
}

LogindLidControl::LogindLidControl(QDBusConnection systemBus, QString rulesPath, QByteArray loginName)
    : system_(std::move(systemBus)), rulesPath_(std::move(rulesPath)), loginName_(std::move(loginName)),
      guard_(std::make_unique<QObject>()), log_(lcLid)
{}

LogindLidControl::~LogindLidControl()
{
    // Deleting the guard drops every reply still on its way and ends a running pkexec.
    guard_.reset();
    if (!installFolder_.isEmpty())
        QDir(installFolder_).removeRecursively();
    releaseLock();
}

void LogindLidControl::callInJob(const QDBusMessage &message, int timeoutMs,
                                 std::function<void(const QDBusMessage &, bool abandoned)> onReply)
{
    // Like asyncCall(), but the pending call is kept so that a restore at termination can wait
    // for it without running the event loop.
    QDBusPendingCall call = system_.asyncCall(message, timeoutMs);
    auto handled = std::make_shared<bool>(false);
    auto abandoned = std::make_shared<bool>(false);
    auto handle = [this, handled, abandoned, onReply = std::move(onReply)](const QDBusMessage &reply) {
        if (std::exchange(*handled, true))
            return;
        onReply(reply, *abandoned);
        if (!*abandoned)
            queue_.finished();
    };
    auto *watcher = new QDBusPendingCallWatcher(call, guard_.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, guard_.get(), [watcher, handle] {
        watcher->deleteLater();
        handle(watcher->reply());
    });
    queue_.setWait(
        [call, handle](QDeadlineTimer deadline) mutable {
            while (!call.isFinished() && !deadline.hasExpired())
                QThread::msleep(pollStepMs);
            if (!call.isFinished())
                return false;
            handle(call.reply());
            return true;
        },
        [abandoned] { *abandoned = true; });
}

// The jobs

LogindLidControl::Job LogindLidControl::setDisabledJob(bool disabled, std::function<void(LidSleep::Outcome)> report)
{
    return [this, disabled, report = std::move(report)] {
        if (!disabled) {
            // The desktop's lid action goes back first, while our lock still covers the lid;
            // closing our descriptor then ends the lock. A desktop restore that fails stays
            // owed (its state file remains) and fails the request, so it is tried again.
            QString why;
            const bool restored = !desktop_ || desktop_->restore(&why);
            if (!restored)
                qCWarning(lcLid).noquote() << "Cannot restore the desktop's lid action:" << why;
            releaseLock();
            report(restored ? LidSleep::Outcome::success : LidSleep::Outcome::failed);
            queue_.finished();
            return;
        }
        if (lockFd_ >= 0) {
            report(LidSleep::Outcome::success); // already in the requested state
            queue_.finished();
            return;
        }
        QDBusMessage inhibit =
            QDBusMessage::createMethodCall(login1Service, login1Path, login1Manager, QStringLiteral("Inhibit"));
        inhibit << QStringLiteral("handle-lid-switch") << appName << keepAwakeReason << QStringLiteral("block");
        // Without a rule, logind asks polkit, which may show its own authentication dialog with
        // its own text for the lock; our reason above appears in lock listings, not in that dialog.
        inhibit.setInteractiveAuthorizationAllowed(true);
        callInJob(inhibit, untilAnswered, [this, report](const QDBusMessage &reply, bool abandoned) {
            if (reply.type() == QDBusMessage::ErrorMessage) {
                qCInfo(lcLid).noquote() << "logind refused the lid lock:" << reply.errorName() << reply.errorMessage();
                report(LidSleep::Outcome::failed);
                return;
            }
            const QList<QVariant> args = reply.arguments();
            int fd = -1;
            if (args.size() == 1 && args[0].canConvert<QDBusUnixFileDescriptor>())
                fd = duplicateLogindDescriptor(args[0].value<QDBusUnixFileDescriptor>());
            if (fd < 0) {
                log_.warn(QStringLiteral("inhibit-reply"),
                          QStringLiteral("logind answered the lid lock without a usable file descriptor"));
                report(LidSleep::Outcome::failed);
                return;
            }
            if (abandoned) {
                // A restore stopped waiting for this answer and has reported the lid as
                // restored: the lock must not outlive it.
                ::close(fd);
                report(LidSleep::Outcome::failed);
                return;
            }
            QString why;
            if (desktop_ && !desktop_->apply(&why)) {
                // The desktop would still act on the lid past our lock: lid-closed mode is not
                // in force, and nothing of the desktop's settings was left changed.
                qCWarning(lcLid).noquote() << "Cannot switch the desktop's lid action off:" << why;
                ::close(fd);
                report(LidSleep::Outcome::failed);
                return;
            }
            lockFd_ = fd;
            report(LidSleep::Outcome::success);
        });
    };
}

LogindLidControl::Job LogindLidControl::checkRuleJob(std::function<void(bool)> report)
{
    return [this, report = std::move(report)] {
        // Would polkit grant us the lid lock right now, without asking anyone?
        QDBusArgument subject;
        subject.beginStructure();
        subject << QStringLiteral("system-bus-name") << QVariantMap{{QStringLiteral("name"), system_.baseService()}};
        subject.endStructure();
        QDBusArgument details;
        details.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QString>());
        details.endMap();
        QDBusMessage check = QDBusMessage::createMethodCall(polkitService, polkitPath, polkitAuthority,
                                                            QStringLiteral("CheckAuthorization"));
        check << QVariant::fromValue(subject) << PolkitLidRule::action() << QVariant::fromValue(details) << uint(0)
              << QString();
        callInJob(check, -1, [this, report](const QDBusMessage &reply, bool) {
            if (reply.type() != QDBusMessage::ReplyMessage) {
                report(false); // no polkit, or it refused to answer: no rule we can rely on
                return;
            }
            if (reply.signature() != QLatin1String("(bba{ss})") || reply.arguments().size() != 1) {
                log_.warn(QStringLiteral("polkit-reply"),
                          QStringLiteral("polkit answered CheckAuthorization with %1; reading it as not authorised")
                              .arg(reply.signature()));
                report(false);
                return;
            }
            const auto result = reply.arguments().constFirst().value<QDBusArgument>();
            bool authorized = false;
            bool challenge = false;
            QMap<QString, QString> resultDetails;
            result.beginStructure();
            result >> authorized >> challenge >> resultDetails;
            result.endStructure();
            report(authorized && !challenge);
        });
    };
}

LogindLidControl::Job LogindLidControl::installJob(std::function<void(LidSleep::Outcome)> report)
{
    return [this, report = std::move(report)] {
        auto fail = [this, &report](const QString &why) {
            qCWarning(lcLid).noquote() << "Cannot install the lid rule:" << why;
            report(LidSleep::Outcome::failed);
            queue_.finished();
        };
        // The name goes into a script run as root: refuse anything but the plain characters
        // before any file is written or any dialog shown.
        if (!PolkitLidRule::isValidLoginName(loginName_))
            return fail(QStringLiteral("unusable login name"));
        const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
        if (pkexec.isEmpty())
            return fail(QStringLiteral("pkexec is not installed"));

        const QString folder =
            QDir::tempPath() + QStringLiteral("/quillmoth-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QByteArray encoded = QFile::encodeName(folder);
        if (::mkdir(encoded.constData(), 0700) != 0 || ::chmod(encoded.constData(), 0700) != 0)
            return fail(QStringLiteral("cannot create %1").arg(folder));
        const QString script = folder + QStringLiteral("/install.sh");
        QSaveFile file(script);
        if (!file.open(QIODevice::WriteOnly)
            || file.write(PolkitLidRule::installScript(loginName_, rulesPath_).toUtf8()) < 0 || !file.commit()) {
            QDir(folder).removeRecursively();
            return fail(QStringLiteral("cannot write %1").arg(script));
        }
        installFolder_ = folder;

        // polkit shows its own authentication dialog for pkexec, with its own text naming the
        // command; there is no way to pass our prompt ("Quillmoth wants to allow lid-closed mode
        // without asking for your password.") to it.
        auto *process = new QProcess(guard_.get());
        process->setProgram(pkexec);
        process->setArguments({QStringLiteral("/bin/bash"), script});
        process->setStandardInputFile(QProcess::nullDevice());
        process->setProcessChannelMode(QProcess::MergedChannels);
        // The program keeps the termination signals blocked until its loop runs; a child
        // starts with none blocked, as any program expects.
        process->setChildProcessModifier([] {
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
        });

        auto handled = std::make_shared<bool>(false);
        auto done = [this, handled, process, folder, report](LidSleep::Outcome outcome, const QString &note) {
            if (std::exchange(*handled, true))
                return;
            if (outcome == LidSleep::Outcome::failed)
                qCWarning(lcLid).noquote() << "Installing the lid rule failed:" << note;
            QDir(folder).removeRecursively();
            installFolder_.clear();
            process->deleteLater();
            report(outcome);
            queue_.finished();
        };
        QObject::connect(
            process, &QProcess::finished, guard_.get(), [process, done](int code, QProcess::ExitStatus status) {
                const QString output = QString::fromUtf8(process->readAll()).trimmed();
                if (status != QProcess::NormalExit)
                    done(LidSleep::Outcome::failed, QStringLiteral("pkexec crashed"));
                else if (code == 0)
                    done(LidSleep::Outcome::success, {});
                else if (code == pkexecDismissed)
                    done(LidSleep::Outcome::cancelled, {});
                else
                    done(LidSleep::Outcome::failed, QStringLiteral("exit status %1: %2").arg(code).arg(output));
            });
        QObject::connect(process, &QProcess::errorOccurred, guard_.get(),
                         [process, done](QProcess::ProcessError error) {
                             if (error == QProcess::FailedToStart)
                                 done(LidSleep::Outcome::failed, process->errorString());
                         });
        queue_.setWait(
            [process, done](QDeadlineTimer deadline) {
                if (process->state() != QProcess::NotRunning
                    && !process->waitForFinished(int(std::max<qint64>(1, deadline.remainingTime()))))
                    return false;
                done(LidSleep::Outcome::failed, QStringLiteral("pkexec did not finish")); // no-op once handled
                return true;
            },
            [this, handled, process, folder, report] {
                // pkexec runs as root and may wait at its dialog: it cannot be killed by us
                // and must not be waited for, so it is left to finish on its own. Its object is
                // let go of, since destroying a running QProcess kills and waits for it.
                *handled = true;
                QObject::disconnect(process, nullptr, guard_.get(), nullptr);
                process->setParent(nullptr);
                QDir(folder).removeRecursively();
                installFolder_.clear();
                report(LidSleep::Outcome::failed);
            });
        process->start();
    };
}

void LogindLidControl::setDesktopStep(std::unique_ptr<DesktopLidSetting> desktop)
{
    desktop_ = std::move(desktop);
    if (!desktop_ || !desktop_->owesRestore())
        return;
    queue_.submit([this] {
        QString why;
        if (lockFd_ < 0 && !desktop_->restore(&why))
            qCWarning(lcLid).noquote() << "Cannot restore the desktop's lid action left by an earlier run:" << why;
        queue_.finished();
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
        return LidSleep::Outcome::failed;
    }
    return *result;
}

void LogindLidControl::hasPasswordlessRule(QObject *context, BoolHandler done)
{
    queue_.submit(checkRuleJob(deliverLater<bool>(context, std::move(done))));
}

void LogindLidControl::installPasswordlessRule(QObject *context, OutcomeHandler done)
{
    queue_.submit(installJob(deliverLater<LidSleep::Outcome>(context, std::move(done))));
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
