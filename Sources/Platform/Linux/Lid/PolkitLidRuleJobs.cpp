#include "PolkitLidRuleJobs.h"

#include "PolkitLidRule.h"
#include "QueuedCall.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <memory>

Q_LOGGING_CATEGORY(lcLidRule, "com.tarnwick.quillmoth.lid.rule", QtInfoMsg)

namespace {
const QString polkitService = QStringLiteral("org.freedesktop.PolicyKit1");
const QString polkitPath = QStringLiteral("/org/freedesktop/PolicyKit1/Authority");
const QString polkitAuthority = QStringLiteral("org.freedesktop.PolicyKit1.Authority");

// pkexec's exit status when the user dismissed the authentication dialog.
constexpr int pkexecDismissed = 126;
} // namespace

PolkitLidRuleJobs::PolkitLidRuleJobs(SerialJobQueue &queue, QObject *parent, QDBusConnection systemBus,
                                     QString rulesPath, QByteArray loginName)
    : queue_(&queue), parent_(parent), system_(std::move(systemBus)), rulesPath_(std::move(rulesPath)),
      loginName_(std::move(loginName)), log_(lcLidRule)
{}

PolkitLidRuleJobs::~PolkitLidRuleJobs()
{
    if (!installFolder_.isEmpty())
        QDir(installFolder_).removeRecursively();
}

PolkitLidRuleJobs::Job PolkitLidRuleJobs::check(std::function<void(bool)> report)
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
        queuedCall(*queue_, system_, check, -1, parent_, [this, report](const QDBusMessage &reply, bool abandoned) {
            if (abandoned)
                return;
            report(authorisedWithoutAsking(reply));
            queue_->finished();
        });
    };
}

bool PolkitLidRuleJobs::authorisedWithoutAsking(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage) {
        return false; // no polkit, or it refused to answer: no rule we can rely on
    }
    if (reply.signature() != QLatin1String("(bba{ss})") || reply.arguments().size() != 1) {
        log_.warn(QStringLiteral("polkit-reply"),
                  QStringLiteral("polkit answered CheckAuthorization with %1; reading it as not authorised")
                      .arg(reply.signature()));
        return false;
    }
    const auto result = reply.arguments().constFirst().value<QDBusArgument>();
    bool authorized = false;
    bool challenge = false;
    QMap<QString, QString> resultDetails;
    result.beginStructure();
    result >> authorized >> challenge >> resultDetails;
    result.endStructure();
    return authorized && !challenge;
}

PolkitLidRuleJobs::Job PolkitLidRuleJobs::install(Report report)
{
    return [this, report = std::move(report)] {
        auto fail = [this, &report](const QString &why) {
            qCWarning(lcLidRule).noquote() << "Cannot install the lid rule:" << why;
            report(LidSleep::Outcome::failed);
            queue_->finished();
        };
        // The name goes into a script run as root: refuse anything but the plain characters
        // before any file is written or any dialog shown.
        if (!PolkitLidRule::isValidLoginName(loginName_))
            return fail(QStringLiteral("unusable login name"));
        const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
        if (pkexec.isEmpty())
            return fail(QStringLiteral("pkexec is not installed"));
        QString why;
        const QString script = writeScript(&why);
        if (script.isEmpty())
            return fail(why);
        runPkexec(pkexec, script, report);
    };
}

QString PolkitLidRuleJobs::writeScript(QString *why)
{
    const QString folder =
        QDir::tempPath() + QStringLiteral("/quillmoth-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QByteArray encoded = QFile::encodeName(folder);
    if (::mkdir(encoded.constData(), 0700) != 0 || ::chmod(encoded.constData(), 0700) != 0) {
        *why = QStringLiteral("cannot create %1").arg(folder);
        return {};
    }
    QString script = folder + QStringLiteral("/install.sh");
    QSaveFile file(script);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(PolkitLidRule::installScript(loginName_, rulesPath_).toUtf8()) < 0 || !file.commit()) {
        QDir(folder).removeRecursively();
        *why = QStringLiteral("cannot write %1").arg(script);
        return {};
    }
    installFolder_ = folder;
    return script;
}

void PolkitLidRuleJobs::runPkexec(const QString &pkexec, const QString &script, const Report &report)
{
    // polkit shows its own authentication dialog for pkexec, with its own text naming the
    // command; there is no way to pass our prompt ("Quillmoth wants to allow lid-closed mode
    // without asking for your password.") to it.
    auto *process = new QProcess(parent_);
    process->setProgram(pkexec);
    process->setArguments({QStringLiteral("/bin/bash"), script});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::MergedChannels);
    // The program keeps the termination signals blocked until its loop runs; a child starts
    // with none blocked, as any program expects.
    process->setChildProcessModifier([] {
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
    });

    const QString folder = installFolder_;
    auto handled = std::make_shared<bool>(false);
    auto done = [this, handled, process, folder, report](LidSleep::Outcome outcome, const QString &note) {
        if (std::exchange(*handled, true))
            return;
        if (outcome == LidSleep::Outcome::failed)
            qCWarning(lcLidRule).noquote() << "Installing the lid rule failed:" << note;
        QDir(folder).removeRecursively();
        installFolder_.clear();
        process->deleteLater();
        report(outcome);
        queue_->finished();
    };
    QObject::connect(process, &QProcess::finished, parent_, [process, done](int code, QProcess::ExitStatus status) {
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
    QObject::connect(process, &QProcess::errorOccurred, parent_, [process, done](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            done(LidSleep::Outcome::failed, process->errorString());
    });
    queue_->setWait(
        [process, done](QDeadlineTimer deadline) {
            if (process->state() != QProcess::NotRunning
                && !process->waitForFinished(int(std::max<qint64>(1, deadline.remainingTime()))))
                return false;
            done(LidSleep::Outcome::failed, QStringLiteral("pkexec did not finish")); // no-op once handled
            return true;
        },
        [this, handled, process, folder, report] {
            // pkexec runs as root and may wait at its dialog: it cannot be killed by us and
            // must not be waited for, so it is left to finish on its own. Its object is let go
            // of, since destroying a running QProcess kills and waits for it.
            *handled = true;
            QObject::disconnect(process, nullptr, parent_, nullptr);
            process->setParent(nullptr);
            QDir(folder).removeRecursively();
            installFolder_.clear();
            report(LidSleep::Outcome::failed);
        });
    process->start();
}
