#pragma once

#include "Lock/PasswordChecking.h"
#include "Lock/ShortcutBlocker.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Clock;
class ClockTimer;
class QWindow;

// One display as the cover sees it: its name and its frame in virtual-desktop coordinates.
struct LockDisplay
{
    QString name;
    QRect frame;
    bool operator==(const LockDisplay &) const = default;
};

// What one display's cover window shows, built by the cover's content function.
class LockContentView
{
public:
    virtual ~LockContentView() = default;
    // The view's top-level window; the platform places it inside the cover before showing it.
    virtual QWindow *window() = 0;
    // Shows the view filling `frame` (coordinates of the window it was placed in).
    virtual void showAt(const QRect &frame) = 0;
};

// The platform half of the cover: puts something opaque over every display that holds all input,
// and places the content views on it.
class LockCoverPlatform : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether this session can be covered at all. When false, locking must be refused.
    virtual bool available() const = 0;
    // Covers every display and takes the keyboard and the pointer. May finish asynchronously:
    // displays() stays empty until content can be placed, then layoutChanged() fires.
    virtual bool cover() = 0;
    // Gives everything back. The content views are gone before this is called.
    virtual void uncover() = 0;
    // Whether every display is covered and the keyboard and pointer are held now. After a
    // cover() that holds nothing yet, inputHeld() or inputRefused() follows.
    virtual bool holdsInput() const { return true; }

    // The displays in their order, or nothing while no content can be placed yet.
    virtual QList<LockDisplay> displays() const = 0;
    // The display that has the keyboard when the pointer is on none, as an index of displays().
    virtual std::optional<int> mainDisplay() const = 0;
    virtual QPoint pointer() const = 0;

    // Puts `view` on `display`'s part of the cover and shows it; the key view gets the keyboard.
    virtual void place(LockContentView &view, const LockDisplay &display, bool isKey) = 0;
    // Brings the cover to the front again and gives the keyboard back to `keyView` (may be null).
    // Runs at least once a second while covered, which also tells the platform we are alive.
    virtual void reassert(LockContentView *keyView) = 0;

signals:
    // The displays changed, or the cover was replaced: the content must be built again.
    void layoutChanged();
    // Something may have covered the cover or taken the keyboard: reassert now.
    void attentionNeeded();
    // The input is held after cover(), or it could not be taken (the lock must be given up).
    void inputHeld();
    void inputRefused();
};

// The lock cover: while shown, every display is covered and all input is held, one content view
// per display sits on it (the one under the pointer takes the keyboard), the views are rebuilt
// when the displays change, and everything is re-asserted every second.
class LockCover : public QObject, public LockCovering
{
    Q_OBJECT
public:
    // Builds the content of one display; `isKey` is true for at most one display.
    using Content = std::function<std::unique_ptr<LockContentView>(const LockDisplay &display, bool isKey)>;

    static constexpr double reassertInterval = 1.0;

    LockCover(LockCoverPlatform &platform, Clock &clock, Content content, QObject *parent = nullptr);
    ~LockCover() override;

    // Whether locking can show anything in this session.
    bool canCover() const { return platform_.available(); }

    // Content is placed only once the platform holds the input; `held` says when (or that it
    // could not, after which the cover is hidden again).
    bool show(std::function<void(bool held)> held = {}) override;
    void hide() override;
    bool isShown() const { return shown_; }

    // The views now on screen, in display order, and the one that takes the keyboard.
    const std::vector<std::unique_ptr<LockContentView>> &windows() const { return windows_; }
    LockContentView *keyView() const;

    ShortcutBlocker &shortcuts() { return shortcuts_; }

    // The display that takes keyboard input: the first whose frame holds the pointer, else
    // `main`, else the first display; none when there are no displays.
    static std::optional<int> chooseKeyDisplay(const QList<LockDisplay> &displays, QPoint pointer,
                                               std::optional<int> main);

private:
    void buildWindows();
    void reassert();
    void settle(bool held);

    LockCoverPlatform &platform_;
    Clock &clock_;
    Content content_;
    ShortcutBlocker shortcuts_;
    bool shown_ = false;
    std::vector<std::unique_ptr<LockContentView>> windows_;
    std::optional<int> key_;
    QList<QMetaObject::Connection> observers_;
    std::unique_ptr<ClockTimer> watchdog_;
    std::function<void(bool)> pendingHeld_;
};
