#include "Engine/DurationText.h"

#include <QTest>

class DurationTextTest : public QObject
{
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("allowForever");
        QTest::addColumn<double>("seconds"); // -1: no time limit; -2: refused
        QTest::newRow("minutes") << "30m" << true << 1800.0;
        QTest::newRow("hours") << "2h" << true << 7200.0;
        QTest::newRow("hours and minutes") << "1h30m" << true << 5400.0;
        QTest::newRow("seconds") << "90s" << true << 90.0;
        QTest::newRow("bare number is minutes") << "45" << true << 2700.0;
        QTest::newRow("upper case, spaces") << " 1H " << true << 3600.0;
        QTest::newRow("forever") << "forever" << true << -1.0;
        QTest::newRow("forever refused for extend") << "forever" << false << -2.0;
        QTest::newRow("zero") << "0" << true << -2.0;
        QTest::newRow("zero minutes") << "0m" << true << -2.0;
        QTest::newRow("negative") << "-5" << true << -2.0;
        QTest::newRow("unknown unit") << "5x" << true << -2.0;
        QTest::newRow("units out of order") << "30m1h" << true << -2.0;
        QTest::newRow("fraction") << "1.5h" << true << -2.0;
        QTest::newRow("empty") << "" << true << -2.0;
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
            QCOMPARE(parsed.seconds, seconds < 0 ? std::nullopt : std::optional<double>(seconds));
        }
    }
};

QTEST_GUILESS_MAIN(DurationTextTest)
#include "tst_durationtext.moc"
