/*
 * Keeps an idle inhibitor alive through a separate Wayland connection. It declares by hand the few
 * layer-shell and idle-inhibit requests it needs. available() connects once, binds the needed
 * globals with a roundtrip, and keeps the Connection only if all four are present. hold() and
 * release() count holders: the first hold maps a one-pixel overlay surface, and the compositor's
 * configure event attaches the pixel and creates the inhibitor. The last release, or the
 * compositor closing the surface, tears that down again. Events are read through a socket notifier
 * that calls Connection::dispatch.
 */
#include "WaylandIdleInhibitor.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <sys/mman.h>

#include <cstring>
#include <unistd.h>
#include <wayland-client.h>

Q_LOGGING_CATEGORY(lcIdleInhibit, "com.tarnwick.quillmoth.inhibit.wayland", QtInfoMsg)

// The two protocol extensions used here, declared by hand: only these requests and events.
// zwlr_layer_shell_v1 / zwlr_layer_surface_v1 (version 1) and zwp_idle_inhibit_manager_v1 /
// zwp_idle_inhibitor_v1 (version 1), in their protocols' opcode order.
namespace {
// These are forward-declared because the type arrays below point at interfaces defined further
// down.
extern const wl_interface layerSurfaceInterface;
extern const wl_interface idleInhibitorInterface;

// Each entry lines up with one argument of the "no?ous" signature: the new layer surface, the
// surface, a nullable output, and nothing for the uint and string arguments.
const wl_interface *getLayerSurfaceTypes[] = {&layerSurfaceInterface, &wl_surface_interface, &wl_output_interface,
                                              nullptr, nullptr};
const wl_interface *createInhibitorTypes[] = {&idleInhibitorInterface, &wl_surface_interface};
// Four nulls cover the widest signature used with it, "iiii".
const wl_interface *noTypes[] = {nullptr, nullptr, nullptr, nullptr};

// The signature reads as a new id, a surface, a nullable output, a uint layer and a string
// namespace.
const wl_message layerShellRequests[] = {{"get_layer_surface", "no?ous", getLayerSurfaceTypes}};
// Version 1, with one request and no events.
const wl_interface layerShellInterface = {"zwlr_layer_shell_v1", 1, 1, layerShellRequests, 0, nullptr};

const wl_message layerSurfaceRequests[] = {
    {"set_size", "uu", noTypes},
    {"set_anchor", "u", noTypes},
    {"set_exclusive_zone", "i", noTypes},
    {"set_margin", "iiii", noTypes},
    {"set_keyboard_interactivity", "u", noTypes},
    {"get_popup", "o", noTypes},
    {"ack_configure", "u", noTypes},
    {"destroy", "", noTypes},
};
const wl_message layerSurfaceEvents[] = {{"configure", "uuu", noTypes}, {"closed", "", noTypes}};
// Eight requests and two events, in the order their opcodes index them.
const wl_interface layerSurfaceInterface = {"zwlr_layer_surface_v1", 1, 8, layerSurfaceRequests, 2, layerSurfaceEvents};

const wl_message idleInhibitManagerRequests[] = {{"destroy", "", noTypes},
                                                 {"create_inhibitor", "no", createInhibitorTypes}};
// Opcode 0 is destroy and opcode 1 is create_inhibitor, which matches the enum below.
const wl_interface idleInhibitManagerInterface = {"zwp_idle_inhibit_manager_v1", 1, 2,
                                                  idleInhibitManagerRequests,    0, nullptr};
const wl_message idleInhibitorRequests[] = {{"destroy", "", noTypes}};
const wl_interface idleInhibitorInterface = {"zwp_idle_inhibitor_v1", 1, 1, idleInhibitorRequests, 0, nullptr};

// Opcodes of different interfaces share this enum, so values repeat, and each one is meaningful
// only with its own interface. overlayLayer is a layer value, and anchorTopLeft combines the top
// (1) and left (4) anchor bits.
enum : uint32_t {
    getLayerSurface = 0,
    setSize = 0,
    setAnchor = 1,
    ackConfigure = 6,
    layerSurfaceDestroy = 7,
    createInhibitor = 1,
    inhibitorDestroy = 0,
    overlayLayer = 3,
    anchorTopLeft = 1 | 4,
};

// One marshal call sends the destructor request and frees the proxy; a null proxy is skipped.
void destroyWith(wl_proxy *proxy, uint32_t opcode)
{
    if (proxy)
        wl_proxy_marshal_flags(proxy, opcode, nullptr, wl_proxy_get_version(proxy), WL_MARSHAL_FLAG_DESTROY);
}
} // namespace

struct WaylandIdleInhibitor::Connection
{
    wl_display *display = nullptr;
    wl_registry *registry = nullptr;
    wl_compositor *compositor = nullptr;
    wl_shm *shm = nullptr;
    wl_proxy *layerShell = nullptr;
    wl_proxy *inhibitManager = nullptr;
    std::unique_ptr<QSocketNotifier> notifier;
    // Set once dispatch fails; available() then reports false.
    bool broken = false;

    // While held: the surface, its role, its one transparent pixel and the inhibitor.
    wl_surface *surface = nullptr;
    wl_proxy *layerSurface = nullptr;
    wl_buffer *buffer = nullptr;
    wl_proxy *inhibitor = nullptr;

    // Held objects go first, then the globals and the registry. The notifier is dropped before the
    // disconnect, so it never watches a closed descriptor.
    ~Connection()
    {
        unmap();
        for (wl_proxy *p : {reinterpret_cast<wl_proxy *>(compositor), reinterpret_cast<wl_proxy *>(shm), layerShell,
                            inhibitManager, reinterpret_cast<wl_proxy *>(registry)})
            if (p)
                wl_proxy_destroy(p);
        notifier.reset();
        if (display)
            wl_display_disconnect(display);
    }

    // All four globals must be present; no seat is needed for an inhibitor.
    bool usable() const { return compositor && shm && layerShell && inhibitManager; }

    void flush()
    {
        if (display)
            wl_display_flush(display);
    }

    // Reads and handles what the compositor sent; a broken connection is given up.
    void dispatch()
    {
        // This is called only when the socket is readable, so the read has data to take.
        if (wl_display_dispatch(display) < 0) {
            qCWarning(lcIdleInhibit) << "The compositor closed the connection of the idle inhibitor";
            notifier->setEnabled(false); // requests on it are dropped from now on
            broken = true;
        }
    }

    static void global(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
    {
        auto *c = static_cast<Connection *>(data);
        // The bound version is the lower of what the compositor offers and what this code uses: 4
        // for the compositor, 1 for the others.
        auto bind = [&](const wl_interface *iface, uint32_t want) {
            return static_cast<wl_proxy *>(wl_registry_bind(registry, name, iface, std::min(version, want)));
        };
        if (std::strcmp(interface, wl_compositor_interface.name) == 0 && !c->compositor)
            c->compositor = reinterpret_cast<wl_compositor *>(bind(&wl_compositor_interface, 4));
        else if (std::strcmp(interface, wl_shm_interface.name) == 0 && !c->shm)
            c->shm = reinterpret_cast<wl_shm *>(bind(&wl_shm_interface, 1));
        else if (std::strcmp(interface, layerShellInterface.name) == 0 && !c->layerShell)
            c->layerShell = bind(&layerShellInterface, 1);
        else if (std::strcmp(interface, idleInhibitManagerInterface.name) == 0 && !c->inhibitManager)
            c->inhibitManager = bind(&idleInhibitManagerInterface, 1);
    }
    static void globalRemove(void *, wl_registry *, uint32_t) {}

    // Every configure is acked before the commit. The first one, with a pixel ready and no
    // inhibitor yet, attaches and damages the 1×1 buffer. Later configures only commit.
    static void configured(void *data, wl_proxy *layerSurface, uint32_t serial, uint32_t, uint32_t)
    {
        auto *c = static_cast<Connection *>(data);
        wl_proxy_marshal_flags(layerSurface, ackConfigure, nullptr, wl_proxy_get_version(layerSurface), 0, serial);
        if (c->buffer && !c->inhibitor) {
            wl_surface_attach(c->surface, c->buffer, 0, 0);
            wl_surface_damage(c->surface, 0, 0, 1, 1);
            wl_surface_commit(c->surface);
            // Mapped: now the compositor counts the inhibitor.
            c->inhibitor = static_cast<wl_proxy *>(
                wl_proxy_marshal_flags(c->inhibitManager, createInhibitor, &idleInhibitorInterface,
                                       wl_proxy_get_version(c->inhibitManager), 0, nullptr, c->surface));
            qCInfo(lcIdleInhibit) << "Holding an idle inhibitor on the compositor";
        } else {
            wl_surface_commit(c->surface);
        }
        c->flush();
    }
    static void closed(void *data, wl_proxy *)
    {
        qCWarning(lcIdleInhibit) << "The compositor closed the idle inhibitor's surface";
        // Unmapping leaves holders_ unchanged, so nothing is mapped again until the count falls to
        // 0 and rises again.
        static_cast<Connection *>(data)->unmap();
    }

    // One transparent ARGB pixel in shared memory.
    wl_buffer *transparentPixel()
    {
        // Four bytes hold one ARGB8888 pixel. ftruncate fills them with zeros, so the alpha is 0
        // and the pixel is fully transparent.
        const int fd = memfd_create("quillmoth-pixel", MFD_CLOEXEC);
        if (fd < 0)
            return nullptr;
        wl_buffer *result = nullptr;
        if (ftruncate(fd, 4) == 0) {
            wl_shm_pool *pool = wl_shm_create_pool(shm, fd, 4);
            result = wl_shm_pool_create_buffer(pool, 0, 1, 1, 4, WL_SHM_FORMAT_ARGB8888);
            // The pool can go once the buffer exists, and the descriptor can be closed because the
            // compositor received its own copy with the pool.
            wl_shm_pool_destroy(pool);
        }
        close(fd);
        return result;
    }

    void map()
    {
        // libwayland takes the listener as an array of function pointers in event order.
        static void (*listener[])() = {reinterpret_cast<void (*)()>(&Connection::configured),
                                       reinterpret_cast<void (*)()>(&Connection::closed)};

        buffer = transparentPixel();
        // Without a pixel nothing is created; unmap copes with the null members.
        if (!buffer)
            return;
        surface = wl_compositor_create_surface(compositor);
        wl_region *nothing = wl_compositor_create_region(compositor);
        wl_surface_set_input_region(surface, nothing); // clicks pass through
        wl_region_destroy(nothing);
        // The arguments are a placeholder for the new id, the surface, a null output that leaves
        // the choice of output to the compositor, the layer and the namespace string.
        layerSurface = static_cast<wl_proxy *>(wl_proxy_marshal_flags(
            layerShell, getLayerSurface, &layerSurfaceInterface, wl_proxy_get_version(layerShell), 0, nullptr, surface,
            nullptr, uint32_t(overlayLayer), "quillmoth-keep-awake"));
        wl_proxy_add_listener(layerSurface, listener, this);
        // The literal 1 is the version given to marshal, the version every proxy here is bound at.
        wl_proxy_marshal_flags(layerSurface, setSize, nullptr, 1, 0, 1u, 1u);
        wl_proxy_marshal_flags(layerSurface, setAnchor, nullptr, 1, 0, uint32_t(anchorTopLeft));
        wl_surface_commit(surface); // asks for the first configure
        flush();
    }

    // This tears down in reverse order: the inhibitor, the role, the surface, then the buffer.
    // Each pointer is nulled as it goes, so a second unmap does nothing.
    void unmap()
    {
        destroyWith(std::exchange(inhibitor, nullptr), inhibitorDestroy);
        destroyWith(std::exchange(layerSurface, nullptr), layerSurfaceDestroy);
        if (surface)
            wl_surface_destroy(std::exchange(surface, nullptr));
        if (buffer)
            wl_buffer_destroy(std::exchange(buffer, nullptr));
        flush();
    }
};

WaylandIdleInhibitor::WaylandIdleInhibitor(const QString &display) : display_(display) {}

WaylandIdleInhibitor::~WaylandIdleInhibitor() = default;

// Only the first call connects. After that the answer is whether a connection was kept and has not
// broken; a first failure is never retried.
bool WaylandIdleInhibitor::available()
{
    if (tried_)
        return c_ && !c_->broken;
    tried_ = true;
    // Unlike wl_display_connect(nullptr), an empty name does not fall back to $WAYLAND_DISPLAY.
    if (display_.isEmpty())
        return false;
    auto c = std::make_unique<Connection>();
    c->display = wl_display_connect(display_.toLocal8Bit().constData());
    if (!c->display) {
        qCInfo(lcIdleInhibit) << "No compositor answers at" << display_;
        return false;
    }
    static const wl_registry_listener registryListener{&Connection::global, &Connection::globalRemove};
    c->registry = wl_display_get_registry(c->display);
    wl_registry_add_listener(c->registry, &registryListener, c.get());
    // The roundtrip returns after the compositor has sent every global, so usable() sees the full
    // list.
    if (wl_display_roundtrip(c->display) < 0 || !c->usable()) {
        qCInfo(lcIdleInhibit) << "The compositor offers no idle inhibitor on a layer surface";
        return false;
    }
    c->notifier = std::make_unique<QSocketNotifier>(wl_display_get_fd(c->display), QSocketNotifier::Read);
    // The notifier itself is the context object, so the lambda goes with it. The raw pointer stays
    // valid because the Connection owns the notifier.
    QObject::connect(c->notifier.get(), &QSocketNotifier::activated, c->notifier.get(),
                     [raw = c.get()] { raw->dispatch(); });
    // c_ is set only on success; on the failure paths the local unique_ptr destroys the Connection
    // and disconnects.
    c_ = std::move(c);
    return true;
}

void WaylandIdleInhibitor::hold()
{
    if (!available())
        return;
    // Only the 0→1 step maps; when unavailable, the hold is not counted at all.
    if (holders_++ == 0)
        c_->map();
}

void WaylandIdleInhibitor::release()
{
    // A release without a connection, or with no holders, is ignored, so the count never goes
    // negative.
    if (!c_ || holders_ == 0)
        return;
    if (--holders_ == 0)
        c_->unmap();
}
