#include "PopoverPlacement.h"

#include <QMetaObject>

#include <algorithm>

QPoint popoverPosition(const QRect &anchor, const QSize &size, const QRect &screen, const QRect &available, int gap)
{
    // The panel holding the icon sits along the screen edge nearest to it.
    const QPoint c = anchor.center();
    const int toTop = c.y() - screen.top();
    const int toBottom = screen.bottom() - c.y();
    const int toLeft = c.x() - screen.left();
    const int toRight = screen.right() - c.x();
    // In a corner both edges are near (a tray that only says where the click was puts the
    // anchor there): panels run along the top or the bottom far more often than down a side,
    // so within a panel's thickness of those the popover goes below or above.
    constexpr int panelBand = 48;
    const int toTopOrBottom = std::min(toTop, toBottom);
    const bool alongTopOrBottom = toTopOrBottom <= std::min(toLeft, toRight) || toTopOrBottom < panelBand;

    QPoint p;
    if (alongTopOrBottom) {
        p.setX(c.x() - size.width() / 2);
        p.setY(toTop <= toBottom ? anchor.bottom() + 1 + gap : anchor.top() - gap - size.height());
    } else {
        p.setY(c.y() - size.height() / 2);
        p.setX(toLeft <= toRight ? anchor.right() + 1 + gap : anchor.left() - gap - size.width());
    }
    const QRect area = available.isValid() ? available : screen;
    // Clamp, preferring the top-left corner when the popover is larger than the area.
    p.setX(std::max(area.left(), std::min(p.x(), area.right() + 1 - size.width())));
    p.setY(std::max(area.top(), std::min(p.y(), area.bottom() + 1 - size.height())));
    return p;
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
