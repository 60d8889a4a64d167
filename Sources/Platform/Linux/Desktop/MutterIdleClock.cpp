/*
 * Polls GNOME's idle monitor over D-Bus while idle time is wanted: setWanted starts a repeating
 * timer and polls at once, and each reply sets idleSeconds_ and emits polled. generation_ ties
 * every reply to the setWanted period that asked for it, so replies sent before a change are
 * dropped.
 */
#include "MutterIdleClock.h"

#include "Engine/Clock.h"
#include "Engine/LogOnce.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcWaylandIdle)

namespace {
// Within one poll: a shell that does not answer by then counts as no answer.
constexpr int callTimeoutMs = 4000;
} // namespace

MutterIdleClock::MutterIdleClock(Clock &clock, QDBusConnection bus, QObject *parent)
    : QObject(parent), clock_(clock), bus_(std::move(bus))
{}

MutterIdleClock::~MutterIdleClock() = default;

void MutterIdleClock::setWanted(bool wanted)
{
    // A live timer_ means wanted, so a repeated call with the same value neither restarts the
    // timer nor sends an extra poll.
    if (wanted == bool(timer_))
        return;
    ++generation_; // an answer asked for before this change is dropped
    // Reset on both on and off, so until the first answer arrives the user does not count as idle.
    idleSeconds_ = 0;
    if (!wanted) {
        timer_.reset();
        return;
    }
    timer_ = clock_.repeating(pollInterval, pollTolerance, this, [this] { poll(); });
    // Polled at once so the first value does not wait a whole pollInterval.
    poll();
}

void MutterIdleClock::poll()
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(serviceName, QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
                                       QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("GetIdletime"));
    // The watcher is parented to this clock; the 4000 ms call timeout ends each poll before the
    // next 5-second tick.
    auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, generation = generation_] {
        watcher->deleteLater();
        if (generation != generation_)
            return;
        const QDBusMessage reply = watcher->reply();
        const QVariant ms = reply.arguments().value(0);
        // GetIdletime gives milliseconds as a uint64; any other type counts as a failure, e.g.
        // 12500 becomes 12.5 seconds.
        if (reply.type() == QDBusMessage::ReplyMessage && ms.metaType() == QMetaType::fromType<quint64>()) {
            idleSeconds_ = double(ms.toULongLong()) / 1000;
        } else {
            static const LogOnce log(lcWaylandIdle);
            log.warn(QStringLiteral("mutter"),
                     QStringLiteral("GNOME's idle monitor did not say how long the user has been idle (%1); the user "
                                    "does not count as idle")
                         .arg(reply.type() == QDBusMessage::ReplyMessage ? QStringLiteral("a reply of the wrong type")
                                                                         : reply.errorMessage()));
            // A failure clears the value rather than keeping a stale one.
            idleSeconds_ = 0;
        }
        emit polled();
    });
}
