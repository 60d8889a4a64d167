#include "X11LockGuardCover.h"

#include "Engine/LogOnce.h"
#include "Platform/Linux/LockGuard/LockGuardProtocol.h"

#include <QAccessibleObject>
#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <fcntl.h>

Q_LOGGING_CATEGORY(lcGuard, "com.tarnwick.quillmoth.lock")

namespace {
const LogOnce logOnce(lcGuard);
} // namespace

X11LockGuardCover::X11LockGuardCover(QString guardPath, QString programPath, int guardSocket, QObject *parent)
    : LockCoverPlatform(parent), guardPath_(std::move(guardPath)), programPath_(std::move(programPath)),
      link_(guardSocket)
{
    // A guard already covering the screen (we were restarted by it) says what it holds as soon
    // as the event loop runs.
    connect(&link_, &LockGuardLink::lineReceived, this, &X11LockGuardCover::guardSaid);
    connect(&link_, &LockGuardLink::guardGone, this, &X11LockGuardCover::guardGone);
    if (programPath_.isEmpty())
        programPath_ = QCoreApplication::applicationFilePath();
    grabDeadline_ = new QTimer(this);
    grabDeadline_->setSingleShot(true);
    grabDeadline_->setInterval(grabTimeoutMs);
    connect(grabDeadline_, &QTimer::timeout, this, [this] {
        giveUp(QStringLiteral("Locking refused: another application holds the keyboard or the pointer"));
    });
    // Another of our windows taking the focus while locked (the panel opening as a window, a
    // dialog) would receive the typed password: take the focus back at once.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *focus) {
        if (covering_ && keyWindow_ && focus != keyWindow_)
            emit attentionNeeded();
    });
}

X11LockGuardCover::~X11LockGuardCover()
{
    // Leaving without unlock: the guard keeps the screen covered and starts us again.
    link_.disconnectFromGuard();
    releaseStopgap();
    delete coverWindow_;
    dropRetiredCovers();
}

bool X11LockGuardCover::available() const { return platformCanCover(); }

bool X11LockGuardCover::platformCanCover() { return QGuiApplication::platformName() == u"xcb"; }

bool X11LockGuardCover::cover()
{
    if (!available()) {
        logOnce.warn(QStringLiteral("no-x11"), QStringLiteral("Locking refused: no X11 display to cover"));
        return false;
    }
    if (covering_)
        return true;
    if (!link_.connected()) {
        if (!startGuard())
            return false;
        // A fresh lock is done only once the guard holds both grabs.
        awaitingGrab_ = true;
        grabDeadline_->start();
    }
    covering_ = true;
    // Screens that come, go or move: the content is laid out again on the same cover.
    const auto changed = [this] {
        if (covering_)
            emit layoutChanged();
    };
    const auto watchScreen = [this, changed](QScreen *screen) {
        screenWatch_ << connect(screen, &QScreen::geometryChanged, this, changed);
    };
    screenWatch_ << connect(qGuiApp, &QGuiApplication::screenAdded, this, [=](QScreen *screen) {
        watchScreen(screen);
        changed();
    });
    screenWatch_ << connect(qGuiApp, &QGuiApplication::screenRemoved, this, changed);
    screenWatch_ << connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, changed);
    for (QScreen *screen : QGuiApplication::screens())
        watchScreen(screen);
    return true;
}

bool X11LockGuardCover::startGuard()
{
    held_ = false;
    if (!QFileInfo(guardPath_).isExecutable()) {
        logOnce.warn(QStringLiteral("guard-missing"),
                     QStringLiteral("Locking refused: the lock guard %1 is missing or not executable").arg(guardPath_));
        return false;
    }
    if (!link_.start(guardPath_, programPath_))
        return false;
    guardWorked_ = false;
    return true;
}

void X11LockGuardCover::guardSaid(const QByteArray &line)
{
    if (line.startsWith("cover ")) {
        guardWorked_ = true;
        setCoverWindow(line.mid(6).toUInt());
        // The new guard's cover is mapped above ours; it takes the grabs as soon as we let go.
        releaseStopgap();
    } else if (line == "grabbed" && !held_) {
        held_ = true;
        awaitingGrab_ = false;
        grabDeadline_->stop();
        if (covering_) {
            emit inputHeld();
            emit layoutChanged();
        }
    }
}

void X11LockGuardCover::guardGone()
{
    // The guard died: the X server has released its grabs and destroyed the cover with our
    // views in it. While still locked, put up a new guard (once it worked; a guard that never
    // came up is not retried in a loop).
    if (coverWindow_) {
        retired_ << coverWindow_;
        coverWindow_ = nullptr;
    }
    if (!covering_)
        return;
    if (awaitingGrab_) {
        giveUp(QStringLiteral("Locking refused: the lock guard could not cover the screen"));
    } else if (guardWorked_) {
        qCWarning(lcGuard) << "The lock guard went away; starting it again";
        holdUntilGuardIsBack();
        if (!startGuard())
            logOnce.warn(QStringLiteral("guard-restart"),
                         QStringLiteral("The lock guard could not be started again; the screen stays covered by "
                                        "this program"));
    } else {
        logOnce.warn(QStringLiteral("guard-failed"), QStringLiteral("The lock guard could not cover the screen"));
    }
}

void X11LockGuardCover::holdUntilGuardIsBack()
{
    // The X server released the dead guard's grabs and destroyed its cover: cover the screen and
    // take the input back from here at once, so the gap is one round of our event loop rather
    // than the start of a new process. On a connection of its own, because Qt lets go of the
    // grabs on its connection whenever it closes one of its windows, as it is doing right now with
    // the views the old cover took along.
    if (stopgap_)
        return;
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    fcntl(xcb_get_file_descriptor(c), F_SETFD, FD_CLOEXEC);
    stopgap_ = c;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = {LockGuard::backdropRgb, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, screen->width_in_pixels,
                      screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, window);
    takeStopgapGrabs();
}

void X11LockGuardCover::takeStopgapGrabs()
{
    if (!stopgap_)
        return;
    xcb_connection_t *c = stopgap_;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // Another client may be polling for exactly this moment, holding the keyboard for a round trip
    // at a time: a burst of tries gets in between its own.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const auto kc = xcb_grab_keyboard(c, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        const auto pc = xcb_grab_pointer(c, 0, root, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE,
                                         XCB_CURRENT_TIME);
        xcb_grab_keyboard_reply_t *k = xcb_grab_keyboard_reply(c, kc, nullptr);
        xcb_grab_pointer_reply_t *p = xcb_grab_pointer_reply(c, pc, nullptr);
        const bool held = k && k->status == XCB_GRAB_STATUS_SUCCESS && p && p->status == XCB_GRAB_STATUS_SUCCESS;
        free(k);
        free(p);
        if (held)
            return;
    }
    // Held elsewhere for longer: again in a moment, until we hold both or the new guard's cover
    // is up.
    QTimer::singleShot(2, this, [this] { takeStopgapGrabs(); });
}

void X11LockGuardCover::releaseStopgap()
{
    // Closing the connection takes its window and grabs with it.
    if (stopgap_)
        xcb_disconnect(stopgap_);
    stopgap_ = nullptr;
}

void X11LockGuardCover::giveUp(const QString &why)
{
    if (!covering_ || !awaitingGrab_)
        return;
    awaitingGrab_ = false;
    grabDeadline_->stop();
    logOnce.warn(why, why);
    // The lock owner hides the cover in answer, which tells the guard to let go.
    emit inputRefused();
}

namespace {
const char coverProperty[] = "quillmothLockCover";

// The application as assistive technology sees it, with the lock views among its windows. Qt
// lists only top-level windows under the application; the views are children of the guard's
// (foreign) cover window, so without this they could not be reached at all.
class ApplicationWithLockViews : public QAccessibleApplication
{
public:
    int childCount() const override { return QAccessibleApplication::childCount() + int(views().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const int own = QAccessibleApplication::childCount();
        if (index < own)
            return QAccessibleApplication::child(index);
        const QList<QWindow *> list = views();
        return index - own < list.size() ? list[index - own]->accessibleRoot() : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const int own = QAccessibleApplication::indexOfChild(child);
        if (own >= 0)
            return own;
        const QList<QWindow *> list = views();
        for (int i = 0; i < list.size(); ++i)
            if (list[i]->accessibleRoot() == child)
                return QAccessibleApplication::childCount() + i;
        return -1;
    }

private:
    // The visible windows placed in a cover, in the order they were made.
    static QList<QWindow *> views()
    {
        QList<QWindow *> list;
        for (QWindow *w : QGuiApplication::allWindows())
            if (w->parent() && w->parent()->property(coverProperty).toBool() && w->isVisible() && w->accessibleRoot())
                list << w;
        return list;
    }
};

QAccessibleInterface *applicationFactory(const QString &, QObject *object)
{
    return object && object == QCoreApplication::instance() ? new ApplicationWithLockViews : nullptr;
}
} // namespace

void X11LockGuardCover::installAccessibility() { QAccessible::installFactory(applicationFactory); }

void X11LockGuardCover::setCoverWindow(quint32 id)
{
    if (coverWindow_)
        retired_ << coverWindow_;
    coverWindow_ = QWindow::fromWinId(WId(id));
    coverWindow_->setProperty(coverProperty, true);
    dropRetiredCovers();
    if (covering_)
        emit layoutChanged();
}

void X11LockGuardCover::dropRetiredCovers()
{
    // A foreign cover is deleted only once no view sits in it any more: deleting it would take
    // the views' windows with it.
    for (qsizetype i = retired_.size() - 1; i >= 0; --i) {
        QWindow *w = retired_[i];
        if (!w) {
            retired_.removeAt(i);
            continue;
        }
        bool holdsViews = false;
        for (QObject *child : w->children())
            holdsViews = holdsViews || qobject_cast<QWindow *>(child);
        if (!holdsViews) {
            retired_.removeAt(i);
            delete w;
        }
    }
}

void X11LockGuardCover::uncover()
{
    if (!covering_)
        return;
    covering_ = false;
    awaitingGrab_ = false;
    grabDeadline_->stop();
    keyWindow_ = nullptr;
    for (const QMetaObject::Connection &c : std::as_const(screenWatch_))
        disconnect(c);
    screenWatch_.clear();
    link_.send("unlock");
    releaseStopgap();
    link_.disconnectFromGuard();
    if (coverWindow_) {
        retired_ << coverWindow_;
        coverWindow_ = nullptr;
    }
    dropRetiredCovers();
}

QList<LockDisplay> X11LockGuardCover::displays() const
{
    if (!coverWindow_ || !covering_ || !held_)
        return {};
    QList<LockDisplay> list;
    for (QScreen *screen : QGuiApplication::screens())
        list << LockDisplay{screen->name(), screen->geometry()};
    return list;
}

std::optional<int> X11LockGuardCover::mainDisplay() const
{
    const int index = int(QGuiApplication::screens().indexOf(QGuiApplication::primaryScreen()));
    return index >= 0 ? std::optional<int>(index) : std::nullopt;
}

QPoint X11LockGuardCover::pointer() const { return QCursor::pos(); }

void X11LockGuardCover::place(LockContentView &view, const LockDisplay &display, bool isKey)
{
    QWindow *window = view.window();
    if (!window || !coverWindow_)
        return;
    // The cover spans the root window from its origin, so display frames are cover coordinates.
    window->setParent(coverWindow_);
    view.showAt(display.frame);
    if (!isKey)
        return;
    // Displays can overlap (a mirrored pair reported as two): the prompt stays on top.
    window->raise();
    keyWindow_ = window;
    focusRetries_ = 0;
    focusKeyView();
    const qreal ratio = window->devicePixelRatio();
    link_.send(QByteArrayLiteral("key ") + QByteArray::number(quint64(window->winId())) + ' '
               + QByteArray::number(qRound(display.frame.x() * ratio)) + ' '
               + QByteArray::number(qRound(display.frame.y() * ratio)));
}

void X11LockGuardCover::reassert(LockContentView *keyView)
{
    dropRetiredCovers();
    link_.send("alive");
    keyWindow_ = keyView ? keyView->window() : nullptr;
    focusKeyView();
}

void X11LockGuardCover::focusKeyView()
{
    if (!keyWindow_ || QGuiApplication::focusWindow() == keyWindow_)
        return;
    // Qt activates a window embedded in a foreign one (the guard's cover) by itself, without
    // asking the X server; the X focus is moved too, as of now, so that a window manager that
    // just focused another of our windows does not hold on to it.
    keyWindow_->requestActivate();
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t *c = x11->connection();
    const xcb_void_cookie_t cookie =
        xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_PARENT, xcb_window_t(keyWindow_->winId()), XCB_CURRENT_TIME);
    if (xcb_generic_error_t *error = xcb_request_check(c, cookie)) {
        // Not viewable yet (the view was just placed and the server has not mapped it): again
        // in a moment. The once-a-second reassert takes over after a second.
        free(error);
        if (++focusRetries_ < 50)
            QTimer::singleShot(20, this, [this] { focusKeyView(); });
        return;
    }
    focusRetries_ = 0;
}
