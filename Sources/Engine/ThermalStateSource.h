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

    // The state right now.
    virtual ThermalState thermalState() = 0;
    // Starts (or restarts) watching; `changed` is emitted on the main thread whenever the
    // state differs from the one last seen while watching.
    virtual void startWatching() = 0;
    // Stops watching: no more wakeups and no more `changed`.
    virtual void stopWatching() = 0;

signals:
    void changed();
};
