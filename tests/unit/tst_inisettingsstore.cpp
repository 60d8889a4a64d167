/*
 * Tests the INI-file settings store: where the file goes by default, which values are written, how
 * typed values are read back, and what happens with hand-written, wrongly typed, damaged,
 * unreadable and unwritable files. Each test gets a path under a "cfg" folder inside one temporary
 * folder, and cleanup removes that folder, so every test starts with no file. Defaults come from
 * Prefs::registerIn, and several checks open a fresh store on the same path to prove a value
 * reached the file.
 */
#include "Engine/IniSettingsStore.h"
#include "Engine/Prefs.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {
// Returns an empty array when the file cannot be opened, so a missing file compares as empty.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// A failing QVERIFY here returns only from this helper; the calling test still records the
// failure.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

class IniSettingsStoreTest : public QObject
{
    Q_OBJECT
private slots:
    // The "cfg" folder is not created here, so the store itself has to create the missing folder
    // when it first writes.
    void init() { QVERIFY(dir_.isValid()); path_ = dir_.filePath(QStringLiteral("cfg/com.tarnwick.quillmoth.conf")); }
    // The temporary folder stays for all tests; only its "cfg" part is removed between them.
    void cleanup() { QDir(dir_.filePath("cfg")).removeRecursively(); }

    void defaultPathFollowsXdg()
    {
        // With XDG_CONFIG_HOME set, the file sits directly in that folder.
        qputenv("XDG_CONFIG_HOME", "/tmp/xdg-test");
        QCOMPARE(IniSettingsStore::defaultPath(), QStringLiteral("/tmp/xdg-test/com.tarnwick.quillmoth.conf"));
        // Unset again so later tests are not affected, and to check the fallback under the home
        // folder.
        qunsetenv("XDG_CONFIG_HOME");
        QCOMPARE(IniSettingsStore::defaultPath(), QDir::homePath() + "/.config/com.tarnwick.quillmoth.conf");
    }

    void defaultsAreNotWrittenAndWritesSurviveARestart()
    {
        {
            IniSettingsStore store(path_);
            Prefs::registerIn(store);
            QCOMPARE(store.doubleForKey(Prefs::timerMinutes), 10.0);
            // Registering defaults and reading them creates no file.
            QVERIFY(!QFile::exists(path_));
            QSignalSpy changed(&store, &SettingsStore::changed);
            store.setDouble(Prefs::timerMinutes, 45);
            store.setBool(Prefs::noTimeout, true);
            store.setInteger(Prefs::batteryCutoffPercent, 0);
            store.setString(Prefs::lockScreenNote, QStringLiteral("  back at \"3\"\nC:\\temp = ok; # not a comment  "));
            store.setBool(Prefs::lidSleepDisabledByApp, true);
            // One changed signal per set call, and its first argument is the key.
            QCOMPARE(changed.count(), 5);
            QCOMPARE(changed.first().first().toString(), Prefs::timerMinutes);
            QCOMPARE(store.doubleForKey(Prefs::timerMinutes), 45.0); // seen at once
        }
        const QByteArray file = readAll(path_);
        // Writes start with the [General] section.
        QVERIFY(file.startsWith("[General]\n"));
        QVERIFY(!file.contains("keepDisplayOn")); // a default, never written
        QVERIFY(file.contains("noTimeout=true\n"));

        IniSettingsStore again(path_);
        Prefs::registerIn(again);
        QCOMPARE(again.doubleForKey(Prefs::timerMinutes), 45.0);
        QCOMPARE(again.boolForKey(Prefs::noTimeout), true);
        QCOMPARE(again.integerForKey(Prefs::batteryCutoffPercent), 0);
        QCOMPARE(again.boolForKey(Prefs::lidSleepDisabledByApp), true);
        // Never written, so this true comes from the registered default.
        QCOMPARE(again.boolForKey(Prefs::keepDisplayOn), true);
        QCOMPARE(again.stringForKey(Prefs::lockScreenNote).value(),
                 QStringLiteral("  back at \"3\"\nC:\\temp = ok; # not a comment  "));
        // The written file must not be writable by others.
        QCOMPARE(QFileInfo(path_).permissions() & QFileDevice::WriteOther, QFileDevice::Permissions());
    }

    void nonFiniteDecimalsRoundTrip()
    {
        IniSettingsStore store(path_);
        // No defaults are registered; each temporary store reads the file afresh, so NaN and
        // infinity survive writing and reading.
        store.setDouble(Prefs::timerMinutes, NAN);
        QVERIFY(std::isnan(IniSettingsStore(path_).doubleForKey(Prefs::timerMinutes)));
        store.setDouble(Prefs::timerMinutes, INFINITY);
        QVERIFY(std::isinf(IniSettingsStore(path_).doubleForKey(Prefs::timerMinutes)));
    }

    void handWrittenFile()
    {
        QDir().mkpath(QFileInfo(path_).absolutePath());
        // Keys before any section header count as General, lines starting with ";" or "#" are
        // comments, and spaces around "=" are accepted.
        writeAll(path_, "; comment\n# another\ntimerMinutes = 30\n\n[General]\nkeepDisplayOn=false\n"
                        "[Other]\nkept=yes\n");
        IniSettingsStore store(path_);
        Prefs::registerIn(store);
        QCOMPARE(store.doubleForKey(Prefs::timerMinutes), 30.0);
        QCOMPARE(store.boolForKey(Prefs::keepDisplayOn), false);
        store.setBool(Prefs::noTimeout, true);
        const QByteArray file = readAll(path_);
        QVERIFY(file.contains("[Other]\nkept=yes\n")); // sections we do not own are kept
        // Rewriting keeps the hand-written value, but in the store's own form without spaces.
        QVERIFY(file.contains("timerMinutes=30\n"));
    }

    // Values of the wrong type read as the registered default.
    void wrongTypes_data()
    {
        // One line per row; the other keys are missing from the file and read as defaults without
        // a warning.
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("text for a bool") << QByteArray("keepDisplayOn=perhaps");
        QTest::newRow("text for an integer") << QByteArray("batteryCutoffPercent=lots");
        QTest::newRow("text for a decimal") << QByteArray("timerMinutes=ten");
        // "nan" is accepted for a decimal but is the wrong type for an integer.
        QTest::newRow("nan for an integer") << QByteArray("batteryCutoffPercent=nan");
    }
    void wrongTypes()
    {
        QFETCH(QByteArray, line);
        QDir().mkpath(QFileInfo(path_).absolutePath());
        writeAll(path_, "[General]\n" + line + "\n");
        IniSettingsStore store(path_);
        Prefs::registerIn(store);
        // Exactly one wrong-type warning is expected per row, since each row damages only one key.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("wrong type"));
        QCOMPARE(store.boolForKey(Prefs::keepDisplayOn), true);
        QCOMPARE(store.integerForKey(Prefs::batteryCutoffPercent), 20);
        QCOMPARE(store.doubleForKey(Prefs::timerMinutes), 10.0);
        // Logged once only: a second read is silent (an unexpected message would fail the test).
        QCOMPARE(store.boolForKey(Prefs::keepDisplayOn), true);
        QCOMPARE(store.integerForKey(Prefs::batteryCutoffPercent), 20);
        QCOMPARE(store.doubleForKey(Prefs::timerMinutes), 10.0);
    }

    void looseButReadableForms()
    {
        QDir().mkpath(QFileInfo(path_).absolutePath());
        // No defaults are registered: "0" reads as false, "TRUE" as true in any case, "15.0" as
        // the integer 15, and "90" as the decimal 90.
        writeAll(path_, "[General]\nkeepDisplayOn=0\nnoTimeout=TRUE\nbatteryCutoffPercent=15.0\ntimerMinutes=90\n");
        IniSettingsStore store(path_);
        QCOMPARE(store.boolForKey(Prefs::keepDisplayOn), false);
        QCOMPARE(store.boolForKey(Prefs::noTimeout), true);
        QCOMPARE(store.integerForKey(Prefs::batteryCutoffPercent), 15);
        QCOMPARE(store.doubleForKey(Prefs::timerMinutes), 90.0);
    }

    // A file we cannot parse reads as defaults and is kept aside before the first write.
    void damagedFile_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("line without =") << QByteArray("[General]\ntimerMinutes=30\nthis is not ini\n");
        QTest::newRow("unclosed section") << QByteArray("[General\ntimerMinutes=30\n");
        QTest::newRow("not UTF-8") << QByteArray("[General]\ntimerMinutes=30\nlockScreenNote=\xff\xfe\n");
        // The explicit length of 12 keeps the bytes after the NUL, which the plain char-pointer
        // constructor would stop at.
        QTest::newRow("binary") << QByteArray("[General]\0\x01\x02", 12);
    }
    void damagedFile()
    {
        QFETCH(QByteArray, contents);
        QDir().mkpath(QFileInfo(path_).absolutePath());
        writeAll(path_, contents);
        // The warning is given while the constructor reads the file.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot be parsed"));
        IniSettingsStore store(path_);
        Prefs::registerIn(store);
        QCOMPARE(store.doubleForKey(Prefs::timerMinutes), 10.0);
        QCOMPARE(readAll(path_), contents); // reading never touches it
        store.setBool(Prefs::noTimeout, true);
        // The first write moves the damaged file aside under ".corrupt".
        QCOMPARE(readAll(path_ + ".corrupt"), contents);
        // Values from the damaged file are not carried over; only the one value that differs from
        // its default is written.
        QCOMPARE(readAll(path_), QByteArray("[General]\nnoTimeout=true\n"));
        store.setBool(Prefs::noTimeout, false); // moved aside once only
        QVERIFY(!QFile::exists(path_ + ".corrupt.2"));
    }

    void secondDamagedFileDoesNotOverwriteTheFirst()
    {
        QDir().mkpath(QFileInfo(path_).absolutePath());
        // An earlier ".corrupt" already exists, so the next one gets the suffix ".2" instead of
        // replacing it.
        writeAll(path_ + ".corrupt", "older");
        writeAll(path_, "garbage\n");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot be parsed"));
        IniSettingsStore store(path_);
        store.setBool(Prefs::noTimeout, true);
        QCOMPARE(readAll(path_ + ".corrupt"), QByteArray("older"));
        QCOMPARE(readAll(path_ + ".corrupt.2"), QByteArray("garbage\n"));
    }

    void unreadableFile()
    {
        // A folder where the file should be cannot be read as one, even by root.
        QDir().mkpath(path_);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot be read"));
        IniSettingsStore store(path_);
        Prefs::registerIn(store);
        QCOMPARE(store.doubleForKey(Prefs::timerMinutes), 10.0);
        store.setBool(Prefs::noTimeout, true);
        // The folder is moved aside as it is, so the new file can be written at the path.
        QVERIFY(QFileInfo(path_ + ".corrupt").isDir());
        // A fresh store reads the written value back.
        QCOMPARE(IniSettingsStore(path_).boolForKey(Prefs::noTimeout), true);
    }

    void unwritableKeepsTheValueInMemory()
    {
        // The file's folder is a plain file: nothing can be written there, even by root.
        const QString blocked = dir_.filePath(QStringLiteral("cfg/blocked"));
        QDir().mkpath(dir_.filePath(QStringLiteral("cfg")));
        writeAll(blocked, "x");
        // The file's folder would be "blocked", which is a regular file.
        IniSettingsStore store(blocked + QStringLiteral("/com.tarnwick.quillmoth.conf"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Cannot write"));
        store.setBool(Prefs::noTimeout, true);
        // The failed write still leaves the new value readable from the store.
        QCOMPARE(store.boolForKey(Prefs::noTimeout), true);
        store.setBool(Prefs::noTimeout, false); // logged once
        QCOMPARE(store.boolForKey(Prefs::noTimeout), false);
    }

private:
    // One temporary folder for the whole test object, removed when that object is destroyed.
    QTemporaryDir dir_;
    QString path_;
};

QTEST_GUILESS_MAIN(IniSettingsStoreTest)
#include "tst_inisettingsstore.moc"
