#pragma once

#include <QString>

#include <memory>

// Holds an idle inhibitor the compositor itself sees, on a Wayland connection of its own (so it
// works whichever Qt platform the program runs on), while at least one holder wants it.
//
// The idle-inhibit protocol honours an inhibitor only on a surface the user could see, so this
// maps a 1×1 fully transparent surface on the layer shell's overlay layer with an empty input
// region: nothing to see, nothing to click, nothing a tiling compositor would tile. Needs
// `zwp_idle_inhibit_manager_v1` and `zwlr_layer_shell_v1` (wlroots compositors, KWin).
//
// The compositor drops the inhibitor when our connection closes, so a dead process leaves
// nothing inhibited.
class WaylandIdleInhibitor
{
public:
    // `display`: a socket name or path as in $WAYLAND_DISPLAY; empty means no compositor.
    explicit WaylandIdleInhibitor(const QString &display);
    ~WaylandIdleInhibitor();
    WaylandIdleInhibitor(const WaylandIdleInhibitor &) = delete;
    WaylandIdleInhibitor &operator=(const WaylandIdleInhibitor &) = delete;

    // Whether the compositor offers what is needed (connects on first use; a roundtrip) and the
    // connection still stands.
    bool available();
    void hold();
    void release();
    int holders() const { return holders_; }

    struct Connection;

private:
    QString display_;
    std::unique_ptr<Connection> c_;
    bool tried_ = false;
    int holders_ = 0;
};
