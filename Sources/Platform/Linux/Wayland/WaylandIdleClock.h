#pragma once

#include "Lock/IdleClock.h"

#include <QObject>
#include <QString>

class Clock;
class QSocketNotifier;
struct wl_callback;
struct wl_display;
struct wl_registry;
struct wl_seat;
struct ext_idle_notifier_v1;
struct ext_idle_notification_v1;
struct org_kde_kwin_idle;
struct org_kde_kwin_idle_timeout;

// Idle time in a Wayland session, from the compositor's idle notifications on a connection of
// our own (input to any window counts, not only to X11 ones): `ext_idle_notifier_v1` where the
// compositor offers it (KWin, wlroots 0.17+), else KDE's older `org_kde_kwin_idle` (wlroots
// compositors before that, such as sway 1.7). Both fall silent while an idle inhibitor is held
// (ours, during a keep-awake session, on wlroots compositors), except the input-only
// notification of `ext_idle_notifier_v1` version 2, used where offered. One notification with a timeout of `resolution`
// seconds reports "idle" and "active again"; the idle time is exact from `resolution` seconds
// on and 0 below that (IdleTransitionClock).
//
// Nothing here waits: the connection is made, the globals listed and the notification created
// from the event loop, whose socket notifier reads the compositor's events. Without a
// compositor, without either protocol, or once the compositor is gone, the user never counts as
// idle (logged once).
class WaylandIdleClock : public QObject, public IdleTransitionClock
{
    Q_OBJECT
public:
    enum class Protocol { none, extInputIdle, extIdleNotify, kdeIdle };

    // An empty `display` means $WAYLAND_DISPLAY.
    explicit WaylandIdleClock(const Clock &clock, double resolution = 60, const QString &display = {},
                              QObject *parent = nullptr);
    ~WaylandIdleClock() override;

    // The protocol in use, once the compositor's globals are known.
    Protocol protocol() const { return protocol_; }
    bool pausedByIdleInhibitors() const override
    {
        return protocol_ == Protocol::extIdleNotify || protocol_ == Protocol::kdeIdle;
    }

signals:
    // The globals are known and the notification is in place (or there is none to have).
    void ready();

private:
    void readEvents();
    void flush();
    void globalsKnown();
    void lost(const char *why);

    static void registryGlobal(void *data, wl_registry *registry, uint32_t name, const char *interface,
                               uint32_t version);
    static void registryGlobalRemove(void *data, wl_registry *registry, uint32_t name);
    static void syncDone(void *data, wl_callback *callback, uint32_t serial);

    wl_display *display_ = nullptr;
    wl_registry *registry_ = nullptr;
    wl_seat *seat_ = nullptr;
    ext_idle_notifier_v1 *notifier_ = nullptr;
    ext_idle_notification_v1 *notification_ = nullptr;
    org_kde_kwin_idle *kdeIdle_ = nullptr;
    org_kde_kwin_idle_timeout *kdeTimeout_ = nullptr;
    QSocketNotifier *socket_ = nullptr;
    Protocol protocol_ = Protocol::none;
    bool ready_ = false;
};
