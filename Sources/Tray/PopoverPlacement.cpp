#include "PopoverPlacement.h"

#include <QMetaObject>

#include <algorithm>

namespace {
// In a corner both edges are near (a tray that only says where the click was puts the anchor
// there): panels run along the top or the bottom far more often than down a side, so within a
// panel's thickness of those the popover goes below or above.
constexpr int panelBand = 48;

struct EdgeDistances
{
    int top, bottom, left, right;
    EdgeDistances(const QPoint &p, const QRect &screen)
        : top(p.y() - screen.top()), bottom(screen.bottom() - p.y()), left(p.x() - screen.left()),
          right(screen.right() - p.x())
    {}
    // The panel holding the icon sits along the screen edge nearest to it.
    bool alongTopOrBottom() const
    {
        const int toTopOrBottom = std::min(top, bottom);
        return toTopOrBottom <= std::min(left, right) || toTopOrBottom < panelBand;
    }
};

// The start of a span of `length` centred on `centre`, kept within [first, last]; the start wins
// when the span is longer than the room.
int centredWithin(int centre, int length, int first, int last)
{
    return std::max(first, std::min(centre - length / 2, last + 1 - length));
}
} // namespace

QPoint popoverPosition(const QRect &anchor, const QSize &size, const QRect &screen, const QRect &available, int gap)
{
    const QPoint c = anchor.center();
    const EdgeDistances to(c, screen);
    QPoint p;
    if (to.alongTopOrBottom()) {
        p.setX(c.x() - size.width() / 2);
        p.setY(to.top <= to.bottom ? anchor.bottom() + 1 + gap : anchor.top() - gap - size.height());
    } else {
        p.setY(c.y() - size.height() / 2);
        p.setX(to.left <= to.right ? anchor.right() + 1 + gap : anchor.left() - gap - size.width());
    }
    const QRect area = available.isValid() ? available : screen;
    // Clamp, preferring the top-left corner when the popover is larger than the area.
    p.setX(std::max(area.left(), std::min(p.x(), area.right() + 1 - size.width())));
    p.setY(std::max(area.top(), std::min(p.y(), area.bottom() + 1 - size.height())));
    return p;
}

EdgePlacement edgePlacement(const QPoint &click, const QSize &size, const QRect &screen, int gap)
{
    const EdgeDistances to(click, screen);
    const bool top = to.top <= to.bottom;
    const bool left = to.left <= to.right;
    EdgePlacement placement;
    placement.edges = (top ? Qt::TopEdge : Qt::BottomEdge) | (left ? Qt::LeftEdge : Qt::RightEdge);
    // Away from the panel's edge: past the panel, or past a click further in, still on screen.
    const auto across = [gap](int toEdge, int room, int length) {
        const int margin = toEdge < panelBand ? gap : toEdge + 1 + gap;
        return std::max(0, std::min(margin, room - length));
    };
    QMargins &m = placement.margins;
    if (to.alongTopOrBottom()) {
        const int x = centredWithin(click.x(), size.width(), screen.left(), screen.right());
        const int vertical = across(std::min(to.top, to.bottom), screen.height(), size.height());
        m = QMargins(left ? x - screen.left() : 0, top ? vertical : 0, left ? 0 : screen.right() + 1 - x - size.width(),
                     top ? 0 : vertical);
    } else {
        const int y = centredWithin(click.y(), size.height(), screen.top(), screen.bottom());
        const int horizontal = across(std::min(to.left, to.right), screen.width(), size.width());
        m = QMargins(left ? horizontal : 0, top ? y - screen.top() : 0, left ? 0 : horizontal,
                     top ? 0 : screen.bottom() + 1 - y - size.height());
    }
    return placement;
}

qsizetype nearestScreen(const QList<QRect> &screens, const QPoint &point)
{
    qsizetype best = -1;
    int bestDistance = 0;
    for (qsizetype i = 0; i < screens.size(); ++i) {
        const QRect &r = screens[i];
        const int dx = std::max({r.left() - point.x(), 0, point.x() - r.right()});
        const int dy = std::max({r.top() - point.y(), 0, point.y() - r.bottom()});
        const int distance = dx + dy;
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

CoalescedResize::CoalescedResize(std::function<QSize()> idealSize, std::function<void(QSize)> apply, QObject *parent)
    : QObject(parent), idealSize_(std::move(idealSize)), apply_(std::move(apply))
{}

void CoalescedResize::schedule()
{
    if (pending_)
        return;
    pending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            pending_ = false;
            update();
        },
        Qt::QueuedConnection);
}

void CoalescedResize::update()
{
    const QSize size = idealSize_();
    if (size.width() <= 0 || size.height() <= 0 || size == applied_)
        return;
    applied_ = size;
    apply_(size);
}
