/*
 * Records edge-anchoring requests instead of placing windows. Tests read the placements that were
 * asked for and how many releases came, and can switch support off through `offered`.
 */
#pragma once

#include "Tray/EdgeAnchoring.h"

#include <QList>
#include <QWindow>

// Pins windows in name only: records what was asked.
class FakeEdgeAnchoring : public EdgeAnchoring
{
public:
    bool available() const override { return offered; }
    void anchor(QWindow &window, const EdgePlacement &placement) override
    {
        Q_UNUSED(window);
        anchored << placement;
    }
    void release(QWindow &window) override
    {
        Q_UNUSED(window);
        ++releases;
    }

    bool offered = true;
    QList<EdgePlacement> anchored;
    int releases = 0;
};
