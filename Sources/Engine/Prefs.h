#pragma once

#include <QList>
#include <QString>

#include <optional>

class SettingsStore;

// Every settings key, its registered default, and the duration model of the session length.
class Prefs
{
public:
    // Settings keys.
    static inline const QString timerMinutes = QStringLiteral("timerMinutes");
    static inline const QString noTimeout = QStringLiteral("noTimeout");
    static inline const QString keepAwakeWithLidClosed = QStringLiteral("keepAwakeWithLidClosed");
    static inline const QString keepDisplayOn = QStringLiteral("keepDisplayOn");
    static inline const QString batteryCutoffPercent = QStringLiteral("batteryCutoffPercent");
    static inline const QString stopWhenUnplugged = QStringLiteral("stopWhenUnplugged");
    static inline const QString stopWhenHot = QStringLiteral("stopWhenHot");
    static inline const QString keyboardShortcutsEnabled = QStringLiteral("keyboardShortcutsEnabled");
    static inline const QString lockWhenIdleMinutes = QStringLiteral("lockWhenIdleMinutes");
    static inline const QString lockScreenNote = QStringLiteral("lockScreenNote");
    // Keeping awake by itself: the applications (comma-separated executable names or
    // ".desktop" ids), media playing, only on external power, and whether each kind of rule keeps
    // the display on too.
    static inline const QString autoAwakeApps = QStringLiteral("autoAwakeApps");
    static inline const QString autoAwakeMedia = QStringLiteral("autoAwakeMedia");
    static inline const QString autoAwakeOnlyOnAC = QStringLiteral("autoAwakeOnlyOnAC");
    static inline const QString autoAwakeAppsKeepDisplayOn = QStringLiteral("autoAwakeAppsKeepDisplayOn");
    static inline const QString autoAwakeMediaKeepDisplayOn = QStringLiteral("autoAwakeMediaKeepDisplayOn");
    static inline const QString lidSleepDisabledByApp = QStringLiteral("lidSleepDisabledByApp");
    static inline const QString notificationsEnabled = QStringLiteral("notificationsEnabled");

    // Slider stops, preset chips and idle-lock choices, in minutes.
    static const QList<int> stops;
    static const QList<int> presets;
    static const QList<int> idleLockChoices;
    // The steps a running timed session is extended by, in seconds.
    static const QList<int> extensionSteps;

    explicit Prefs(SettingsStore &settings) : settings_(&settings) {}

    // Registers the defaults of every key but "lidSleepDisabledByApp". Called once at launch
    // before anything else is created.
    static void registerIn(SettingsStore &settings);

    // Seconds of the next session, or nothing for no time limit.
    std::optional<double> duration() const;
    // The lock-screen note as shown: trimmed, at most 60 characters.
    QString lockNote() const;

    static int snap(double minutes);
    static double sliderPosition(double minutes, bool noTimeout);
    static std::optional<int> choice(double atSliderPosition);
    static QString idleLockTitle(int minutes);

    SettingsStore &store() const { return *settings_; }

private:
    SettingsStore *settings_;
};
