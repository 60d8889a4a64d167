/*
 * Builds display strings for minute counts and running clocks from translatable patterns, and
 * gives the locale's short time of day with its seconds field removed.
 */
#include "Format.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace Format {

QString duration(int m)
{
    if (m <= 59)
        return QCoreApplication::translate("Format", "%1 min").arg(m);
    if (m % 60 == 0)
        return QCoreApplication::translate("Format", "%1 hr").arg(m / 60);
    return QCoreApplication::translate("Format", "%1 hr %2 min").arg(m / 60).arg(m % 60);
}

QString compact(int m)
{
    if (m < 60 || m % 60 != 0)
        return QCoreApplication::translate("Format", "%1m", "minutes on a preset chip").arg(m);
    return QCoreApplication::translate("Format", "%1h", "hours on a preset chip").arg(m / 60);
}

QString clock(double seconds, bool countingDown)
{
    // The 0.001 margin absorbs floating error: counting down, 59.0004 shows 0:59 rather than 1:00;
    // counting up, 4.9995 shows 0:05.
    const qint64 n = countingDown ? qint64(std::ceil(seconds - 0.001)) : qint64(std::floor(seconds + 0.001));
    const qint64 s = std::max<qint64>(n, 0);
    // `n` picks the short form while negative values are printed from `s`, clamped at 0:00.
    if (n < 3600)
        return QString::asprintf("%d:%02d", int((s % 3600) / 60), int(s % 60));
    return QString::asprintf("%lld:%02d:%02d", s / 3600, int((s % 3600) / 60), int(s % 60));
}

QString shortTime(const QTime &time, const QLocale &locale)
{
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // Removes a separator together with its seconds field, so "HH:mm:ss" becomes "HH:mm".
    static const QRegularExpression seconds(QStringLiteral("[:.]s+"));
    format.remove(seconds);
    return locale.toString(time, format);
}

} // namespace Format
