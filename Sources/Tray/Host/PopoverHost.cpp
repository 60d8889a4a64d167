#include "PopoverHost.h"

#include "Tray/PopoverPlacement.h"
#include "Tray/PopoverSurface.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QScreen>

Q_LOGGING_CATEGORY(lcPopover, "com.tarnwick.quillmoth.popover", QtInfoMsg)

PopoverHost::PopoverHost(QObject *parent)
    : QObject(parent), onWayland_(QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
{
    setAnchoring(nullptr);
}

PopoverHost::~PopoverHost() = default;

void PopoverHost::setAnchoring(EdgeAnchoring *anchoring)
{
    surface_ = std::make_unique<PopoverSurface>(onWayland_, anchoring);
}

void PopoverHost::load()
{
    if (view_)
        return;
    view_ = std::make_unique<QQuickView>();
    view_->setTitle(QStringLiteral("Quillmoth"));
    view_->setResizeMode(QQuickView::SizeRootObjectToView);
    view_->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view_->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quillmoth/ControlView.qml")));
    if (view_->status() != QQuickView::Ready) {
        for (const auto &error : view_->errors())
            qCWarning(lcPopover).noquote() << error.toString();
    }
    view_->installEventFilter(this);

    resize_ = new CoalescedResize(
        [this] {
            QQuickItem *root = view_->rootObject();
            return root ? QSize(qCeil(root->implicitWidth()), qCeil(root->implicitHeight())) : QSize();
        },
        [this](QSize size) {
            if (onWayland_) {
                // A window of one fixed size is a dialog to tiling compositors: it floats.
                view_->setMinimumSize(size);
                view_->setMaximumSize(size);
            }
            view_->resize(size);
            if (asWindow_)
                return;
            if (onWayland_)
                surface_->resized(*view_);
            else
                place();
        },
        this);
    if (QQuickItem *root = view_->rootObject()) {
        connect(root, &QQuickItem::implicitWidthChanged, resize_, &CoalescedResize::schedule);
        connect(root, &QQuickItem::implicitHeightChanged, resize_, &CoalescedResize::schedule);
    }
    resize_->update();
    connect(view_.get(), &QWindow::activeChanged, this, [this] {
        // No grab on Wayland: a click elsewhere takes the focus away, which closes the popover.
        if (view_->isActive()) {
            if (!wasActive_)
                qCDebug(lcPopover) << "the popover has the focus";
            wasActive_ = true;
        } else if (onWayland_ && !asWindow_ && wasActive_ && isShown()) {
            qCInfo(lcPopover) << "closing the popover: it lost the focus";
            close(true);
        }
    });
    connect(view_.get(), &QQuickWindow::frameSwapped, this, [this] {
        if (!announceFrame_)
            return;
        announceFrame_ = false;
        if (!pendingToken_.isEmpty())
            activate(std::exchange(pendingToken_, QString()));
        qCDebug(lcPopover).nospace() << "popover shown " << sinceShow_.elapsed() << " ms after the request";
        emit shown();
    });
}

bool PopoverHost::isShown() const { return view_ && view_->isVisible(); }

void PopoverHost::showAt(const QRect &anchor, const QString &activationToken)
{
    sinceShow_.start();
    load();
    asWindow_ = false;
    anchor_ = anchor;
    if (onWayland_) {
        // Without a parent window Wayland offers no popup: a surface pinned next to the click, or
        // else a dialog, never tiled or full-screen.
        std::optional<QPoint> click;
        QScreen *screen = nullptr;
        if (anchor.isValid()) {
            click = anchor.center();
            screen = screenNear(*click);
        }
        // A window changes between pinned and floating only while hidden.
        if (view_->isVisible())
            view_->hide();
        view_->setFlags(Qt::Dialog | Qt::FramelessWindowHint);
        if (screen)
            view_->setScreen(screen);
        const auto style = surface_->prepare(*view_, click, screen ? screen->geometry() : QRect());
        qCDebug(lcPopover) << "popover" << (style == PopoverSurface::Style::anchored ? "pinned at" : "floating for")
                           << anchor;
    } else {
        if (!anchor_.isValid())
            anchor_ = QRect(QCursor::pos(), QSize(1, 1));
        // Not Qt::Popup: Qt leaves popup windows out of the accessibility tree. Bypassing the
        // window manager places it exactly; the grabs below give it the keyboard and the clicks.
        view_->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint
                        | Qt::NoDropShadowWindowHint);
        place();
    }
    announceFrame_ = true;
    wasActive_ = false;
    const bool wasOnScreen = view_->isExposed();
    view_->show();
    view_->raise();
    // The tray's activation token goes with the window's first request, which lets the compositor
    // map it focused (GNOME Shell 48), and again once the window is on screen: some compositors
    // (GNOME Shell 43) drop a request for a surface not yet mapped, and the panel would open
    // without the keyboard focus. A token already used is refused without harm.
    pendingToken_ = onWayland_ && !wasOnScreen ? activationToken : QString();
    activate(activationToken);
    if (QQuickItem *root = view_->rootObject())
        root->forceActiveFocus();
}

QScreen *PopoverHost::screenNear(const QPoint &point)
{
    QList<QRect> geometries;
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (const QScreen *screen : screens)
        geometries << screen->geometry();
    const qsizetype i = nearestScreen(geometries, point);
    return i >= 0 ? screens[i] : nullptr;
}

void PopoverHost::showAsWindow()
{
    sinceShow_.start();
    load();
    asWindow_ = true;
    if (onWayland_ && !view_->isVisible())
        surface_->prepare(*view_, std::nullopt, QRect());
    view_->setFlags(Qt::Window);
    announceFrame_ = true;
    // Asked again while open (a second launch): a minimised window comes back to the front.
    view_->setWindowStates(view_->windowStates() & ~Qt::WindowMinimized);
    view_->show();
    view_->raise();
    activate(QString());
}

void PopoverHost::activate(const QString &activationToken)
{
    // Qt's Wayland platform hands the token in this variable to the compositor's activation
    // protocol with the next activation request, and clears it.
    if (onWayland_ && !activationToken.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
    view_->requestActivate();
}

void PopoverHost::close(bool byPointer)
{
    if (!isShown())
        return;
    grab(false);
    view_->hide();
    if (!asWindow_)
        emit closed(byPointer);
}

void PopoverHost::place()
{
    QScreen *screen = QGuiApplication::screenAt(anchor_.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    view_->setPosition(popoverPosition(anchor_, view_->size(), screen->geometry(), screen->availableGeometry()));
}

void PopoverHost::grab(bool on)
{
    if (on == grabbed_ || onWayland_)
        return;
    grabbed_ = on;
    view_->setKeyboardGrabEnabled(on);
    view_->setMouseGrabEnabled(on);
}

bool PopoverHost::popupHasFocus() const
{
    // A menu open inside the panel handles its own Escape.
    for (QQuickItem *item = view_->activeFocusItem(); item; item = item->parentItem()) {
        if (QByteArray(item->metaObject()->className()).startsWith("QQuickPopupItem"))
            return true;
    }
    return false;
}

bool PopoverHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != view_.get())
        return false;
    switch (event->type()) {
    case QEvent::Expose:
        if (!asWindow_ && view_->isExposed())
            grab(true);
        break;
    case QEvent::KeyPress: {
        if (asWindow_)
            break;
        auto *key = static_cast<QKeyEvent *>(event);
        const auto mods =
            key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        const bool escape = key->key() == Qt::Key_Escape && mods == Qt::NoModifier && !popupHasFocus();
        const bool closeKey = key->key() == Qt::Key_W && mods == Qt::ControlModifier;
        if (escape || closeKey) {
            qCInfo(lcPopover) << "closing the popover for its close key";
            close();
            return true;
        }
        break;
    }
    case QEvent::MouseButtonPress: {
        if (asWindow_)
            break;
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!QRect(QPoint(0, 0), view_->size()).contains(mouse->position().toPoint())) {
            qCInfo(lcPopover) << "closing the popover for a click outside it";
            close(true);
            emit pressedOutside(mouse->globalPosition().toPoint(), mouse->button());
            return true;
        }
        break;
    }
    case QEvent::Close:
        if (asWindow_)
            emit windowClosed();
        break;
    default:
        break;
    }
    return false;
}
