#pragma once

#include "PowerSourceReader.h"

#include <QObject>

#include <memory>
#include <optional>

class Clock;
class ClockTimer;
class SettingsStore;
class SleepManager;

// Ends a running session when the battery runs low or the machine is unplugged during it.
//
// Whether the machine has a battery at all is decided once, from the reader's first reading;
// without one the guard stays inert for the life of the process. With one, it checks at every
// change of the reading, once a minute while a session runs, and at each session start.
class BatteryGuard : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool hasBattery READ hasBattery NOTIFY hasBatteryChanged)

public:
    BatteryGuard(SleepManager &sleep, PowerSourceReader &reader, SettingsStore &settings, Clock &clock,
                 QObject *parent = nullptr);
    ~BatteryGuard() override;

    // False until the first reading is known; then fixed for the life of the process.
    bool hasBattery() const { return hasBattery_; }
    // Whether `hasBattery` has been decided yet.
    bool isSettled() const { return settled_; }

    // Takes one reading and applies the stop rules.
    void check();

    // The first and the latest reading of the current session.
    std::optional<PowerState> start() const { return start_; }
    std::optional<PowerState> last() const { return last_; }
    bool isPolling() const { return pollTimer_ != nullptr; }

signals:
    void hasBatteryChanged();

private:
    void settle();
    void sessionChanged();

    SleepManager &sleep_;
    PowerSourceReader &reader_;
    SettingsStore &settings_;
    Clock &clock_;
    bool settled_ = false;
    bool hasBattery_ = false;
    std::optional<PowerState> start_;
    std::optional<PowerState> last_;
    std::unique_ptr<ClockTimer> pollTimer_;
};
