#include "MutterIdleClock.h"

#include "Engine/LogOnce.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcWaylandIdle)

namespace {
const QString objectPath = QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core");
const QString interfaceName = QStringLiteral("org.gnome.Mutter.IdleMonitor");
} // namespace

MutterIdleClock::MutterIdleClock(const Clock &clock, QDBusConnection bus, double resolution, QObject *parent)
    : QObject(parent), IdleTransitionClock(clock, resolution), bus_(std::move(bus))
{
    // Accepted only from the monitor's owner (Qt resolves the name).
    bus_.connect(serviceName, objectPath, interfaceName, QStringLiteral("WatchFired"), this, SLOT(watchFired(uint)));
    auto *owner = new QDBusServiceWatcher(serviceName, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(owner, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                // The shell restarted (or went): its watches went with it.
                ++generation_;
                idleWatch_.reset();
                activeWatch_.reset();
                becameActive();
                if (!newOwner.isEmpty())
                    addIdleWatch();
            });
    addIdleWatch();
}

MutterIdleClock::~MutterIdleClock()
{
    for (const std::optional<uint> &watch : {idleWatch_, activeWatch_}) {
        if (watch) {
            QDBusMessage remove =
                QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, QStringLiteral("RemoveWatch"));
            remove << *watch;
            bus_.send(remove);
        }
    }
}

void MutterIdleClock::call(const QString &method, const QVariantList &arguments,
                           std::function<void(const QDBusMessage &)> done)
{
    QDBusMessage message = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, method);
    message.setArguments(arguments);
    auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, generation = generation_, done = std::move(done)] {
                watcher->deleteLater();
                if (generation == generation_)
                    done(watcher->reply());
            });
}

void MutterIdleClock::addIdleWatch()
{
    call(QStringLiteral("AddIdleWatch"), {quint64(resolution() * 1000)}, [this](const QDBusMessage &reply) {
        const QVariant id = reply.arguments().value(0);
        if (reply.type() != QDBusMessage::ReplyMessage || id.metaType() != QMetaType::fromType<uint>()) {
            static const LogOnce log(lcWaylandIdle);
            log.warn(QStringLiteral("mutter"),
                     QStringLiteral("GNOME's idle monitor did not add a watch (%1); the user never counts as idle")
                         .arg(reply.errorMessage()));
            return;
        }
        idleWatch_ = id.toUInt();
        emit watching();
    });
}

void MutterIdleClock::addActiveWatch()
{
    call(QStringLiteral("AddUserActiveWatch"), {}, [this](const QDBusMessage &reply) {
        const QVariant id = reply.arguments().value(0);
        if (reply.type() != QDBusMessage::ReplyMessage || id.metaType() != QMetaType::fromType<uint>()) {
            becameActive(); // no way to hear of the user's return: never stay idle on a guess
            return;
        }
        activeWatch_ = id.toUInt();
        // Input between the idle watch firing and this watch being in place fired nothing:
        // ask once how long the user has been idle.
        call(QStringLiteral("GetIdletime"), {}, [this](const QDBusMessage &idle) {
            const QVariant ms = idle.arguments().value(0);
            if (idle.type() == QDBusMessage::ReplyMessage && ms.metaType() == QMetaType::fromType<quint64>()
                && double(ms.toULongLong()) < resolution() * 1000)
                becameActive();
        });
    });
}

void MutterIdleClock::watchFired(uint id)
{
    if (idleWatch_ == id) {
        becameIdle();
        if (!activeWatch_)
            addActiveWatch();
    } else if (activeWatch_ == id) {
        // A user-active watch fires once and is gone.
        activeWatch_.reset();
        becameActive();
    }
}
