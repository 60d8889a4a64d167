#pragma once

#include <QObject>

#include <optional>

// One reading of the internal battery.
struct PowerState
{
    qint64 percent = 0;     // charge in percent, from the reported capacities
    bool onBattery = false; // running from the battery rather than external power
    bool operator==(const PowerState &) const = default;
};

// Where battery readings come from. A reader may have to ask a service before it knows
// anything, so it keeps its latest reading and says when that reading changes.
class PowerSourceReader : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The latest reading of the internal battery, or nothing when there is none.
    virtual std::optional<PowerState> read() const = 0;
    // True once the first reading has been taken (with or without a result).
    virtual bool isReady() const = 0;

signals:
    // Once, when the first reading has been taken. Delivered on the main thread.
    void ready();
    // The reading changed. Delivered on the main thread.
    void changed();
};
