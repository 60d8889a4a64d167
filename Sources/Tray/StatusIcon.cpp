/*
 * Draws the tray icon and keeps its tool tip: an idle snowflake in the panel's foreground tone,
 * and while the computer is kept awake a pulse through frameCount cached frames drawn at the
 * scales frameScale gives. The frame is chosen from the cosine of the elapsed time over period,
 * and with reduced motion the first frame stays still. Frames are drawn on first use and dropped
 * when the panel tone changes. The tool tip is rebuilt on end-date and assertion changes.
 */
#include "StatusIcon.h"

#include "Engine/Clock.h"
#include "Engine/Observable.h"
#include "Engine/SleepManager.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

StatusIcon::StatusIcon(SleepManager &sleep, Clock &clock, QObject *parent)
    : QObject(parent), sleep_(sleep), clock_(clock)
{
    idleImage_ = drawSnowflake(panelForeground(darkPanel_), 1.0);
    // The tool tip carries the status line, which changes with the end time.
    connect(&sleep_, &SleepManager::endDateChanged, this, &StatusIcon::refresh);
    connect(&sleep_, &SleepManager::assertionFailedChanged, this, &StatusIcon::refresh);
    refresh();
}

StatusIcon::~StatusIcon() = default;

// Phase runs 0 to 1 over a period; (1 - cos)/2 runs 0 to 1 and back, so the index climbs from
// frame 0 to frame frameCount - 1 at half a period and falls again. At a quarter period cos is 0,
// giving the middle frame.
int StatusIcon::frameIndex(double seconds)
{
    const double phase = std::fmod(seconds, period) / period;
    const double c = std::cos(phase * 2 * std::numbers::pi);
    return int(std::round((frameCount - 1) * (1 - c) * 0.5));
}

QColor StatusIcon::menuBarYellow(bool darkPanel)
{
    return darkPanel ? QColor::fromRgbF(1.0f, 0.831f, 0.0f) : QColor::fromRgbF(0.851f, 0.62f, 0.0f);
}

QImage StatusIcon::drawSnowflake(const QColor &color, double scale, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(size / 2.0, size / 2.0);
    // The artwork lives in a 24-unit box centred on the origin; this maps it to `size` pixels,
    // shrunk or grown by `scale`.
    p.scale(scale * size / 24.0, scale * size / 24.0);
    QPen pen(color, 1.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    // Three arms through the centre, each with a pair of branches near both tips.
    for (int arm = 0; arm < 3; ++arm) {
        p.save();
        p.rotate(arm * 60.0);
        QPainterPath path;
        path.moveTo(0, -10);
        path.lineTo(0, 10);
        for (int end : {-1, 1}) {
            path.moveTo(-3.2, end * 9.2);
            path.lineTo(0, end * 6.2);
            path.lineTo(3.2, end * 9.2);
        }
        p.drawPath(path);
        p.restore();
    }
    p.end();
    return image;
}

QColor StatusIcon::panelForeground(bool darkPanel)
{
    // The tones panels give their own symbolic icons and text.
    return darkPanel ? QColor(0xee, 0xee, 0xec) : QColor(0x2e, 0x34, 0x36);
}

// Drawn lazily on first use after construction or after setDarkPanel clears the cache.
const std::vector<QImage> &StatusIcon::frames()
{
    if (frames_.empty()) {
        frames_.reserve(frameCount);
        const QColor yellow = menuBarYellow(darkPanel_);
        for (int i = 0; i < frameCount; ++i)
            frames_.push_back(drawSnowflake(yellow, frameScale(i)));
    }
    return frames_;
}

void StatusIcon::setDarkPanel(bool dark)
{
    if (dark == darkPanel_)
        return;
    darkPanel_ = dark;
    // The cached frames were drawn for the old tone and are rebuilt on the next request.
    frames_.clear();
    idleImage_ = drawSnowflake(panelForeground(darkPanel_), 1.0);
    emit imageChanged();
}

QImage StatusIcon::image() const
{
    if (shownFrame_ < 0)
        return idleImage_;
    // The cast lets a const getter fill the frame cache on demand.
    return const_cast<StatusIcon *>(this)->frames()[size_t(shownFrame_)];
}

QImage StatusIcon::image(int size) const
{
    // Draws fresh at the requested size instead of scaling a cached image, with the same tone and
    // scale as the cached one.
    if (shownFrame_ < 0)
        return drawSnowflake(panelForeground(darkPanel_), 1.0, size);
    return drawSnowflake(menuBarYellow(darkPanel_), frameScale(shownFrame_), size);
}

QString StatusIcon::accessibleValue() const { return sleep_.statusDescription(clock_.now()); }

void StatusIcon::refresh()
{
    const bool active = sleep_.isAwake();
    setPulsing(active);
    // The status line on a second line: trays hand the tool tip to assistive technology as the
    // item's description, and it is the one text every tray shows.
    const QString tip = (active ? tr("Quillmoth is keeping the computer awake") : QStringLiteral("Quillmoth")) + u'\n'
                        + accessibleValue();
    // The status line follows on a second line of the tool tip.
    assignIfChanged(this, toolTip_, tip, &StatusIcon::toolTipChanged);
}

void StatusIcon::setReduceMotion(bool reduce)
{
    if (reduce == reduceMotion_)
        return;
    reduceMotion_ = reduce;
    // Restarts the pulse only while awake, so a change of the setting applies at once.
    if (sleep_.isAwake())
        setPulsing(true);
}

void StatusIcon::setPulsing(bool on)
{
    // Dropping the old timer first means a restart never leaves two timers advancing the frames.
    pulseTimer_.reset();
    if (!on) {
        if (shownFrame_ != -1) {
            shownFrame_ = -1;
            emit imageChanged();
        }
        return;
    }
    // The first frame is shown at once; with reduced motion it stays, as no timer is started.
    showFrame(0);
    if (reduceMotion_)
        return;
    // Elapsed time is measured from here, so each pulse starts at phase 0.
    pulseStartMs_ = clock_.now().toMSecsSinceEpoch();
    pulseTimer_ = clock_.repeating(pulseTick, 0.05, this, [this] { advancePulse(); });
}

void StatusIcon::advancePulse()
{
    const double t = (clock_.now().toMSecsSinceEpoch() - pulseStartMs_) / 1000.0;
    showFrame(frameIndex(t));
}

void StatusIcon::showFrame(int index)
{
    // Ticks that land on the frame already shown emit nothing.
    if (index == shownFrame_)
        return;
    shownFrame_ = index;
    emit imageChanged();
}
