// KConfigText, the line-by-line editor of KDE configuration files: the Plasma files as they
// ship, KConfig's flags and locales, line endings, and text that is not a KConfig file.

#include "Platform/Linux/Lid/KConfigText.h"

#include <QFile>
#include <QtTest>

#include <optional>

namespace {
QByteArray fixture(const QString &name)
{
    QFile file(QStringLiteral(QUILLMOTH_TEST_DATA_DIR "/desktoplid/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class TestKConfigText : public QObject
{
    Q_OBJECT

private slots:
    void editsKeepOtherLinesAndGarbageIsRejected_data();
    void editsKeepOtherLinesAndGarbageIsRejected();
};

void TestKConfigText::editsKeepOtherLinesAndGarbageIsRejected_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plasma 5.27 profiles") << fixture(QStringLiteral("powermanagementprofilesrc")) << true;
    QTest::newRow("plasma 6") << fixture(QStringLiteral("powerdevilrc")) << true;
    QTest::newRow("flags and locales") << QByteArray("[A][$e]\nName[de]=x\nkey[$e]=$HOME\n# c\n") << true;
    QTest::newRow("crlf, no final line feed") << QByteArray("[A][B]\r\nk=v\r\nx=1") << true;
    QTest::newRow("unclosed header") << QByteArray("[AC][HandleButtonEvents\nlidAction=1\n") << false;
    QTest::newRow("entry without =") << QByteArray("[AC]\nlidAction 1\n") << false;
    QTest::newRow("binary") << QByteArray("[AC]\nk=\xff\xfe\n", 10) << false;
    QTest::newRow("NUL byte") << QByteArray("[AC]\nk=v\0\n", 10) << false;
}

void TestKConfigText::editsKeepOtherLinesAndGarbageIsRejected()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    auto config = KConfigText::parse(text);
    QCOMPARE(config.has_value(), valid);
    if (!valid)
        return;
    QCOMPARE(config->text(), text);

    // Set a key in place, in an existing group, in a new group; take it all back out.
    const KConfigText::GroupPath existing = config->groups().value(0), added{"New", "Group"};
    const auto before = config->entryLine(existing, "probe");
    config->setEntry(existing, "probe", "1");
    config->setEntry(added, "probe", "2");
    QCOMPARE(config->entryLine(existing, "probe"), std::optional<QByteArray>("probe=1"));
    QCOMPARE(config->entryLine(added, "probe"), std::optional<QByteArray>("probe=2"));
    QVERIFY(KConfigText::parse(config->text()));
    QVERIFY(!before);
    config->removeEntry(existing, "probe");
    config->removeEntry(added, "probe");
    config->removeGroupIfEmpty(added);
    QCOMPARE(config->text(), text);
}

QTEST_GUILESS_MAIN(TestKConfigText)
#include "tst_kconfigtext.moc"
