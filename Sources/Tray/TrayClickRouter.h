#pragma once

// Decides what a click on the tray icon does.
class TrayClickRouter
{
public:
    enum class Button { left, right, middle };
    enum class Action { none, openPopover, closePopover, showQuickMenu, toggleSession };

    // The tray host reports a click after the press that closed the popover has already been
    // handled (and without the press's time), so an activation this soon after a close is
    // taken as that same click.
    static constexpr double sameClickSeconds = 0.3;

    Action route(Button button, double atSeconds, bool popoverShown) const;
    // The popover closed at this time; the latest close wins.
    void popoverClosed(double atSeconds);
    double popoverClosedAt() const { return closedAt_; }

private:
    double closedAt_ = -1e9;
};
