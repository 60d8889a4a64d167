#pragma once

#include <QLocale>
#include <QString>
#include <QTime>

// Short texts for durations and running clocks.
namespace Format {
// 45 → "45 min", 60 → "1 hr", 90 → "1 hr 30 min"
QString duration(int minutes);
// 45 → "45m", 90 → "90m", 120 → "2h"
QString compact(int minutes);
// 545 → "9:05", 3723 → "1:02:03"; rounds towards the direction of display.
QString clock(double seconds, bool countingDown);
// The locale's short time of day without seconds: "15:45", "3:45 PM". Some locales (C among
// them) put seconds in their short format; a time that is shown to the minute never has them.
QString shortTime(const QTime &time, const QLocale &locale = QLocale());
} // namespace Format
