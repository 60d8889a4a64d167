/*
 * Tests DurationText's two parsers. parse turns a typed duration into seconds or no limit;
 * parseUntil turns an H:MM time of day into seconds from a given now. In the data rows, −1 means
 * no time limit and −2 a refusal; for a refusal, only ok and the error text are checked. A
 * daylight-saving time zone is set once before any row, so the local-time cases cross real clock
 * changes.
 */
#include "Engine/DurationText.h"

#include <QTest>

#include <ctime>

class DurationTextTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A zone with daylight saving: 2026-03-29 02:00 jumps to 03:00, 2026-10-25 03:00 back to 02:00.
        qputenv("TZ", "Europe/Berlin");
        ::tzset();
    }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("allowForever");
        QTest::addColumn<double>("seconds"); // -1: no time limit; -2: refused
        QTest::newRow("minutes") << "30m" << true << 1800.0;
        QTest::newRow("hours") << "2h" << true << 7200.0;
        QTest::newRow("hours and minutes") << "1h30m" << true << 5400.0;
        QTest::newRow("seconds") << "90s" << true << 90.0;
        // A number with no unit counts as minutes: 45 → 2700 s.
        QTest::newRow("bare number is minutes") << "45" << true << 2700.0;
        QTest::newRow("upper case, spaces") << " 1H " << true << 3600.0;
        QTest::newRow("forever") << "forever" << true << -1.0;
        // "forever" is accepted only when allowForever is true.
        QTest::newRow("forever refused for extend") << "forever" << false << -2.0;
        QTest::newRow("zero") << "0" << true << -2.0;
        QTest::newRow("zero minutes") << "0m" << true << -2.0;
        QTest::newRow("negative") << "-5" << true << -2.0;
        QTest::newRow("unknown unit") << "5x" << true << -2.0;
        // Units must come in the order h, m, s and be whole numbers.
        QTest::newRow("units out of order") << "30m1h" << true << -2.0;
        QTest::newRow("fraction") << "1.5h" << true << -2.0;
        QTest::newRow("empty") << "" << true << -2.0;
        // Over-long durations are refused, including counts as large as 999999999 hours.
        QTest::newRow("too long") << "9000h" << true << -2.0;
        QTest::newRow("huge number") << "999999999h" << true << -2.0;
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, allowForever);
        QFETCH(double, seconds);
        const auto parsed = DurationText::parse(text, allowForever);
        if (seconds == -2) {
            QVERIFY(!parsed.ok);
            QVERIFY(!parsed.error.isEmpty());
        } else {
            QVERIFY2(parsed.ok, qPrintable(parsed.error));
            // "forever" parses to an empty optional, not a number.
            QCOMPARE(parsed.seconds, seconds < 0 ? std::nullopt : std::optional<double>(seconds));
        }
    }

    void parseUntil_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("seconds"); // -2: refused
        const auto at = [](int month, int day, int hour, int minute) {
            return QDateTime(QDate(2026, month, day), QTime(hour, minute));
        };
        // From 09:00 to 17:30 is 8.5 h.
        QTest::newRow("later today") << at(6, 10, 9, 0) << "17:30" << 8.5 * 3600;
        QTest::newRow("one digit hour") << at(6, 10, 9, 0) << " 9:05 " << 300.0;
        // A time equal to now means the same time tomorrow, 24 h ahead, so the target is always
        // strictly later.
        QTest::newRow("now is tomorrow") << at(6, 10, 9, 0) << "09:00" << 24.0 * 3600;
        // 17:30 has passed at 18:00, so tomorrow's 17:30 is 23.5 h away.
        QTest::newRow("passed: tomorrow") << at(6, 10, 18, 0) << "17:30" << 23.5 * 3600;
        QTest::newRow("across midnight") << at(6, 10, 23, 30) << "00:15" << 2700.0;
        QTest::newRow("midnight") << at(6, 10, 23, 30) << "0:00" << 1800.0;
        // The wall clock moves 6 h, but one hour is skipped, so only 5 h pass. Across the autumn
        // change the repeated hour makes it 7 h.
        QTest::newRow("over the spring change") << at(3, 28, 22, 0) << "04:00" << 5.0 * 3600;
        QTest::newRow("over the autumn change") << at(10, 24, 22, 0) << "04:00" << 7.0 * 3600;
        // 02:30 does not exist that night. The result is 1.5 h of real time from 01:00, which
        // reads 03:30 after the jump.
        QTest::newRow("into the skipped hour") << at(3, 29, 1, 0) << "02:30" << 1.5 * 3600;
        QTest::newRow("hour 24") << at(6, 10, 9, 0) << "24:00" << -2.0;
        QTest::newRow("minute 60") << at(6, 10, 9, 0) << "17:60" << -2.0;
        QTest::newRow("no colon") << at(6, 10, 9, 0) << "1730" << -2.0;
        QTest::newRow("twelve-hour") << at(6, 10, 9, 0) << "5pm" << -2.0;
        QTest::newRow("negative") << at(6, 10, 9, 0) << "-1:00" << -2.0;
        QTest::newRow("empty") << at(6, 10, 9, 0) << "" << -2.0;
    }
    void parseUntil()
    {
        QFETCH(QDateTime, now);
        QFETCH(QString, text);
        QFETCH(double, seconds);
        const auto parsed = DurationText::parseUntil(text, now);
        if (seconds == -2) {
            QVERIFY(!parsed.ok);
            // Every refusal names the text as not a time of day.
            QVERIFY(parsed.error.contains(QLatin1String("not a time of day")));
        } else {
            QVERIFY2(parsed.ok, qPrintable(parsed.error));
            QCOMPARE(parsed.seconds, std::optional<double>(seconds));
        }
    }
};

QTEST_GUILESS_MAIN(DurationTextTest)
#include "tst_durationtext.moc"
