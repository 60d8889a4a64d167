#pragma once

#include "Tray/EdgeAnchoring.h"

#include <QList>
#include <QObject>
#include <QRect>
#include <QSize>

#include <functional>

// Where the popover goes: against the icon, on the side away from the panel's screen edge,
// centred on the icon along that edge, kept inside the screen's available area.
//
// `anchor` is the icon's rectangle (or a 1×1 rectangle at the pointer when the tray does not
// tell where the icon is); `screen` is the whole screen, `available` the part not covered by
// panels. The popover keeps `gap` pixels away from the anchor.
QPoint popoverPosition(const QRect &anchor, const QSize &size, const QRect &screen, const QRect &available,
                       int gap = 4);

// Where a popover pinned to the screen's edges goes for a click on a tray icon at `click` (global),
// on a screen of geometry `screen`: pinned to the edges nearest the click, centred on the click
// along the panel, kept on the screen. The compositor keeps pinned surfaces clear of the strips
// panels reserve, so a click within a panel's thickness of the edge puts the popover `gap`
// pixels past the panel's strip; a click further in puts it `gap` pixels past the click. The gap
// is wider than for a placed popover: a floating panel (Plasma's) draws up to 8 pixels inside
// its strip.
EdgePlacement edgePlacement(const QPoint &click, const QSize &size, const QRect &screen, int gap = 10);

// The index of the screen holding `point`, else of the one nearest to it (a panel at a screen's
// bottom edge may report a point just past it); -1 without screens.
qsizetype nearestScreen(const QList<QRect> &screens, const QPoint &point);

// Follows a content's ideal size with at most one resize per pass of the event loop: any
// number of `schedule()` calls before the loop runs again cause one `apply`, with the size
// read at that moment. Empty or unchanged sizes are not applied.
class CoalescedResize : public QObject
{
    Q_OBJECT
public:
    CoalescedResize(std::function<QSize()> idealSize, std::function<void(QSize)> apply, QObject *parent = nullptr);

    void schedule();
    // Applies the ideal size now (when it is usable and new).
    void update();
    bool isPending() const { return pending_; }
    QSize appliedSize() const { return applied_; }

private:
    std::function<QSize()> idealSize_;
    std::function<void(QSize)> apply_;
    QSize applied_;
    bool pending_ = false;
};
