/*
 * Measures idle time on a Wayland connection of its own. The constructor connects, asks for the
 * registry and sends a sync. The socket notifier drives readEvents, which dispatches the registry
 * events that bind a seat and an idle protocol. When the sync is answered, globalsKnown creates
 * one notification whose idle and resumed events call becameIdle and becameActive on the
 * IdleTransitionClock base. Without a display, globalsKnown is queued instead, so ready() is
 * emitted from the event loop on every path. Once the connection fails, lost() stops reading and
 * leaves the user counted as active.
 */
#include "WaylandIdleClock.h"

#include "Engine/Clock.h"
#include "ext-idle-notify-v1-client-protocol.h"
#include "idle-client-protocol.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <wayland-client.h>

Q_LOGGING_CATEGORY(lcWaylandIdle, "com.tarnwick.quillmoth.idle", QtInfoMsg)

namespace {
// The listener's data pointer must be the IdleTransitionClock base address, not the
// WaylandIdleClock one, because the two differ under multiple inheritance; globalsKnown passes it
// with an explicit static_cast for this reason.
const ext_idle_notification_v1_listener extListener = {
    .idled = [](void *data, ext_idle_notification_v1 *) { static_cast<IdleTransitionClock *>(data)->becameIdle(); },
    .resumed = [](void *data, ext_idle_notification_v1 *) { static_cast<IdleTransitionClock *>(data)->becameActive(); },
};

const org_kde_kwin_idle_timeout_listener kdeListener = {
    .idle = [](void *data, org_kde_kwin_idle_timeout *) { static_cast<IdleTransitionClock *>(data)->becameIdle(); },
    .resumed = [](void *data,
                  org_kde_kwin_idle_timeout *) { static_cast<IdleTransitionClock *>(data)->becameActive(); },
};
} // namespace

WaylandIdleClock::WaylandIdleClock(const Clock &clock, double resolution, const QString &display, QObject *parent)
    : QObject(parent), IdleTransitionClock(clock, resolution)
{
    const QByteArray name = display.toLocal8Bit();
    // A null name makes libwayland fall back to $WAYLAND_DISPLAY.
    display_ = wl_display_connect(name.isEmpty() ? nullptr : name.constData());
    if (!display_) {
        qCInfo(lcWaylandIdle, "No Wayland compositor to ask for the idle time (%s); the user never counts as idle",
               std::strerror(errno));
        // This is queued so that ready() arrives after the constructor returns, when callers have
        // had the chance to connect to it.
        QMetaObject::invokeMethod(this, &WaylandIdleClock::globalsKnown, Qt::QueuedConnection);
        return;
    }
    // The listeners are static because libwayland keeps only the pointer for as long as the proxy
    // lives.
    static const wl_registry_listener registryListener = {&WaylandIdleClock::registryGlobal,
                                                          &WaylandIdleClock::registryGlobalRemove};
    static const wl_callback_listener syncListener = {&WaylandIdleClock::syncDone};
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &registryListener, this);
    // The compositor answers the sync after it has listed every global.
    wl_callback_add_listener(wl_display_sync(display_), &syncListener, this);
    socket_ = new QSocketNotifier(wl_display_get_fd(display_), QSocketNotifier::Read, this);
    connect(socket_, &QSocketNotifier::activated, this, &WaylandIdleClock::readEvents);
    // This sends the registry and sync requests, which are only queued until now.
    flush();
}

// Each bound object is destroyed before the disconnect, and the flush sends those destroy
// requests; without a display none were ever created.
WaylandIdleClock::~WaylandIdleClock()
{
    if (!display_)
        return;
    if (notification_)
        ext_idle_notification_v1_destroy(notification_);
    if (notifier_)
        ext_idle_notifier_v1_destroy(notifier_);
    if (kdeTimeout_)
        org_kde_kwin_idle_timeout_release(kdeTimeout_);
    if (kdeIdle_)
        org_kde_kwin_idle_destroy(kdeIdle_);
    if (seat_)
        wl_seat_destroy(seat_);
    if (registry_)
        wl_registry_destroy(registry_);
    wl_display_flush(display_);
    wl_display_disconnect(display_);
}

void WaylandIdleClock::registryGlobal(void *data, wl_registry *registry, uint32_t name, const char *interface,
                                      uint32_t version)
{
    auto *self = static_cast<WaylandIdleClock *>(data);
    // Only the first global of each interface is bound, and later ones are ignored. The seat is
    // bound at version 1.
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->seat_)
        self->seat_ = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0 && !self->notifier_)
        self->notifier_ = static_cast<ext_idle_notifier_v1 *>(
            wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, std::min(version, 2U)));
    else if (std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0 && !self->kdeIdle_)
        self->kdeIdle_ =
            static_cast<org_kde_kwin_idle *>(wl_registry_bind(registry, name, &org_kde_kwin_idle_interface, 1));
}

// Removed globals are ignored, so objects that were already bound stay in use.
void WaylandIdleClock::registryGlobalRemove(void *data, wl_registry *registry, uint32_t name)
{
    Q_UNUSED(data);
    Q_UNUSED(registry);
    Q_UNUSED(name);
}

void WaylandIdleClock::syncDone(void *data, wl_callback *callback, uint32_t serial)
{
    Q_UNUSED(serial);
    // The sync callback fires once and is destroyed here.
    wl_callback_destroy(callback);
    static_cast<WaylandIdleClock *>(data)->globalsKnown();
}

void WaylandIdleClock::globalsKnown()
{
    // This guards against a second call, so the notification is created and ready() emitted only
    // once.
    if (ready_)
        return;
    ready_ = true;
    // The resolution in seconds becomes milliseconds, truncated: 60 gives 60000, and 0.5 gives
    // 500.
    const auto timeout = uint32_t(resolution() * 1000);
    if (display_ && seat_ && notifier_) {
        // Input only where offered: it keeps counting while an idle inhibitor is held.
        const bool inputOnly = ext_idle_notifier_v1_get_version(notifier_)
                               >= EXT_IDLE_NOTIFIER_V1_GET_INPUT_IDLE_NOTIFICATION_SINCE_VERSION;
        notification_ = inputOnly ? ext_idle_notifier_v1_get_input_idle_notification(notifier_, timeout, seat_)
                                  : ext_idle_notifier_v1_get_idle_notification(notifier_, timeout, seat_);
        ext_idle_notification_v1_add_listener(notification_, &extListener, static_cast<IdleTransitionClock *>(this));
        protocol_ = inputOnly ? Protocol::extInputIdle : Protocol::extIdleNotify;
    } else if (display_ && seat_ && kdeIdle_) {
        kdeTimeout_ = org_kde_kwin_idle_get_idle_timeout(kdeIdle_, seat_, timeout);
        org_kde_kwin_idle_timeout_add_listener(kdeTimeout_, &kdeListener, static_cast<IdleTransitionClock *>(this));
        protocol_ = Protocol::kdeIdle;
    } else if (display_) {
        qCInfo(lcWaylandIdle, "The compositor reports no idle time to programs; the user never counts as idle");
    }
    // Called while events are dispatched: only send; the dispatching caller reads on.
    if (display_)
        wl_display_flush(display_);
    // This is emitted in every case, including when there is no compositor.
    emit ready();
}

void WaylandIdleClock::readEvents()
{
    if (!display_)
        return;
    // A zero result means the queue is empty and this thread may read; otherwise events are
    // already queued and only need dispatching. An EAGAIN failure only means there was nothing to
    // read yet.
    if (wl_display_prepare_read(display_) == 0) {
        if (wl_display_read_events(display_) != 0 && errno != EAGAIN)
            return lost("the connection broke");
    }
    if (wl_display_dispatch_pending(display_) < 0)
        return lost("a protocol error");
    // This handles anything still queued and sends any requests the handlers made.
    flush();
}

void WaylandIdleClock::flush()
{
    // Pending events (read along with an earlier reply) are dispatched before waiting again.
    while (wl_display_prepare_read(display_) != 0) {
        if (wl_display_dispatch_pending(display_) < 0)
            return lost("a protocol error");
    }
    // The read prepared by the loop is cancelled because reading is left to the socket notifier.
    wl_display_cancel_read(display_);
    // EAGAIN means the socket buffer is full; the data stays queued for a later flush.
    if (wl_display_flush(display_) < 0 && errno != EAGAIN)
        lost("the connection broke");
}

void WaylandIdleClock::lost(const char *why)
{
    // A disabled notifier means the connection was already given up, so the warning is logged only
    // once.
    if (!socket_->isEnabled())
        return;
    qCWarning(lcWaylandIdle, "The compositor's idle notifications stopped (%s); the user no longer counts as idle",
              why);
    socket_->setEnabled(false);
    // Reporting activity leaves the idle time at 0 from now on.
    becameActive();
}
