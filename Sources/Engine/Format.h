#pragma once

#include <QString>

// Short texts for durations and running clocks.
namespace Format {
// 45 → "45 min", 60 → "1 hr", 90 → "1 hr 30 min"
QString duration(int minutes);
// 45 → "45m", 90 → "90m", 120 → "2h"
QString compact(int minutes);
// 545 → "9:05", 3723 → "1:02:03"; rounds towards the direction of display.
QString clock(double seconds, bool countingDown);
} // namespace Format
