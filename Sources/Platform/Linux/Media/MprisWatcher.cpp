/*
 * Tracks whether any MPRIS player is playing. setWatching(true) subscribes to name-owner changes
 * and to property changes on the players' path, then lists the bus names and reads each player's
 * status; each reply carries the generation it was started in and is dropped once watching has
 * been toggled again. Statuses are kept per unique connection name in statusByOwner_, with
 * ownerByName_ mapping each player name to its owner, and update() folds them into playing_,
 * emitting changed() only when that flips.
 */
#include "MprisWatcher.h"

#include "Engine/LogOnce.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcMedia, "com.tarnwick.quillmoth.autoawake", QtInfoMsg)

namespace {
const QString playerPrefix = QStringLiteral("org.mpris.MediaPlayer2.");
const QString playerPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString busService = QStringLiteral("org.freedesktop.DBus");
const QString busPath = QStringLiteral("/org/freedesktop/DBus");

const LogOnce &log()
{
    static const LogOnce once(lcMedia);
    return once;
}
} // namespace

MprisWatcher::MprisWatcher(QDBusConnection bus, QObject *parent) : MediaWatching(parent), bus_(std::move(bus)) {}

MprisWatcher::~MprisWatcher() { setWatching(false); }

void MprisWatcher::setWatching(bool on)
{
    if (on == watching_)
        return;
    watching_ = on;
    // Bumping the generation makes replies to calls started before this toggle return without
    // touching the maps.
    ++generation_;
    const auto nameSignal = [this](bool connect) {
        return connect ? bus_.connect(busService, busPath, busService, QStringLiteral("NameOwnerChanged"), this,
                                      SLOT(nameOwnerChanged(QString, QString, QString)))
                       : bus_.disconnect(busService, busPath, busService, QStringLiteral("NameOwnerChanged"), this,
                                         SLOT(nameOwnerChanged(QString, QString, QString)));
    };
    // From any sender on the players' path; the sender tells which player it is.
    const auto propertiesSignal = [this](bool connect) {
        return connect
                   ? bus_.connect(QString(), playerPath, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                                  SLOT(propertiesChanged(QDBusMessage)))
                   : bus_.disconnect(QString(), playerPath, propertiesInterface, QStringLiteral("PropertiesChanged"),
                                     this, SLOT(propertiesChanged(QDBusMessage)));
    };
    // Stopping drops every status, so update() emits changed() if a player was playing.
    if (!on) {
        nameSignal(false);
        propertiesSignal(false);
        statusByOwner_.clear();
        ownerByName_.clear();
        update();
        return;
    }
    if (!bus_.isConnected()) {
        log().warn(QStringLiteral("bus"), QStringLiteral("No session bus: media players are not watched"));
        return;
    }
    nameSignal(true);
    propertiesSignal(true);
    // The players already running.
    const QDBusMessage list =
        QDBusMessage::createMethodCall(busService, busPath, busService, QStringLiteral("ListNames"));
    auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(list), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, g = generation_] {
        watcher->deleteLater();
        const QDBusPendingReply<QStringList> reply = *watcher;
        if (g != generation_)
            return;
        if (reply.isError()) {
            log().warn(QStringLiteral("list"),
                       QStringLiteral("Cannot list the media players: %1").arg(reply.error().message()));
            return;
        }
        // Only names with the MPRIS prefix are players; unique names and other services are
        // skipped.
        for (const QString &name : reply.value())
            if (name.startsWith(playerPrefix))
                readStatus(name);
    });
}

void MprisWatcher::readStatus(const QString &name)
{
    const QDBusMessage get =
        QDBusMessage::createMethodCall(name, playerPath, propertiesInterface, QStringLiteral("Get"))
        << playerInterface << QStringLiteral("PlaybackStatus");
    auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, name, g = generation_] {
        watcher->deleteLater();
        if (g != generation_)
            return;
        const QDBusMessage reply = watcher->reply();
        if (reply.type() != QDBusMessage::ReplyMessage) {
            log().warn(QStringLiteral("get:") + name,
                       QStringLiteral("Media player %1 does not tell its state: %2").arg(name, reply.errorMessage()));
            return;
        }
        const QVariant value = reply.arguments().value(0).value<QDBusVariant>().variant();
        // The reply's sender is the player's unique name, which its change signals come from.
        ownerByName_.insert(name, reply.service());
        setStatus(reply.service(), value.toString());
    });
}

void MprisWatcher::nameOwnerChanged(const QString &name, const QString &oldOwner, const QString &newOwner)
{
    if (!name.startsWith(playerPrefix)) {
        // A connection that closed takes its players with it.
        if (name.startsWith(u':') && newOwner.isEmpty() && statusByOwner_.contains(name))
            forget(name);
        return;
    }
    if (!oldOwner.isEmpty()) {
        ownerByName_.remove(name);
        // One connection may own several player names, so its status is forgotten only when none
        // of its other names still maps to it; if :1.42 owns players A and B and A goes away, the
        // status stays for B.
        if (!ownerByName_.values().contains(oldOwner))
            forget(oldOwner);
    }
    // A player name with a new owner is read again, since the new owner's state is not known yet.
    if (!newOwner.isEmpty())
        readStatus(name);
}

void MprisWatcher::propertiesChanged(const QDBusMessage &message)
{
    // Only players we know speak for themselves: another client cannot claim that one plays.
    const QList<QVariant> args = message.arguments();
    if (args.value(0).toString() != playerInterface || !statusByOwner_.contains(message.service()))
        return;
    // The second argument holds only the properties that changed, so a signal without
    // PlaybackStatus leaves the stored state as it was.
    const QVariantMap changed = qdbus_cast<QVariantMap>(args.value(1));
    const auto it = changed.constFind(QStringLiteral("PlaybackStatus"));
    if (it != changed.cend())
        setStatus(message.service(), it->toString());
}

void MprisWatcher::setStatus(const QString &owner, const QString &status)
{
    // An unknown state is logged once per distinct value but still stored; update() counts only
    // "Playing", so it counts as not playing.
    if (status != QLatin1String("Playing") && status != QLatin1String("Paused") && status != QLatin1String("Stopped"))
        log().warn(QStringLiteral("status:") + status,
                   QStringLiteral("A media player reports the unknown state \"%1\"; taken as not playing").arg(status));
    statusByOwner_.insert(owner, status);
    update();
}

void MprisWatcher::forget(const QString &owner)
{
    // An owner that is already absent does no harm: update() then sees no change and emits
    // nothing.
    statusByOwner_.remove(owner);
    update();
}

void MprisWatcher::update()
{
    bool playing = false;
    // One playing owner is enough: {":1.5": "Paused", ":1.9": "Playing"} gives true.
    for (const QString &status : std::as_const(statusByOwner_))
        playing = playing || status == QLatin1String("Playing");
    if (playing == playing_)
        return;
    playing_ = playing;
    emit changed();
}
