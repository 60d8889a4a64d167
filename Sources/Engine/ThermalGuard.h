#pragma once

#include "ThermalStateSource.h"

#include <QDateTime>
#include <QObject>

class SettingsStore;
class SleepManager;

// Ends a running session with the reason "overheating" when the thermal state climbs too far
// above the coolest state seen since the session began.
//
// A session that begins cool (nominal or fair) ends at serious; one that begins serious or
// critical ends only at critical, unless the machine first cools to fair or below.
class ThermalGuard : public QObject
{
    Q_OBJECT
public:
    ThermalGuard(SleepManager &sleep, ThermalStateSource &source, SettingsStore &settings, QObject *parent = nullptr);

    // Applies the rule to the current state. Runs on every thermal change, every settings
    // change and every change of the session's start date.
    void evaluate();

    // The session the baseline belongs to (invalid before the first evaluated session), and
    // the coolest state seen during it.
    QDateTime session() const { return session_; }
    ThermalState baseline() const { return baseline_; }

private:
    void sessionChanged();

    SleepManager &sleep_;
    ThermalStateSource &source_;
    SettingsStore &settings_;
    QDateTime session_;
    ThermalState baseline_ = ThermalState::nominal;
};
