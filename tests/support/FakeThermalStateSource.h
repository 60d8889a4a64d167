#pragma once

#include "Engine/ThermalStateSource.h"

// A thermal state the test sets; `deliver` announces the change like a real source.
class FakeThermalStateSource : public ThermalStateSource
{
public:
    ThermalState thermalState() override { return state; }
    void startWatching() override { watching = true; }
    void stopWatching() override { watching = false; }

    void deliver(ThermalState s)
    {
        state = s;
        emit changed();
    }

    ThermalState state = ThermalState::nominal;
    bool watching = false;
};
