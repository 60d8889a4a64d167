#pragma once

#include "Engine/PowerSourceReader.h"

// A reader whose reading the test sets. `deliver` announces a change like a real reader;
// `setQuietly` changes the reading without a notification (only a poll will see it).
class FakePowerSourceReader : public PowerSourceReader
{
public:
    explicit FakePowerSourceReader(std::optional<PowerState> initial = std::nullopt, bool ready = true)
        : reading_(initial), ready_(ready)
    {}

    std::optional<PowerState> read() const override
    {
        ++reads;
        return reading_;
    }
    bool isReady() const override { return ready_; }

    void setQuietly(std::optional<PowerState> reading) { reading_ = reading; }
    void deliver(std::optional<PowerState> reading)
    {
        reading_ = reading;
        emit changed();
    }
    void becomeReady(std::optional<PowerState> reading)
    {
        reading_ = reading;
        ready_ = true;
        emit ready();
    }

    mutable int reads = 0;

private:
    std::optional<PowerState> reading_;
    bool ready_;
};
