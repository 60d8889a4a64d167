#pragma once

#include "Engine/MediaWatching.h"

#include <QDBusConnection>
#include <QHash>

class QDBusMessage;

// Whether an MPRIS media player on the session bus is playing: the players' names
// (`org.mpris.MediaPlayer2.*`) as they appear and vanish, and their `PlaybackStatus`, read once
// and then followed through `PropertiesChanged`. Event-driven and asynchronous; while not
// watching it holds no match rule on the bus.
class MprisWatcher : public MediaWatching
{
    Q_OBJECT
public:
    explicit MprisWatcher(QDBusConnection bus, QObject *parent = nullptr);
    ~MprisWatcher() override;

    void setWatching(bool on) override;
    bool isPlaying() const override { return playing_; }

private slots:
    void nameOwnerChanged(const QString &name, const QString &oldOwner, const QString &newOwner);
    void propertiesChanged(const QDBusMessage &message);

private:
    void readStatus(const QString &name);
    void setStatus(const QString &owner, const QString &status);
    void forget(const QString &owner);
    void update();

    QDBusConnection bus_;
    bool watching_ = false;
    bool playing_ = false;
    quint64 generation_ = 0;
    QHash<QString, QString> statusByOwner_; // unique name -> PlaybackStatus
    QHash<QString, QString> ownerByName_;   // player name -> unique name
};
