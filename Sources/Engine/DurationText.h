#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Durations as people type them on a command line: "30m", "2h", "1h30m", "90s", "45" (minutes)
// and "forever" for no time limit.
namespace DurationText {

struct Parsed
{
    bool ok = false;
    std::optional<double> seconds; // nothing = no time limit
    QString error;                 // why the text was refused, when !ok
};

// `allowForever`: whether "forever" is accepted (it is not, for an extension).
Parsed parse(const QString &text, bool allowForever = true);

// The time from `now` until the next local wall-clock time "HH:MM" (24-hour, "9:05" too):
// today when that time is still ahead, otherwise tomorrow. A time that the clock skips on that
// day (a daylight-saving change) is moved on by the skipped hour.
Parsed parseUntil(const QString &text, const QDateTime &now);

// The longest duration accepted, so that dates far in the future never overflow.
inline constexpr double maxSeconds = 366.0 * 24 * 3600;

} // namespace DurationText
