#pragma once

#include <QObject>

// The machine's coarse thermal state, ordered from cool to hot.
enum class ThermalState { nominal = 0, fair = 1, serious = 2, critical = 3 };

// Where the thermal state comes from. Watching costs wakeups, so it is switched on only while
// someone needs change notifications; the current state can be asked for at any time.
class ThermalStateSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The state as last read (never blocks).
    virtual ThermalState thermalState() = 0;
    // False while a fresh reading is on its way (after startWatching()); the state then still
    // describes an older moment and must not be taken as a session's baseline.
    virtual bool hasReading() const { return true; }
    // Starts (or restarts) watching; `changed` is emitted on the main thread once the first
    // fresh reading is in, and afterwards whenever the state differs from the one last seen.
    virtual void startWatching() = 0;
    // Stops watching: no more wakeups and no more `changed`.
    virtual void stopWatching() = 0;

signals:
    void changed();
};
