#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class Clock;
class ClockTimer;
class SleepManager;

// The tray icon's picture and texts: a plain snowflake in the panel's foreground colour while
// idle (light on dark panels, dark on light ones: few trays tint a mask), a yellow snowflake that
// breathes while a session runs.
//
// The breathing runs through 48 frames, frame i drawn at 1 − 0.2·i/47 of full size, the index
// following a cosine of a 1.2 s period. Every picture change travels to the tray host (over
// D-Bus or X11) and costs CPU there, so the picture is sampled every `pulseTick` seconds rather
// than every display frame, and replaced only when the index changes.
class StatusIcon : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString toolTip READ toolTip NOTIFY toolTipChanged)
public:
    static constexpr int frameCount = 48;
    static constexpr double period = 1.2;
    // Four samples a period (full size, half way, 80 %, half way): three distinct sizes read as
    // breathing, at a cost a D-Bus tray host carries easily (each picture is sent to it).
    static constexpr double pulseTick = 0.3;
    static constexpr int iconSize = 22;

    StatusIcon(SleepManager &sleep, Clock &clock, QObject *parent = nullptr);
    ~StatusIcon() override;

    // The frame shown `seconds` after the breathing started.
    static int frameIndex(double seconds);
    static double frameScale(int index) { return 1.0 - 0.2 * index / (frameCount - 1); }
    // The snowflake drawn into a square image of `size` pixels at `scale`, in `color`.
    static QImage drawSnowflake(const QColor &color, double scale, int size = iconSize);
    // The yellow of the active icon for a dark or a light panel.
    static QColor menuBarYellow(bool darkPanel);
    // The idle icon's colour on a dark or a light panel.
    static QColor panelForeground(bool darkPanel);

    // Follows the session: call after every start, end and change of its end.
    void refresh();
    // The panel's look; the idle picture and the yellow frames are drawn again for it.
    void setDarkPanel(bool dark);
    // The desktop's wish for less motion: the active icon then stays still at frame 0.
    void setReduceMotion(bool reduce);

    // Current picture; a mask (which a panel may tint) while idle.
    QImage image() const;
    // The same picture drawn at another size (pixels square).
    QImage image(int size) const;
    bool imageIsMask() const { return shownFrame_ < 0; }
    // −1 while idle.
    int shownFrame() const { return shownFrame_; }
    bool isPulsing() const { return pulseTimer_ != nullptr; }
    QString toolTip() const { return toolTip_; }
    // The status line for assistive technology.
    QString accessibleValue() const;

signals:
    void imageChanged();
    void toolTipChanged();

private:
    void setPulsing(bool on);
    void advancePulse();
    void showFrame(int index);
    const std::vector<QImage> &frames();

    SleepManager &sleep_;
    Clock &clock_;
    bool reduceMotion_ = false;
    std::unique_ptr<ClockTimer> pulseTimer_;
    qint64 pulseStartMs_ = 0;
    int shownFrame_ = -1;
    bool darkPanel_ = false;
    std::vector<QImage> frames_;
    QImage idleImage_;
    QString toolTip_;
};
