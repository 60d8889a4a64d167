#pragma once

#include "Tray/EdgeAnchoring.h"

#include <QPoint>
#include <QRect>

#include <cstdint>
#include <optional>

class QWindow;

// How the popover window goes on screen, chosen each time it opens:
// - `placed`: on X11 the program puts it at a position of its own choosing;
// - `anchored`: on Wayland with a known click point and a compositor that pins surfaces to screen
//   edges, it is pinned next to the click (see edgePlacement);
// - `floating`: otherwise on Wayland (no click point, as for a shortcut or the command line, or
//   no pinned surfaces) a small dialog the compositor places and does not tile.
class PopoverSurface
{
public:
    enum class Style : std::uint8_t { placed, anchored, floating };

    // `anchoring` may be null: this build cannot pin surfaces.
    PopoverSurface(bool onWayland, EdgeAnchoring *anchoring);

    // Prepares the hidden `window` for a click at `click` (none: where the icon is is unknown) on
    // the screen of geometry `screen`, and says how it will show.
    Style prepare(QWindow &window, std::optional<QPoint> click, const QRect &screen);
    // The window's size changed: a pinned window is pinned again so that it stays next to the
    // click and on screen.
    void resized(QWindow &window);
    Style style() const { return style_; }

private:
    bool onWayland_;
    EdgeAnchoring *anchoring_;
    Style style_ = Style::placed;
    bool anchored_ = false; // the window is a pinned surface (until released)
    QPoint click_;
    QRect screen_;
};
