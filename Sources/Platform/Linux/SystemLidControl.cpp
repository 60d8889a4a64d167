#include "SystemLidControl.h"

#include "DBusCall.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

#include <fcntl.h>
#include <limits>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcLid, "com.tarnwick.quillmoth.lid", QtInfoMsg)

namespace {
const QString login1Service = QStringLiteral("org.freedesktop.login1");
const QString login1Path = QStringLiteral("/org/freedesktop/login1");
const QString login1Manager = QStringLiteral("org.freedesktop.login1.Manager");

const QString polkitService = QStringLiteral("org.freedesktop.PolicyKit1");
const QString polkitPath = QStringLiteral("/org/freedesktop/PolicyKit1/Authority");
const QString polkitAuthority = QStringLiteral("org.freedesktop.PolicyKit1.Authority");

// The polkit action that guards a "handle-lid-switch" lock.
const QString lidAction = QStringLiteral("org.freedesktop.login1.inhibit-handle-lid-switch");

const QString appName = QStringLiteral("Quillmoth");
const QString keepAwakeReason = QStringLiteral("Quillmoth wants to keep your Mac awake with the lid closed.");

// The lock may wait for the user at polkit's authentication dialog; libdbus reads this value as
// "no timeout".
constexpr int untilAnswered = std::numeric_limits<int>::max();

// pkexec's exit status when the user dismissed the authentication dialog.
constexpr int pkexecDismissed = 126;

enum Problem : unsigned {
    badInhibitReply = 1u << 0,
    badPolkitReply = 1u << 1,
    badLidProperties = 1u << 2,
};

// A text as one single-quoted shell word.
QString shellQuoted(const QString &text)
{
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

// The polkit rule: the lid lock, for this one user, without authentication.
QString ruleText(const QString &loginName)
{
    return QStringLiteral("polkit.addRule(function (action, subject) {\n"
                          "    if (action.id === \"%1\" && subject.user === \"%2\") {\n"
                          "        return polkit.Result.YES;\n"
                          "    }\n"
                          "});")
        .arg(lidAction, loginName);
}

// The install script, run as root. It writes the rule to a temporary file beside its target
// (a name polkit does not load, and a rename that replaces an older copy in one step), checks
// that it was written, makes it world-readable and moves it into place. It stops at the first
// failing command, and then leaves nothing behind.
//
// polkit has no offline syntax checker; the rule's text is fixed apart from the login name,
// which is validated before anything runs.
QString installScript(const QString &loginName, const QString &rulesPath)
{
    const QFileInfo target(rulesPath);
    const QString temporary = target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX");
    const QStringList lines{
        QStringLiteral("#!/bin/bash"),
        QStringLiteral("set -euo pipefail"),
        QStringLiteral("TMP=\"$(mktemp %1)\"").arg(shellQuoted(temporary)),
        QStringLiteral("trap 'rm -f \"$TMP\"' EXIT"),
        QStringLiteral("printf '%s\\n' ") + shellQuoted(ruleText(loginName)) + QStringLiteral(" > \"$TMP\""),
        QStringLiteral("test -s \"$TMP\""),
        QStringLiteral("chmod 0644 \"$TMP\""),
        QStringLiteral("mv -f \"$TMP\" ") + shellQuoted(target.absoluteFilePath()),
    };
    return lines.join(u'\n');
}

// Hands a result to the caller on the main thread, later, and only while `context` lives.
template<typename T>
std::function<void(T)> toCaller(QObject *context, std::function<void(T)> done)
{
    QPointer<QObject> target(context);
    return [target, done = std::move(done)](T value) {
        if (target && done)
            QMetaObject::invokeMethod(target.data(), [done, value] { done(value); }, Qt::QueuedConnection);
    };
}
} // namespace

QString SystemLidControl::defaultRulesPath()
{
    return QStringLiteral("/etc/polkit-1/rules.d/50-quillmoth.rules");
}

QString SystemLidControl::currentLoginName()
{
    const passwd *entry = ::getpwuid(::getuid());
    return entry && entry->pw_name ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

bool SystemLidControl::isValidLoginName(const QString &name)
{
    if (name.isEmpty())
        return false;
    // Whole code points, so a letter outside the basic plane counts as one letter and an
    // unpaired surrogate (read as U+FFFD) as none.
    for (const uint c : name.toUcs4()) {
        if (!(QChar::isLetter(c) || QChar::isNumber(c) || c == u'.' || c == u'_' || c == u'-'))
            return false;
    }
    return true;
}

SystemLidControl::SystemLidControl(QDBusConnection systemBus, QString rulesPath, QString loginName)
    : system_(std::move(systemBus)), rulesPath_(std::move(rulesPath)), loginName_(std::move(loginName)),
      guard_(std::make_unique<QObject>())
{
}

SystemLidControl::~SystemLidControl()
{
    // Deleting the guard drops every reply still on its way and ends a running pkexec.
    guard_.reset();
    if (!installFolder_.isEmpty())
        QDir(installFolder_).removeRecursively();
    releaseLock();
}

// The serial queue

void SystemLidControl::submit(Job job)
{
    jobs_.push_back(std::move(job));
    pump();
}

void SystemLidControl::pump()
{
    if (pumping_ || draining_)
        return;
    pumping_ = true;
    while (!running_ && !jobs_.empty()) {
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        running_ = true;
        job();
    }
    pumping_ = false;
}

void SystemLidControl::finished()
{
    running_ = false;
    wait_ = nullptr;
    pump();
}

void SystemLidControl::drain()
{
    draining_ = true;
    for (;;) {
        if (running_) {
            if (auto wait = std::exchange(wait_, nullptr))
                wait();
            if (running_) {
                // Cannot happen with the jobs below; never hang the termination on it.
                qCWarning(lcLid) << "a lid job could not be waited for; going on without it";
                running_ = false;
            }
            continue;
        }
        if (jobs_.empty())
            break;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        running_ = true;
        job();
    }
    draining_ = false;
}

void SystemLidControl::callInJob(const QDBusMessage &message, int timeoutMs,
                                 std::function<void(const QDBusMessage &)> onReply)
{
    // Like asyncCall(), but the pending call is kept so that a restore at termination can wait
    // for it without running the event loop.
    QDBusPendingCall call = system_.asyncCall(message, timeoutMs);
    auto handled = std::make_shared<bool>(false);
    auto handle = [this, handled, onReply = std::move(onReply)](const QDBusMessage &reply) {
        if (std::exchange(*handled, true))
            return;
        onReply(reply);
        finished();
    };
    auto *watcher = new QDBusPendingCallWatcher(call, guard_.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, guard_.get(), [watcher, handle] {
        watcher->deleteLater();
        handle(watcher->reply());
    });
    wait_ = [call, handle]() mutable {
        call.waitForFinished();
        handle(call.reply());
    };
}

// The jobs

SystemLidControl::Job SystemLidControl::setDisabledJob(bool disabled, std::function<void(LidSleep::Outcome)> report)
{
    return [this, disabled, report = std::move(report)] {
        if (!disabled) {
            // Closing our descriptor ends the lock; with none held there is nothing to restore.
            releaseLock();
            report(LidSleep::Outcome::success);
            finished();
            return;
        }
        if (lockFd_ >= 0) {
            report(LidSleep::Outcome::success); // already in the requested state
            finished();
            return;
        }
        QDBusMessage inhibit = QDBusMessage::createMethodCall(login1Service, login1Path, login1Manager,
                                                              QStringLiteral("Inhibit"));
        inhibit << QStringLiteral("handle-lid-switch") << appName << keepAwakeReason << QStringLiteral("block");
        // Without a rule, logind asks polkit, which may show its own authentication dialog with
        // its own text for the lock; our reason above appears in lock listings, not in that dialog.
        inhibit.setInteractiveAuthorizationAllowed(true);
        callInJob(inhibit, untilAnswered, [this, report](const QDBusMessage &reply) {
            if (reply.type() == QDBusMessage::ErrorMessage) {
                qCInfo(lcLid).noquote() << "logind refused the lid lock:" << reply.errorName() << reply.errorMessage();
                report(LidSleep::Outcome::failed);
                return;
            }
            const QList<QVariant> args = reply.arguments();
            int fd = -1;
            if (args.size() == 1 && args[0].canConvert<QDBusUnixFileDescriptor>()) {
                const auto descriptor = args[0].value<QDBusUnixFileDescriptor>();
                // The message owns its copy; ours must not leak into child processes.
                if (descriptor.isValid())
                    fd = ::fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
            }
            if (fd < 0) {
                warnOnce(badInhibitReply, QStringLiteral("logind answered the lid lock without a usable file descriptor"));
                report(LidSleep::Outcome::failed);
                return;
            }
            lockFd_ = fd;
            report(LidSleep::Outcome::success);
        });
    };
}

SystemLidControl::Job SystemLidControl::checkRuleJob(std::function<void(bool)> report)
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
        check << QVariant::fromValue(subject) << lidAction << QVariant::fromValue(details) << uint(0) << QString();
        callInJob(check, -1, [this, report](const QDBusMessage &reply) {
            if (reply.type() != QDBusMessage::ReplyMessage) {
                report(false); // no polkit, or it refused to answer: no rule we can rely on
                return;
            }
            if (reply.signature() != QLatin1String("(bba{ss})") || reply.arguments().size() != 1) {
                warnOnce(badPolkitReply, QStringLiteral("polkit answered CheckAuthorization with %1; reading it as not authorised")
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

SystemLidControl::Job SystemLidControl::installJob(std::function<void(LidSleep::Outcome)> report)
{
    return [this, report = std::move(report)] {
        auto fail = [this, &report](const QString &why) {
            qCWarning(lcLid).noquote() << "Cannot install the lid rule:" << why;
            report(LidSleep::Outcome::failed);
            finished();
        };
        // The name goes into a script run as root: refuse anything but the plain characters
        // before any file is written or any dialog shown.
        if (!isValidLoginName(loginName_))
            return fail(QStringLiteral("unusable login name"));
        const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
        if (pkexec.isEmpty())
            return fail(QStringLiteral("pkexec is not installed"));

        const QString folder = QDir::tempPath() + QStringLiteral("/quillmoth-")
                               + QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QByteArray encoded = QFile::encodeName(folder);
        if (::mkdir(encoded.constData(), 0700) != 0 || ::chmod(encoded.constData(), 0700) != 0)
            return fail(QStringLiteral("cannot create %1").arg(folder));
        const QString script = folder + QStringLiteral("/install.sh");
        QSaveFile file(script);
        if (!file.open(QIODevice::WriteOnly) || file.write(installScript(loginName_, rulesPath_).toUtf8()) < 0
            || !file.commit()) {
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
            finished();
        };
        QObject::connect(process, &QProcess::finished, guard_.get(),
                         [process, done](int code, QProcess::ExitStatus status) {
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
        QObject::connect(process, &QProcess::errorOccurred, guard_.get(), [process, done](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                done(LidSleep::Outcome::failed, process->errorString());
        });
        wait_ = [process, done] {
            process->waitForFinished(-1);
            done(LidSleep::Outcome::failed, QStringLiteral("pkexec did not finish")); // no-op once handled
        };
        process->start();
    };
}

void SystemLidControl::releaseLock()
{
    if (lockFd_ >= 0)
        ::close(std::exchange(lockFd_, -1));
}

void SystemLidControl::warnOnce(int which, const QString &message)
{
    if (warned_ & unsigned(which))
        return;
    warned_ |= unsigned(which);
    qCWarning(lcLid).noquote() << message;
}

// The operations

void SystemLidControl::setDisabled(bool disabled, QObject *context, OutcomeHandler done)
{
    submit(setDisabledJob(disabled, toCaller<LidSleep::Outcome>(context, std::move(done))));
}

LidSleep::Outcome SystemLidControl::setDisabledBlocking(bool disabled)
{
    // Runs everything queued before it, then itself, without the event loop.
    auto result = std::make_shared<LidSleep::Outcome>(LidSleep::Outcome::failed);
    jobs_.push_back(setDisabledJob(disabled, [result](LidSleep::Outcome outcome) { *result = outcome; }));
    drain();
    return *result;
}

void SystemLidControl::hasPasswordlessRule(QObject *context, BoolHandler done)
{
    submit(checkRuleJob(toCaller<bool>(context, std::move(done))));
}

void SystemLidControl::installPasswordlessRule(QObject *context, OutcomeHandler done)
{
    submit(installJob(toCaller<LidSleep::Outcome>(context, std::move(done))));
}

void SystemLidControl::lidClosedAndWouldSleep(QObject *context, BoolHandler done)
{
    QDBusMessage get = QDBusMessage::createMethodCall(login1Service, login1Path,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("GetAll"));
    get << login1Manager;
    auto answer = toCaller<bool>(context, std::move(done));
    asyncCall(system_, get, guard_.get(), [this, answer](const QDBusMessage &reply) {
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
            answer(false); // no logind: nothing says the lid would sleep
            return;
        }
        const QVariantMap properties = qdbus_cast<QVariantMap>(reply.arguments().constFirst());
        auto flag = [&](const QString &name) -> std::optional<bool> {
            const QVariant v = properties.value(name);
            if (v.metaType() != QMetaType::fromType<bool>())
                return std::nullopt;
            return v.toBool();
        };
        auto text = [&](const QString &name) -> std::optional<QString> {
            const QVariant v = properties.value(name);
            if (v.metaType() != QMetaType::fromType<QString>())
                return std::nullopt;
            return v.toString();
        };
        auto missing = [&](const QString &name) {
            warnOnce(badLidProperties,
                     QStringLiteral("logind offers no usable %1; treating the lid as not causing sleep").arg(name));
            answer(false);
        };

        const auto closed = flag(QStringLiteral("LidClosed"));
        if (!closed)
            return missing(QStringLiteral("LidClosed"));
        if (!*closed)
            return answer(false);
        const auto docked = flag(QStringLiteral("Docked"));
        if (!docked)
            return missing(QStringLiteral("Docked"));

        // The action logind applies: docked first, then the external-power action when on
        // external power and set, else the plain one. Older logind versions have no
        // OnExternalPower; without it the machine counts as not on external power.
        QString property = QStringLiteral("HandleLidSwitch");
        if (*docked) {
            property = QStringLiteral("HandleLidSwitchDocked");
        } else if (flag(QStringLiteral("OnExternalPower")).value_or(false)
                   && !text(QStringLiteral("HandleLidSwitchExternalPower")).value_or(QString()).isEmpty()) {
            property = QStringLiteral("HandleLidSwitchExternalPower");
        }
        const auto action = text(property);
        if (!action)
            return missing(property);
        static const QStringList sleepActions{QStringLiteral("suspend"), QStringLiteral("hibernate"),
                                              QStringLiteral("hybrid-sleep"), QStringLiteral("suspend-then-hibernate")};
        answer(sleepActions.contains(*action));
    });
}

void SystemLidControl::sleepNow()
{
    QDBusMessage suspend = QDBusMessage::createMethodCall(login1Service, login1Path, login1Manager,
                                                          QStringLiteral("Suspend"));
    suspend << false; // no interactive authentication
    asyncCall(system_, suspend, guard_.get(), [](const QDBusMessage &reply) {
        if (reply.type() == QDBusMessage::ErrorMessage)
            qCWarning(lcLid).noquote() << "logind did not suspend:" << reply.errorName() << reply.errorMessage();
    });
}
