#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QRect>

#include <memory>

class CoalescedResize;
class EdgeAnchoring;
class PopoverSurface;
class QQuickView;
class QScreen;

// The frameless Qt Quick window that shows the control panel against the tray icon. It grabs
// pointer and keyboard while shown, so that a click anywhere else, Escape or Ctrl+W closes it
// on every desktop, and follows the panel's size with one resize per event-loop pass.
//
// On Wayland a client can neither place a window nor grab the pointer. Where the compositor pins
// surfaces to screen edges and the tray said where the click was, the popover is pinned next to
// the click; otherwise it is a small dialog of the panel's fixed size (tiling compositors float
// such windows), placed by the compositor. Either way it closes when it loses the focus.
//
// Without a tray the same panel is an ordinary window instead.
class PopoverHost : public QObject
{
    Q_OBJECT
public:
    explicit PopoverHost(QObject *parent = nullptr);
    ~PopoverHost() override;

    // How popovers are pinned next to the tray on Wayland (null: never); set before showing.
    void setAnchoring(EdgeAnchoring *anchoring);

    // Creates the window and the panel (once). Cheap to call again.
    void load();
    bool isLoaded() const { return view_ != nullptr; }
    bool isShown() const;
    // Shown as an ordinary window (no tray) rather than as a popover at the icon.
    bool isWindow() const { return asWindow_; }
    // Shows the popover against `anchor` (global): the icon, or a 1×1 rectangle at the click
    // point; an empty one when where the icon is is unknown (a shortcut, the command line).
    // `activationToken`: the token the tray handed over with the click, which lets the window
    // take the focus on Wayland.
    void showAt(const QRect &anchor, const QString &activationToken = {});
    // Shows the panel as a normal window, or brings it to the front: for desktops without a tray.
    void showAsWindow();
    // `byPointer`: a mouse press outside the panel closed it.
    void close(bool byPointer = false);
    QQuickView *view() const { return view_.get(); }
    // The screen holding `point` (global), else the nearest one; null without screens.
    static QScreen *screenNear(const QPoint &point);

signals:
    // The popover was shown (its first frame is drawn) or closed.
    void shown();
    void closed(bool byPointer);
    // A press outside the panel closed it: where (global) and with which button, so that a
    // press on the tray icon, which the grab kept from it, can still do its work.
    void pressedOutside(const QPoint &globalPosition, Qt::MouseButton button);
    // The normal window was closed by the user.
    void windowClosed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    void activate(const QString &activationToken);
    void grab(bool on);
    bool popupHasFocus() const;

    std::unique_ptr<QQuickView> view_;
    std::unique_ptr<PopoverSurface> surface_;
    CoalescedResize *resize_ = nullptr;
    QRect anchor_;
    bool asWindow_ = false;
    bool grabbed_ = false;
    bool announceFrame_ = false;
    bool onWayland_ = false;
    bool wasActive_ = false;
    // The activation token to apply with the first frame (Wayland).
    QString pendingToken_;
    QElapsedTimer sinceShow_;
};
