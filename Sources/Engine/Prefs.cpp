/*
 * Holds the preference keys and their defaults, and turns stored minute values into snapped
 * durations, slider positions and display texts. `registerIn` hands the defaults to a
 * `SettingsStore`, and reads go through `settings_`. Minute values snap to the `stops` list, whose
 * indexes double as slider positions, with one extra position meaning no time limit.
 */
#include "Prefs.h"

#include "SettingsStore.h"

#include <QCoreApplication>
#include <QTextBoundaryFinder>

#include <cmath>

// There are 15 stops, at indexes 0 to 14; position 15 stands for no timeout in `sliderPosition`
// and `choice`.
const QList<int> Prefs::stops = {5, 10, 15, 20, 30, 45, 60, 90, 120, 180, 240, 300, 360, 420, 480};
const QList<int> Prefs::presets = {10, 30, 60, 120, 240};
const QList<int> Prefs::extensionSteps = {900, 3600};
const QList<int> Prefs::idleLockChoices = {0, 2, 5, 10, 15};

void Prefs::registerIn(SettingsStore &settings)
{
    settings.registerDefaults({
        {timerMinutes, 10.0},
        {noTimeout, false},
        {keepAwakeWithLidClosed, true},
        {keepDisplayOn, true},
        {batteryCutoffPercent, 20},
        {stopWhenUnplugged, false},
        {stopWhenHot, true},
        {keyboardShortcutsEnabled, true},
        {lockWhenIdleMinutes, 0},
        {lockScreenNote, QString()},
        {autoAwakeApps, QString()},
        {autoAwakeMedia, false},
        {autoAwakeOnlyOnAC, false},
        {autoAwakeAppsKeepDisplayOn, false},
        {autoAwakeMediaKeepDisplayOn, true},
        {notificationsEnabled, true},
    });
}

int Prefs::snap(double minutes)
{
    // NaN or infinity falls back to 10 minutes.
    if (!std::isfinite(minutes))
        return 10;
    // Walk down from the largest stop, taking a stop only when strictly nearer, so that
    // a tie goes to the larger stop.
    int best = stops.back();
    // For example, 25 is equally far from 20 and 30; 30 is met first and 20 is not strictly
    // nearer, so 25 snaps to 30.
    for (qsizetype i = stops.size() - 2; i >= 0; --i) {
        if (std::fabs(minutes - stops[i]) < std::fabs(minutes - best))
            best = stops[i];
    }
    return best;
}

std::optional<double> Prefs::duration() const
{
    if (settings_->boolForKey(noTimeout))
        return std::nullopt;
    const double minutes = settings_->doubleForKey(timerMinutes);
    // A non-finite stored value gives 600 seconds, the same 10 minutes as `snap`'s fallback.
    if (!std::isfinite(minutes))
        return 600.0;
    return snap(minutes) * 60.0;
}

double Prefs::sliderPosition(double minutes, bool noTimeout)
{
    if (noTimeout)
        return 15;
    // `snap` always returns a member of `stops`, so `indexOf` never yields -1.
    return double(stops.indexOf(snap(minutes)));
}

std::optional<int> Prefs::choice(double p)
{
    qsizetype index = 0;
    if (p > 0)
        index = qsizetype(std::round(std::min(p, 15.0))); // std::round: halves away from zero
    if (index > 14)
        return std::nullopt;
    return stops[index];
}

QString Prefs::idleLockTitle(int minutes)
{
    if (minutes == 0)
        return QCoreApplication::translate("Prefs", "Off");
    // `%n` lets the translation pick the plural form for `minutes`.
    return QCoreApplication::translate("Prefs", "After %n Minutes", nullptr, minutes);
}

QString Prefs::lockNote() const
{
    const QString note = settings_->stringForKey(lockScreenNote).value_or(QString()).trimmed();
    // Keep the first 60 user-perceived characters (grapheme clusters).
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, note);
    int count = 0;
    qsizetype end = note.size();
    // Stops at the 60th boundary; a note with fewer clusters keeps its full length.
    while (finder.toNextBoundary() != -1) {
        if (++count == 60) {
            end = finder.position();
            break;
        }
    }
    // Trimming again removes white space left at the end when the cut falls just after a space.
    return note.left(end).trimmed();
}
