#pragma once

#include "Engine/LidControl.h"
#include "Engine/LogOnce.h"
#include "SerialJobQueue.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QString>

#include <functional>

class QDBusMessage;
class QObject;

// The passwordless lid rule as jobs of the lid queue: whether polkit would grant this user
// logind's lid lock without asking (CheckAuthorization), and installing the rule as root
// through pkexec (PolkitLidRule's script). Replies and the pkexec process belong to `parent`:
// deleting it drops what is still on its way and ends a running pkexec.
class PolkitLidRuleJobs
{
public:
    using Job = SerialJobQueue::Job;
    using Report = std::function<void(LidSleep::Outcome)>;

    PolkitLidRuleJobs(SerialJobQueue &queue, QObject *parent, QDBusConnection systemBus, QString rulesPath,
                      QByteArray loginName);
    ~PolkitLidRuleJobs();

    PolkitLidRuleJobs(const PolkitLidRuleJobs &) = delete;
    PolkitLidRuleJobs &operator=(const PolkitLidRuleJobs &) = delete;

    Job check(std::function<void(bool)> report);
    // A drain that runs out of time leaves a running pkexec to finish on its own (it runs as
    // root and may wait at its dialog) and reports `failed`.
    Job install(Report report);

private:
    bool authorisedWithoutAsking(const QDBusMessage &reply);
    // Writes the install script into a new private folder; its path, or empty with `why`.
    QString writeScript(QString *why);
    void runPkexec(const QString &pkexec, const QString &script, const Report &report);

    SerialJobQueue *queue_;
    QObject *parent_;
    QDBusConnection system_;
    QString rulesPath_;
    QByteArray loginName_;
    QString installFolder_; // the temporary folder of a running install
    LogOnce log_;
};
