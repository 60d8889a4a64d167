#pragma once

#include "Engine/Prefs.h"
#include "Engine/SleepManager.h"
#include "FakeLidControl.h"
#include "FakePowerManagement.h"
#include "ManualClock.h"
#include "MemorySettingsStore.h"

#include <functional>
#include <memory>

// The session as the program builds it, on fakes: the settings with their registered defaults,
// the lid and power fakes, a manual clock, and the SleepManager over them with the lid work of
// its creation (the passwordless check, an owed restore) already answered. The unit tests of
// everything that watches the session build on it.
struct SessionRig
{
    // Lid-closed mode is on by default, as for a new user; most tests switch it off so that no
    // lid traffic gets in their way. `prepare` edits the settings before the session is made.
    explicit SessionRig(bool lidClosedMode = true, const std::function<void(MemorySettingsStore &)> &prepare = {})
    {
        Prefs::registerIn(store);
        if (!lidClosedMode)
            store.setBool(Prefs::keepAwakeWithLidClosed, false);
        if (prepare)
            prepare(store);
        sleep = std::make_unique<SleepManager>(lid, store, power, clock);
        lid.drain();
    }

    ManualClock clock;
    MemorySettingsStore store;
    FakeLidControl lid;
    FakePowerManagement power;
    std::unique_ptr<SleepManager> sleep;
};
