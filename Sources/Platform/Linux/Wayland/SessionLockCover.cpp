#include "SessionLockCover.h"

#include "Engine/LogOnce.h"
#include "Platform/Linux/LockGuard/LockGuardProtocol.h"
#include "qwayland-ext-session-lock-v1.h"
#include "qwayland-idle-inhibit-unstable-v1.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QQuickWindow>
#include <QScreen>
#include <QWindow>
#include <QtMath>
#include <QtWaylandClient/QWaylandClientExtensionTemplate>
#include <QtWaylandClient/private/qwaylanddisplay_p.h>
#include <QtWaylandClient/private/qwaylandintegration_p.h>
#include <QtWaylandClient/private/qwaylandscreen_p.h>
#include <QtWaylandClient/private/qwaylandshellintegration_p.h>
#include <QtWaylandClient/private/qwaylandshellsurface_p.h>
#include <QtWaylandClient/private/qwaylandshmbackingstore_p.h>
#include <QtWaylandClient/private/qwaylandwindow_p.h>

#include <wayland-client-core.h>

Q_LOGGING_CATEGORY(lcSessionLock, "com.tarnwick.quillmoth.sessionlock", QtInfoMsg)

using QtWaylandClient::QWaylandDisplay;
using QtWaylandClient::QWaylandShellSurface;
using QtWaylandClient::QWaylandWindow;

namespace {
const LogOnce logOnce(lcSessionLock);

// A guard that dies during one lock is started again this many times at most.
constexpr int guardRestartsPerLock = 3;

QWaylandDisplay *waylandDisplay()
{
    auto *integration = QtWaylandClient::QWaylandIntegration::instance();
    return integration ? integration->display() : nullptr;
}

// Sends what is queued now: Qt flushes only when its event loop comes round, which for the
// first frames of a new window is tens of milliseconds later.
void flush()
{
    if (QWaylandDisplay *display = waylandDisplay())
        wl_display_flush(display->wl_display());
}

constexpr QStringView lockManagerName = u"ext_session_lock_manager_v1";

class LockManager : public QWaylandClientExtensionTemplate<LockManager>, public QtWayland::ext_session_lock_manager_v1
{
public:
    LockManager() : QWaylandClientExtensionTemplate(1) { initialize(); }
};

class IdleInhibitManager : public QWaylandClientExtensionTemplate<IdleInhibitManager>,
                           public QtWayland::zwp_idle_inhibit_manager_v1
{
public:
    IdleInhibitManager() : QWaylandClientExtensionTemplate(1) { initialize(); }
};

// The session lock: `locked` and `finished` are handed to the cover from the event loop, never
// from inside a roundtrip (one runs while Qt is setting a window up).
class SessionLock : public QtWayland::ext_session_lock_v1
{
public:
    SessionLock(::ext_session_lock_v1 *lock, SessionLockCover &cover, std::function<void()> locked,
                std::function<void()> finished)
        : QtWayland::ext_session_lock_v1(lock), cover_(&cover), locked_(std::move(locked)),
          finished_(std::move(finished))
    {}

protected:
    void ext_session_lock_v1_locked() override { QMetaObject::invokeMethod(cover_, locked_, Qt::QueuedConnection); }
    void ext_session_lock_v1_finished() override { QMetaObject::invokeMethod(cover_, finished_, Qt::QueuedConnection); }

private:
    QPointer<SessionLockCover> cover_;
    std::function<void()> locked_;
    std::function<void()> finished_;
};
} // namespace

class LockSurface;

class SessionLockCover::Private : public QtWaylandClient::QWaylandShellIntegration
{
public:
    // A guard that restarted this program while locked is on `guardSocket`; it hands the count of
    // wrong passwords over as soon as the event loop runs.
    Private(SessionLockCover &cover, int guardSocket, QString guardPath)
        : q(cover), guard(guardSocket), guardPath(std::move(guardPath))
    {}

    bool initialize(QWaylandDisplay *) override { return true; }
    QWaylandShellSurface *createShellSurface(QWaylandWindow *window) override;

    void onLocked();
    void onFinished();
    void onFramed(QWindow *window);
    void checkHeld();
    void showPending();
    void endLock();
    void startGuard();
    void guardGone();

    struct Placed
    {
        QPointer<QWindow> window;
        QString screen;
        bool framed = false;
    };
    struct Pending
    {
        QPointer<QWindow> window;
        LockContentView *view;
        QRect frame;
    };

    SessionLockCover &q;
    LockGuardLink guard;
    QString guardPath;
    int guardRestarts = 0;
    std::unique_ptr<LockManager> manager;
    std::unique_ptr<IdleInhibitManager> idleManager;
    std::unique_ptr<SessionLock> lock;
    bool covering = false;
    bool locked = false;
    bool held = false;
    bool idleInhibited = false;
    // The display whose view shows the prompt: the compositor gives the keyboard to the lock
    // surface mapped first, so that one is shown first; if the focus still lands elsewhere, the
    // prompt moves there.
    QString keyScreen;
    QList<Placed> placed;
    QList<Pending> pending;
    QList<LockSurface *> surfaces;
    QList<QMetaObject::Connection> watches;
};

// One view's lock surface: the role Qt gives the view's wl_surface instead of a toplevel.
class LockSurface : public QWaylandShellSurface, public QtWayland::ext_session_lock_surface_v1
{
public:
    LockSurface(SessionLockCover::Private &cover, QWaylandWindow *window, ::ext_session_lock_surface_v1 *surface)
        : QWaylandShellSurface(window), QtWayland::ext_session_lock_surface_v1(surface), cover_(cover)
    {
        cover_.surfaces.append(this);
        setIdleInhibited(cover_.idleInhibited);
    }

    ~LockSurface() override
    {
        cover_.surfaces.removeOne(this);
        setIdleInhibited(false);
        // Qt deletes the role before the wl_surface it belongs to.
        if (isInitialized())
            destroy();
    }

    bool configured() const { return configured_; }
    bool isExposed() const override { return configured_; }

    // A lock surface must never be committed without a buffer, and Qt commits the wl_surface
    // right after making the role, before the view has drawn: this frame in the backdrop colour
    // goes with that commit.
    void attachPlaceholder()
    {
        const int scale = qMax(1, qCeil(window()->scale()));
        placeholder_ = std::make_unique<QtWaylandClient::QWaylandShmBuffer>(window()->display(), size_ * scale,
                                                                            QImage::Format_ARGB32_Premultiplied);
        placeholder_->image()->fill(Qt::black);
        ::wl_surface *surface = window()->wlSurface();
        wl_surface_attach(surface, placeholder_->buffer(), 0, 0);
        wl_surface_damage_buffer(surface, 0, 0, size_.width() * scale, size_.height() * scale);
    }

    void setIdleInhibited(bool inhibited)
    {
        if (!inhibited && inhibitor_) {
            inhibitor_->destroy();
            inhibitor_.reset();
        } else if (inhibited && !inhibitor_ && cover_.idleManager && cover_.idleManager->isActive()) {
            inhibitor_ = std::make_unique<QtWayland::zwp_idle_inhibitor_v1>(
                cover_.idleManager->create_inhibitor(window()->wlSurface()));
        }
    }

protected:
    void ext_session_lock_surface_v1_configure(uint32_t serial, uint32_t width, uint32_t height) override
    {
        ack_configure(serial);
        size_ = QSize(int(width), int(height));
        // At once: a commit at the old size after this would be a protocol error.
        resizeFromApplyConfigure(size_);
        configured_ = true;
        if (window()->window()->isVisible()) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 9, 0)
            window()->updateExposure();
#else
            window()->sendRecursiveExposeEvent();
#endif
        }
    }

private:
    SessionLockCover::Private &cover_;
    bool configured_ = false;
    QSize size_;
    std::unique_ptr<QtWaylandClient::QWaylandShmBuffer> placeholder_;
    std::unique_ptr<QtWayland::zwp_idle_inhibitor_v1> inhibitor_;
};

QWaylandShellSurface *SessionLockCover::Private::createShellSurface(QWaylandWindow *window)
{
    if (!lock || !lock->isInitialized()) {
        qCWarning(lcSessionLock) << "A lock view was shown with no session lock; it stays unmapped";
        return nullptr;
    }
    QtWaylandClient::QWaylandScreen *screen = window->waylandScreen();
    ::wl_output *output = screen ? screen->output() : nullptr;
    if (!output) {
        qCWarning(lcSessionLock) << "A lock view has no output; it stays unmapped";
        return nullptr;
    }
    auto surface = std::make_unique<LockSurface>(*this, window, lock->get_lock_surface(window->wlSurface(), output));
    flush();
    // The surface may be committed only after its first configure was acknowledged, and Qt
    // commits as soon as this returns: wait for the configure here.
    for (int i = 0; i < 20 && !surface->configured() && lock; ++i)
        window->display()->forceRoundTrip();
    if (!surface->configured()) {
        qCWarning(lcSessionLock) << "The compositor did not configure a lock surface; that view stays unmapped";
        return nullptr;
    }
    surface->attachPlaceholder();
    return surface.release();
}

void SessionLockCover::Private::onLocked()
{
    if (!lock)
        return;
    locked = true;
    qCInfo(lcSessionLock) << "The compositor locked the session";
    checkHeld();
}

void SessionLockCover::Private::onFinished()
{
    if (!lock)
        return;
    // Another locker holds the session, or the compositor ended our lock: either way nothing we
    // show is a lock any more.
    qCWarning(lcSessionLock) << (locked ? "The compositor ended the session lock"
                                        : "The compositor refused the session lock (is another locker running?)");
    emit q.inputRefused();
}

void SessionLockCover::Private::onFramed(QWindow *window)
{
    for (Placed &entry : placed)
        if (entry.window == window)
            entry.framed = true;
    checkHeld();
}

void SessionLockCover::Private::checkHeld()
{
    if (!covering || !locked || held)
        return;
    bool any = false;
    for (const Placed &entry : std::as_const(placed)) {
        if (!entry.window)
            continue;
        if (!entry.framed)
            return;
        any = true;
    }
    // Covered: the compositor locked and our own frame is on every output (some compositors
    // blank the outputs only a while after `locked`).
    if (!any)
        return;
    held = true;
    qCInfo(lcSessionLock) << "Every output shows the lock view";
    // The guard's restarts back off while a restarted copy keeps dying; one that came up
    // resets that.
    guard.send("shown");
    emit q.inputHeld();
}

void SessionLockCover::Private::showPending()
{
    for (const Pending &entry : std::exchange(pending, {})) {
        if (!entry.window)
            continue;
        // One lock surface per output: a view built again replaces the one before it (the
        // output stays blank, and locked, in between).
        QString screen;
        for (const Placed &placement : std::as_const(placed))
            if (placement.window == entry.window)
                screen = placement.screen;
        for (const Placed &placement : std::as_const(placed))
            if (placement.window && placement.window != entry.window && placement.screen == screen)
                placement.window->hide();
        entry.view->showAt(entry.frame);
        flush();
    }
}

void SessionLockCover::Private::endLock()
{
    if (!lock)
        return;
    // Each request is a protocol error in the other state.
    if (locked)
        lock->unlock_and_destroy();
    else
        lock->destroy();
    lock.reset();
    locked = false;
    if (QWaylandDisplay *display = waylandDisplay())
        display->forceRoundTrip();
}

void SessionLockCover::Private::startGuard()
{
    if (!QFileInfo(guardPath).isExecutable()) {
        logOnce.warn(QStringLiteral("guard-missing"),
                     QStringLiteral("The lock guard %1 is missing: if this program stops while locked, the session "
                                    "stays locked and nothing starts it again")
                         .arg(guardPath));
        return;
    }
    if (!guard.start(guardPath, QCoreApplication::applicationFilePath(), {QLatin1String(LockGuard::superviseOption)}))
        logOnce.warn(QStringLiteral("guard-start"),
                     QStringLiteral("The lock guard could not be started: if this program stops while locked, the "
                                    "session stays locked and nothing starts it again"));
}

void SessionLockCover::Private::guardGone()
{
    // The compositor still holds the lock; only the restart after a crash went with the guard.
    if (!covering)
        return;
    if (guardRestarts >= guardRestartsPerLock) {
        logOnce.warn(QStringLiteral("guard-gone"), QStringLiteral("The lock guard keeps going away; not starting it "
                                                                  "again during this lock"));
        return;
    }
    ++guardRestarts;
    qCWarning(lcSessionLock) << "The lock guard went away; starting it again";
    startGuard();
}

SessionLockCover::SessionLockCover(int guardSocket, QString guardPath, QObject *parent)
    : LockCoverPlatform(parent), d_(std::make_unique<Private>(*this, guardSocket, std::move(guardPath)))
{
    connect(&d_->guard, &LockGuardLink::guardGone, this, [d = d_.get()] { d->guardGone(); });
    if (!supported())
        return;
    d_->manager = std::make_unique<LockManager>();
    d_->idleManager = std::make_unique<IdleInhibitManager>();
}

SessionLockCover::~SessionLockCover()
{
    // Quitting while locked leaves the session locked: the compositor keeps it so.
    for (const QMetaObject::Connection &c : std::as_const(d_->watches))
        disconnect(c);
}

bool SessionLockCover::supported()
{
    if (QGuiApplication::platformName() != QLatin1String("wayland"))
        return false;
    QWaylandDisplay *display = waylandDisplay();
    return display && display->hasRegistryGlobal(lockManagerName);
}

void SessionLockCover::setIdleInhibited(bool inhibited)
{
    if (d_->idleInhibited == inhibited)
        return;
    d_->idleInhibited = inhibited;
    for (LockSurface *surface : std::as_const(d_->surfaces))
        surface->setIdleInhibited(inhibited);
    flush();
}

bool SessionLockCover::available() const { return d_->manager && d_->manager->isActive(); }

bool SessionLockCover::cover()
{
    if (d_->covering)
        return true;
    if (!available())
        return false;
    d_->lock = std::make_unique<SessionLock>(
        d_->manager->lock(), *this, [d = d_.get()] { d->onLocked(); }, [d = d_.get()] { d->onFinished(); });
    flush();
    qCInfo(lcSessionLock) << "Asked the compositor to lock the session";
    d_->covering = true;
    d_->locked = false;
    d_->held = false;
    d_->keyScreen.clear();
    // The guard that restarted this program already supervises this lock.
    d_->guardRestarts = 0;
    if (!d_->guard.connected())
        d_->startGuard();
    // A new or removed output gets its view or loses it: the content is built again.
    auto rebuild = [this] { QMetaObject::invokeMethod(this, &LockCoverPlatform::layoutChanged, Qt::QueuedConnection); };
    d_->watches << connect(qApp, &QGuiApplication::screenAdded, this, rebuild)
                << connect(qApp, &QGuiApplication::screenRemoved, this, rebuild)
                << connect(qApp, &QGuiApplication::focusWindowChanged, this, [this, rebuild](QWindow *focus) {
                       for (const Private::Placed &entry : std::as_const(d_->placed)) {
                           if (!focus || entry.window != focus || entry.screen == d_->keyScreen)
                               continue;
                           // The compositor gave the keyboard to another output's view: the
                           // prompt moves there.
                           d_->keyScreen = entry.screen;
                           rebuild();
                       }
                   });
    return true;
}

void SessionLockCover::uncover()
{
    for (const QMetaObject::Connection &c : std::as_const(d_->watches))
        disconnect(c);
    d_->watches.clear();
    d_->covering = false;
    d_->held = false;
    d_->placed.clear();
    d_->pending.clear();
    d_->endLock();
    // Only now: the guard restarting a program that died before this point locks again.
    d_->guard.send("unlock");
    d_->guard.disconnectFromGuard();
    qCInfo(lcSessionLock) << "The session is unlocked";
}

bool SessionLockCover::holdsInput() const { return d_->held; }

QList<LockDisplay> SessionLockCover::displays() const
{
    QList<LockDisplay> result;
    if (!d_->covering)
        return result;
    for (QScreen *screen : QGuiApplication::screens())
        result.append({screen->name(), screen->geometry()});
    return result;
}

std::optional<int> SessionLockCover::mainDisplay() const
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (int i = 0; i < screens.size(); ++i)
        if (screens[i]->name() == d_->keyScreen)
            return i;
    const int primary = int(screens.indexOf(QGuiApplication::primaryScreen()));
    return primary >= 0 ? std::optional<int>(primary) : std::nullopt;
}

// The keyboard goes where the compositor sends it, not where the pointer is: no display is
// chosen by the pointer.
QPoint SessionLockCover::pointer() const { return {std::numeric_limits<int>::min(), std::numeric_limits<int>::min()}; }

void SessionLockCover::place(LockContentView &view, const LockDisplay &display, bool isKey)
{
    QWindow *window = view.window();
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (QScreen *screen : screens)
        if (screen->name() == display.name)
            window->setScreen(screen);
    window->create();
    auto *waylandWindow = dynamic_cast<QWaylandWindow *>(window->handle());
    if (!waylandWindow) {
        qCWarning(lcSessionLock) << "A lock view is not a Wayland window; it is not shown";
        return;
    }
    waylandWindow->setShellIntegration(d_.get());
    d_->placed.removeIf([](const Private::Placed &entry) { return !entry.window; });
    d_->placed.append({window, display.name, false});
    if (auto *quick = qobject_cast<QQuickWindow *>(window)) {
        // Connected directly: the frame is flushed to the compositor at once, and the cover hears
        // of it from the event loop.
        auto seen = std::make_shared<QMetaObject::Connection>();
        *seen = connect(
            quick, &QQuickWindow::frameSwapped, this,
            [this, seen, target = QPointer<QWindow>(window)] {
                flush();
                disconnect(*seen);
                QMetaObject::invokeMethod(
                    this, [this, target] { d_->onFramed(target); }, Qt::QueuedConnection);
            },
            Qt::DirectConnection);
    } else {
        d_->placed.last().framed = true;
    }
    d_->pending.append({window, &view, display.frame});
    if (isKey) {
        d_->keyScreen = display.name;
        // The key view first: the compositor gives the keyboard to the first lock surface mapped.
        std::swap(d_->pending.first(), d_->pending.last());
        d_->showPending();
    } else {
        QMetaObject::invokeMethod(
            this, [d = d_.get()] { d->showPending(); }, Qt::QueuedConnection);
    }
}

void SessionLockCover::reassert(LockContentView *)
{
    // The compositor keeps the lock surfaces in front and the input on them; the guard hears
    // that we are alive.
    d_->guard.send("alive");
}

LockGuardLink &SessionLockCover::guardLink() { return d_->guard; }
