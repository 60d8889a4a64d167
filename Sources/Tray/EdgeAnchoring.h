#pragma once

#include <QMargins>
#include <Qt>

class QWindow;

// Where a surface pinned to a screen's edges sits: the edges it clings to (one of top/bottom and
// one of left/right) and its distance from each of them. Margins on the other edges are 0.
struct EdgePlacement
{
    Qt::Edges edges;
    QMargins margins;
    bool operator==(const EdgePlacement &) const = default;
};

// Windows that the compositor pins to the edges of one screen, above ordinary windows, instead
// of placing them itself: how a Wayland client puts a popover next to its tray icon.
//
// Queries and configuration only; nothing here waits. The window's screen is set by the caller
// before `anchor`.
class EdgeAnchoring
{
public:
    EdgeAnchoring() = default;
    EdgeAnchoring(const EdgeAnchoring &) = delete;
    EdgeAnchoring &operator=(const EdgeAnchoring &) = delete;
    virtual ~EdgeAnchoring() = default;

    // The compositor offers such surfaces and this program can make them.
    virtual bool available() const = 0;
    // Makes `window` a pinned surface at `placement` from its next showing on, or moves it there
    // when it is one already (also while shown). Called while the window is hidden the first time.
    virtual void anchor(QWindow &window, const EdgePlacement &placement) = 0;
    // Makes a pinned `window` (hidden) an ordinary window again from its next showing on.
    virtual void release(QWindow &window) = 0;
};
