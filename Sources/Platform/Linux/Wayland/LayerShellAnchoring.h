#pragma once

#include "Tray/EdgeAnchoring.h"

// Pins windows to screen edges as layer surfaces (zwlr_layer_shell_v1: wlroots compositors such
// as sway and labwc, and KWin), through layer-shell-qt. A pinned window sits in the layer above
// ordinary windows, reserves no strip of its own, keeps clear of the strips panels reserve, and
// takes the keyboard when it appears and when clicked (so that its keys work and a click
// elsewhere takes the focus away from it).
class LayerShellAnchoring : public EdgeAnchoring
{
public:
    LayerShellAnchoring() = default;

    // Under Qt's Wayland platform with a compositor that lists the layer-shell global.
    bool available() const override;
    void anchor(QWindow &window, const EdgePlacement &placement) override;
    void release(QWindow &window) override;
};
