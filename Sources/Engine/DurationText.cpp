/*
 * Turns typed text into a count of seconds: `parse` reads the words for no limit, a bare number of
 * minutes, or hour-minute-second pairs, and `parseUntil` measures from a given moment to the next
 * local clock time. Both report through `Parsed`, where a false `ok` carries a translated reason
 * and an empty `seconds` with `ok` means no time limit.
 */
#include "DurationText.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace DurationText {

Parsed parse(const QString &raw, bool allowForever)
{
    // Trimming and lowercasing let "2H" and " Forever " match, while error messages echo the
    // trimmed text as the user typed it.
    const QString text = raw.trimmed().toLower();
    const auto refuse = [&](const QString &why) { return Parsed{false, std::nullopt, why}; };
    if (text.isEmpty())
        return refuse(QCoreApplication::translate("DurationText", "a duration is missing"));
    if (text == QLatin1String("forever") || text == QLatin1String("unlimited")) {
        if (!allowForever)
            return refuse(
                QCoreApplication::translate("DurationText", "\"%1\" is not a length of time here").arg(raw.trimmed()));
        return Parsed{true, std::nullopt, {}};
    }

    // A bare number is minutes; otherwise one or more number-unit pairs, largest unit first.
    static const QRegularExpression bare(QStringLiteral("^\\d{1,9}$"));
    // Every group is optional, so the order of units is fixed ("30m1h" fails), and empty text
    // never reaches here because it was refused above.
    static const QRegularExpression units(QStringLiteral("^(?:(\\d{1,9})h)?(?:(\\d{1,9})m)?(?:(\\d{1,9})s)?$"));
    double seconds = 0;
    if (bare.match(text).hasMatch()) {
        seconds = text.toDouble() * 60;
    } else {
        const auto match = units.match(text);
        if (!match.hasMatch())
            return refuse(
                QCoreApplication::translate("DurationText", "\"%1\" is not a duration (try 30m, 2h, 1h30m or forever)")
                    .arg(raw.trimmed()));
        seconds =
            match.captured(1).toDouble() * 3600 + match.captured(2).toDouble() * 60 + match.captured(3).toDouble();
    }
    // Catches "0", "0m" or "0h0m0s", which fit the patterns but add up to nothing.
    if (seconds <= 0)
        return refuse(QCoreApplication::translate("DurationText", "the duration must be longer than zero"));
    // `maxSeconds` is 31,622,400, so "8784h" is accepted and "8785h" (31,626,000) is refused.
    if (seconds > maxSeconds)
        return refuse(QCoreApplication::translate("DurationText", "the duration must be at most 366 days"));
    return Parsed{true, seconds, {}};
}

Parsed parseUntil(const QString &raw, const QDateTime &now)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,2}):(\\d{2})$"));
    const auto match = pattern.match(raw.trimmed());
    // An hour above 23 or a minute above 59 makes the `QTime` invalid, so "25:00" gets the same
    // refusal as a malformed string.
    const QTime time = match.hasMatch() ? QTime(match.captured(1).toInt(), match.captured(2).toInt()) : QTime();
    if (!time.isValid())
        return Parsed{
            false, std::nullopt,
            QCoreApplication::translate("DurationText", "\"%1\" is not a time of day (try 17:30)").arg(raw.trimmed())};
    // A time the clock skips that day is moved on by the skipped hour (02:30 becomes 03:30).
    const auto at = [&time](const QDate &day) {
        const QDateTime exact(day, time);
        return exact.isValid() ? exact : QDateTime(day, time.addSecs(-3600)).addSecs(3600);
    };
    // Working in local time makes "today" the local calendar day, whatever zone `now` carries.
    const QDateTime local = now.toLocalTime();
    QDateTime end = at(local.date());
    // Equal counts as passed: at exactly 17:30, "17:30" means tomorrow, about 86,400 seconds away.
    if (end <= local)
        end = at(local.date().addDays(1));
    return Parsed{true, local.msecsTo(end) / 1000.0, {}};
}

} // namespace DurationText
