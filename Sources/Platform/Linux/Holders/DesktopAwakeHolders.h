#pragma once

#include "Engine/AwakeHolders.h"
#include "Engine/LogOnce.h"

#include <QDBusConnection>
#include <QObject>

// The holders from logind's ListInhibitors (block locks on sleep, idle or the lid switch) and,
// where the desktop keeps its own list, gnome-session's GetInhibitors and Plasma's PolicyAgent
// ListInhibitions. Services that are not running are skipped (never started for this); each
// answer has a short time limit, so one slow service cannot hold up the list.
class DesktopAwakeHolders : public QObject, public AwakeHolderSource
{
    Q_OBJECT
public:
    // `ourPid`: logind locks of this process are marked as ours, as are locks in Quillmoth's
    // name (those of `quillmoth run`).
    DesktopAwakeHolders(QDBusConnection systemBus, QDBusConnection sessionBus, qint64 ourPid,
                        QObject *parent = nullptr);

    void list(QObject *context, std::function<void(QList<AwakeHolder>)> done) override;

    // Whether a name or application id is this program's.
    static bool isOurName(const QString &who);

    // How long each service may take to answer, in milliseconds.
    static constexpr int timeoutMs = 1500;

private:
    struct Gathering;
    void readLogind(const std::shared_ptr<Gathering> &g);
    void readGnome(const std::shared_ptr<Gathering> &g);
    void readPlasma(const std::shared_ptr<Gathering> &g);

    QDBusConnection system_;
    QDBusConnection session_;
    qint64 ourPid_;
    LogOnce log_;
};
