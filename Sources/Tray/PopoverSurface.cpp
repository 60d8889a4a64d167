/*
 * Chooses, each time the popover opens, whether it is placed, pinned or floating. When pinning, it
 * keeps the click and screen so that resized() can work out the edge placement again from the
 * window's new size. resized() does nothing until prepare has chosen the anchored style.
 */
#include "PopoverSurface.h"

#include "Tray/PopoverPlacement.h"

#include <QWindow>

PopoverSurface::PopoverSurface(bool onWayland, EdgeAnchoring *anchoring) : onWayland_(onWayland), anchoring_(anchoring)
{}

PopoverSurface::Style PopoverSurface::prepare(QWindow &window, std::optional<QPoint> click, const QRect &screen)
{
    const bool pin = onWayland_ && click && screen.isValid() && anchoring_ && anchoring_->available();
    if (!pin) {
        // A pin left from an earlier opening is dropped, so the window can be placed or float this
        // time.
        if (anchored_) {
            anchoring_->release(window);
            anchored_ = false;
        }
        style_ = onWayland_ ? Style::floating : Style::placed;
        return style_;
    }
    click_ = *click;
    screen_ = screen;
    style_ = Style::anchored;
    anchored_ = true;
    anchoring_->anchor(window, edgePlacement(click_, window.size(), screen_));
    return style_;
}

void PopoverSurface::resized(QWindow &window)
{
    if (style_ == Style::anchored)
        anchoring_->anchor(window, edgePlacement(click_, window.size(), screen_));
}
