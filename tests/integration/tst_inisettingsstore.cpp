/*
 * Runs IniSettingsStore against real files in a temporary folder and checks the bytes on disk, the
 * values read back and the keys reported through the changed signal. Each slot gets the same path
 * under cfg/ from init, and cleanup deletes cfg/ so no file carries over. Hand edits are made
 * either in place or by a QSaveFile rename, so the store's file watching is tried both ways.
 * Expected warnings are paired with ignoreMessage and failOnWarning, so one occurrence is required
 * and a second one fails the test.
 */
#include "Engine/Prefs.h"
#include "Platform/Linux/IniSettingsStore.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <cmath>

namespace {
// Returns an empty array when the file cannot be opened, so a missing file and an empty one read
// alike; tests also use it on the ".corrupt" copies.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// WriteOnly truncates the existing file and keeps its inode, so the store sees an in-place change
// rather than a new file.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
// Saves the way most editors do: a new file renamed over the old one.
void replaceAll(const QString &path, const QByteArray &bytes)
{
    // QSaveFile writes a temporary file and commit renames it over the path, so the path gets a
    // new inode and a watcher on the old file would see it vanish.
    QSaveFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    QVERIFY(f.commit());
}
// Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type
// bits, so a 0600 file compares as 0600; a failed stat gives 0, and stat follows links to their
// target.
mode_t modeOf(const QString &path)
{
    struct stat st
    {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}
// Gives 0 when stat fails; compared before and after a write to show the file was not replaced.
ino_t inodeOf(const QString &path)
{
    struct stat st
    {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}
// Each recorded emission is a list of arguments whose first is the key; the set drops repeats, so
// tests compare which keys changed, not how often or in which order.
QSet<QString> keysIn(const QSignalSpy &spy)
{
    QSet<QString> keys;
    for (const QList<QVariant> &call : spy)
        keys << call.first().toString();
    return keys;
}
} // namespace

class IniSettingsStoreTest : public QObject
{
    Q_OBJECT
private slots:
    // dir_ is created once with the test object, so every slot shares it; the cfg/ part does not
    // exist yet, and a first write has to create that folder.
    void init()
    {
        QVERIFY(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("cfg/com.tarnwick.quillmoth.conf"));
    }
    // Removes links, the elsewhere/ folder and any .corrupt files with the rest, so each slot
    // starts with no config file.
    void cleanup() { QDir(dir_.filePath("cfg")).removeRecursively(); }

    // The environment is read at each call, not cached: the same process gives two different
    // paths.
    void defaultPathFollowsXdg()
    {
        qputenv("XDG_CONFIG_HOME", "/tmp/xdg-test");
        QCOMPARE(IniSettingsStore::defaultPath(), QStringLiteral("/tmp/xdg-test/com.tarnwick.quillmoth.conf"));
        qunsetenv("XDG_CONFIG_HOME");
        QCOMPARE(IniSettingsStore::defaultPath(), QDir::homePath() + "/.config/com.tarnwick.quillmoth.conf");
    }

    // The first store lives in an inner block so it is destroyed before the file is read and a
    // fresh store opens it; reading a default must not create the file, and each of the five
    // setters emits changed once, the first for timerMinutes.
    void defaultsAreNotWrittenAndWritesSurviveARestart()
    {
        {
            IniSettingsStore store(path_);
            Prefs::registerIn(store);
            QCOMPARE(store.doubleForKey(Prefs::timerMinutes), 10.0);
            QVERIFY(!QFile::exists(path_));
            QSignalSpy changed(&store, &SettingsStore::changed);
            store.setDouble(Prefs::timerMinutes, 45);
            store.setBool(Prefs::noTimeout, true);
            store.setInteger(Prefs::batteryCutoffPercent, 0);
            // Leading and trailing spaces, quotes, a newline, a backslash, '=', ';' and '#' would
            // otherwise be trimmed, split or taken as comment markers; the comparison below needs
            // them back byte for byte.
            store.setString(Prefs::lockScreenNote, QStringLiteral("  back at \"3\"\nC:\\temp = ok; # not a comment  "));
            store.setBool(Prefs::lidSleepDisabledByApp, true);
            QCOMPARE(changed.count(), 5);
            QCOMPARE(changed.first().first().toString(), Prefs::timerMinutes);
            QCOMPARE(store.doubleForKey(Prefs::timerMinutes), 45.0); // seen at once
        }
        const QByteArray file = readAll(path_);
        QVERIFY(file.startsWith("[General]\n"));
        QVERIFY(!file.contains("keepDisplayOn")); // a default, never written
        QVERIFY(file.contains("noTimeout=true\n"));

        IniSettingsStore again(path_);
        Prefs::registerIn(again);
        QCOMPARE(again.doubleForKey(Prefs::timerMinutes), 45.0);
        QCOMPARE(again.boolForKey(Prefs::noTimeout), true);
        QCOMPARE(again.integerForKey(Prefs::batteryCutoffPercent), 0);
        QCOMPARE(again.boolForKey(Prefs::lidSleepDisabledByApp), true);
        // keepDisplayOn was never set, so this true comes from the registered default, not from
        // the file.
        QCOMPARE(again.boolForKey(Prefs::keepDisplayOn), true);
        QCOMPARE(again.stringForKey(Prefs::lockScreenNote).value(),
                 QStringLiteral("  back at \"3\"\nC:\\temp = ok; # not a comment  "));
        // The written file must not be writable by others.
        QCOMPARE(QFileInfo(path_).permissions() & QFileDevice::WriteOther, QFileDevice::Permissions());
    }

    // Each value is read through a new store on the same path, so it has to be written and parsed
    // back, not just kept in memory; no defaults are registered here.
    void nonFiniteDecimalsRoundTrip()
    {
        IniSettingsStore store(path_);
        store.setDouble(Prefs::timerMinutes, NAN);
        QVERIFY(std::isnan(IniSettingsStore(path_).doubleForKey(Prefs::timerMinutes)));
        store.setDouble(Prefs::timerMinutes, INFINITY);
        QVERIFY(std::isinf(IniSettingsStore(path_).doubleForKey(Prefs::timerMinutes)));
    }

    // timerMinutes sits before any section header and has spaces around '=', yet reads as 30, so
    // keys at the top count as [General]; the write keeps every comment, blank line and [Other],
    // and puts the new key after [General]'s last key.
    void handWrittenFile()
    {
        QDir().mkpath(QFileInfo(path_).absolutePath());
        writeAll(path_, "; comment\n# another\ntimerMinutes = 30\n\n[General]\nkeepDisplayOn=false\n"
                        "[Other]\nkept=yes\n");
        IniSettingsStore store(path_);
        Prefs::registerIn(store);
        QCOMPARE(store.doubleForKey(Prefs::timerMinutes), 30.0);
        QCOMPARE(store.boolForKey(Prefs::keepDisplayOn), false);
        store.setBool(Prefs::noTimeout, true);
        QCOMPARE(readAll(path_),
                 QByteArray("; comment\n# another\ntimerMinutes = 30\n\n[General]\nkeepDisplayOn=false\n"
                            "noTimeout=true\n[Other]\nkept=yes\n"));
    }

    // A write changes its own key in the file as it is now, edited by hand since the store
    // read it, and leaves every other byte as it is.
    void writeChangesOnlyItsOwnLine_data()
    {
        QTest::addColumn<QByteArray>("edited");
        QTest::addColumn<QByteArray>("expected");
        // The spacing of the edited line is kept and only its value changes; noTimeout under
        // [Other] is left alone because only [General] keys are the store's.
        QTest::newRow("own line rewritten, its layout kept")
            << QByteArray("# mine\n[General]\n  noTimeout =  false\nkeepDisplayOn=false\n\n[Other]\nnoTimeout=false\n")
            << QByteArray("# mine\n[General]\n  noTimeout =  true\nkeepDisplayOn=false\n\n[Other]\nnoTimeout=false\n");
        // The new key goes after keepDisplayOn but before the comment that follows it, and the
        // last line without a final newline stays as it was.
        QTest::newRow("new key after the last key of [General]")
            << QByteArray("timerMinutes=30\n; note\n[Other]\na=1\n[General]\nkeepDisplayOn=false\n; end\n[More]\nb=2")
            << QByteArray("timerMinutes=30\n; note\n[Other]\na=1\n[General]\nkeepDisplayOn=false\nnoTimeout=true\n; "
                          "end\n[More]\nb=2");
        QTest::newRow("empty [General]") << QByteArray("[Other]\na=1\n[General]\n")
                                         << QByteArray("[Other]\na=1\n[General]\nnoTimeout=true\n");
        // With no [General] at all, a header and the key go at the very top, ahead of the leading
        // comment, where they cannot fall into [Other].
        QTest::newRow("no [General] at all")
            << QByteArray("; mine\n[Other]\na=1\n") << QByteArray("[General]\nnoTimeout=true\n; mine\n[Other]\na=1\n");
        // With a key given twice, the later line is the one that is read and the one rewritten.
        QTest::newRow("the key twice: the line that counts") << QByteArray("[General]\nnoTimeout=1\nnoTimeout=false\n")
                                                             << QByteArray("[General]\nnoTimeout=1\nnoTimeout=true\n");
        QTest::newRow("byte-order mark and CRLF kept")
            << QByteArray("\xEF\xBB\xBF[General]\r\nnoTimeout=false\r\ntimerMinutes=5\r\n")
            << QByteArray("\xEF\xBB\xBF[General]\r\nnoTimeout=true\r\ntimerMinutes=5\r\n");
    }
    // The store first reads lockWhenIdleMinutes=5; the edit then replaces the file without running
    // the event loop, so the watcher has not fired and setBool must read the file as it now is
    // before changing one line.
    void writeChangesOnlyItsOwnLine()
    {
        QFETCH(QByteArray, edited);
        QFETCH(QByteArray, expected);
        QDir().mkpath(QFileInfo(path_).absolutePath());
        writeAll(path_, "[General]\nlockWhenIdleMinutes=5\n");
        IniSettingsStore store(path_);
        Prefs::registerIn(store);
        QSignalSpy changed(&store, &SettingsStore::changed);
        writeAll(path_, edited); // by hand; the watcher has not told the store yet
        store.setBool(Prefs::noTimeout, true);
        QCOMPARE(readAll(path_), expected);
        QCOMPARE(store.boolForKey(Prefs::noTimeout), true);
        // What the edit changed is read too and notified like any change.
        QCOMPARE(store.integerForKey(Prefs::lockWhenIdleMinutes), 0);
        QVERIFY(keysIn(changed).contains(Prefs::lockWhenIdleMinutes));
    }

    // An edit made while the program runs is read and notified for the keys whose value it
    // changed, and only those.
    void handEditIsPickedUp_data()
    {
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("written in place") << true;
        QTest::newRow("replaced by a rename") << false;
    }
    void handEditIsPickedUp()
    {
        QFETCH(bool, inPlace);
        // Chooses per row between an in-place write and a rename that gives a new inode.
        auto edit = [&](const QByteArray &bytes) { inPlace ? writeAll(path_, bytes) : replaceAll(path_, bytes); };
        QDir().mkpath(QFileInfo(path_).absolutePath());
        writeAll(path_, "[General]\nnoTimeout=true\n");
        IniSettingsStore store(path_);
        Prefs::registerIn(store);
        QSignalSpy changed(&store, &SettingsStore::changed);

        // The same values in other words (and a default written out) change nothing.
        edit("[General]\nnoTimeout=1\nkeepDisplayOn=true\ntimerMinutes=30\n");
        // QTRY_VERIFY runs the event loop until the watcher's change arrives or the timeout
        // passes; noTimeout=1 equals the old true and keepDisplayOn=true equals its default, so
        // neither may be reported.
        QTRY_VERIFY(keysIn(changed).contains(Prefs::timerMinutes));
        QCOMPARE(store.doubleForKey(Prefs::timerMinutes), 30.0);
        // A second edit as a sentinel: once it is notified, the first is fully handled.
        edit("[General]\nnoTimeout=1\nkeepDisplayOn=true\ntimerMinutes=30\nbatteryCutoffPercent=5\n");
        QTRY_VERIFY(keysIn(changed).contains(Prefs::batteryCutoffPercent));
        // Exactly these two keys: the rewordings in the first edit produced no notification.
        QCOMPARE(keysIn(changed), (QSet<QString>{Prefs::timerMinutes, Prefs::batteryCutoffPercent}));

        // Our own write is not read back as an edit; the next edit after it is still seen, also
        // once the file was replaced by our write.
        changed.clear();
        // This emits changed for noTimeout itself; the edit that follows also drops timerMinutes
        // and batteryCutoffPercent, which return to their defaults and are notified as changes.
        store.setBool(Prefs::noTimeout, false);
        edit("[General]\nnoTimeout=false\nkeepDisplayOn=false\n");
        QTRY_VERIFY(keysIn(changed).contains(Prefs::keepDisplayOn));
        QCOMPARE(store.boolForKey(Prefs::keepDisplayOn), false);
        QCOMPARE(store.doubleForKey(Prefs::timerMinutes), 10.0); // removed by hand: the default
        QCOMPARE(keysIn(changed), (QSet<QString>{Prefs::noTimeout, Prefs::keepDisplayOn, Prefs::timerMinutes,
                                                 Prefs::batteryCutoffPercent}));
    }

    // Writing through a symbolic link replaces the link's target and keeps the link; the
    // file's permissions stay as they were.
    void linkAndModeKept_data()
    {
        QTest::addColumn<bool>("link");
        QTest::addColumn<int>("mode");
        QTest::newRow("0600 file") << false << 0600;
        QTest::newRow("0640 file") << false << 0640;
        QTest::newRow("link to a 0600 file elsewhere") << true << 0600;
    }
    void linkAndModeKept()
    {
        QFETCH(bool, link);
        QFETCH(int, mode);
        // With a link, the data lives under cfg/elsewhere and path_ becomes a link to it.
        const QString target = link ? dir_.filePath(QStringLiteral("cfg/elsewhere/quillmoth.conf")) : path_;
        QDir().mkpath(QFileInfo(path_).absolutePath());
        QDir().mkpath(QFileInfo(target).absolutePath());
        writeAll(target, "[General]\ntimerMinutes=30\n");
        // The mode is set on the target, not the link, since links carry no permissions of their
        // own.
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), mode_t(mode)), 0);
        if (link)
            QVERIFY(QFile::link(QStringLiteral("elsewhere/quillmoth.conf"), path_)); // relative, as people write them

        IniSettingsStore store(path_);
        Prefs::registerIn(store);
        store.setBool(Prefs::noTimeout, true);
        // After the write, path_ is still a link if it was one, and still a plain file if not.
        QCOMPARE(QFileInfo(path_).isSymLink(), link);
        QCOMPARE(readAll(target), QByteArray("[General]\ntimerMinutes=30\nnoTimeout=true\n"));
        QCOMPARE(int(modeOf(target)), mode);
        // No file matching *.conf.* may be left beside the target after the write.
        QVERIFY(QDir(QFileInfo(target).absolutePath()).entryList({QStringLiteral("*.conf.*")}, QDir::Files).isEmpty());

        // The file behind the link is watched too.
        QSignalSpy changed(&store, &SettingsStore::changed);
        // The edit goes to the target directly, so the store must watch the file the link points
        // to.
        writeAll(target, "[General]\ntimerMinutes=45\nnoTimeout=true\n");
        QTRY_VERIFY(keysIn(changed).contains(Prefs::timerMinutes));
        QCOMPARE(store.doubleForKey(Prefs::timerMinutes), 45.0);
    }

    void linkToAMissingFileCreatesIt()
    {
        QDir().mkpath(dir_.filePath(QStringLiteral("cfg/elsewhere")));
        // An absolute link to a file that does not exist yet; the first write has to create the
        // target through it.
        QVERIFY(QFile::link(dir_.filePath(QStringLiteral("cfg/elsewhere/quillmoth.conf")), path_));
        IniSettingsStore store(path_);
        store.setBool(Prefs::noTimeout, true);
        QVERIFY(QFileInfo(path_).isSymLink());
        QCOMPARE(readAll(dir_.filePath(QStringLiteral("cfg/elsewhere/quillmoth.conf"))),
                 QByteArray("[General]\nnoTimeout=true\n"));
    }

    // A file without any write permission is not replaced, even by root (who could): the value
    // is kept in memory, and that is logged once.
    void readOnlyFileIsNotReplaced()
    {
        QDir().mkpath(QFileInfo(path_).absolutePath());
        writeAll(path_, "[General]\ntimerMinutes=30\n");
        QCOMPARE(::chmod(QFile::encodeName(path_).constData(), 0444), 0);
        // The inode shows below that the file was not replaced by a rename.
        const ino_t inode = inodeOf(path_);
        IniSettingsStore store(path_);
        Prefs::registerIn(store);

        // Two writes follow, yet the read-only warning may appear only once; both values still
        // read back from memory.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("read-only"));
        QTest::failOnWarning(QRegularExpression("read-only"));
        store.setBool(Prefs::noTimeout, true);
        store.setDouble(Prefs::timerMinutes, 60);
        QCOMPARE(store.boolForKey(Prefs::noTimeout), true);
        QCOMPARE(store.doubleForKey(Prefs::timerMinutes), 60.0);
        QCOMPARE(readAll(path_), QByteArray("[General]\ntimerMinutes=30\n"));
        QCOMPARE(inodeOf(path_), inode);
        QCOMPARE(int(modeOf(path_)), 0444);
    }

    // Values of the wrong type read as the registered default.
    void wrongTypes_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("text for a bool") << QByteArray("keepDisplayOn=perhaps");
        QTest::newRow("text for an integer") << QByteArray("batteryCutoffPercent=lots");
        QTest::newRow("text for a decimal") << QByteArray("timerMinutes=ten");
        // "nan" parses as a decimal but not as an integer, so it counts as the wrong type for an
        // integer key.
        QTest::newRow("nan for an integer") << QByteArray("batteryCutoffPercent=nan");
    }
    // Each row spoils one key and leaves the others out, so all three read their defaults (true,
    // 20, 10.0) and only the spoiled one warns.
    void wrongTypes()
    {
        QFETCH(QByteArray, line);
        QDir().mkpath(QFileInfo(path_).absolutePath());
        writeAll(path_, "[General]\n" + line + "\n");
        IniSettingsStore store(path_);
        Prefs::registerIn(store);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("wrong type"));
        QTest::failOnWarning(QRegularExpression("wrong type"));
        QCOMPARE(store.boolForKey(Prefs::keepDisplayOn), true);
        QCOMPARE(store.integerForKey(Prefs::batteryCutoffPercent), 20);
        QCOMPARE(store.doubleForKey(Prefs::timerMinutes), 10.0);
        // Logged once only: a second read is silent.
        QCOMPARE(store.boolForKey(Prefs::keepDisplayOn), true);
        QCOMPARE(store.integerForKey(Prefs::batteryCutoffPercent), 20);
        QCOMPARE(store.doubleForKey(Prefs::timerMinutes), 10.0);
    }

    // No defaults are registered: every key is present, so it is read straight from the file; 0
    // reads as false, TRUE is matched regardless of case, and 15.0 is accepted as the integer 15.
    void looseButReadableForms()
    {
        QDir().mkpath(QFileInfo(path_).absolutePath());
        writeAll(path_, "[General]\nkeepDisplayOn=0\nnoTimeout=TRUE\nbatteryCutoffPercent=15.0\ntimerMinutes=90\n");
        IniSettingsStore store(path_);
        QCOMPARE(store.boolForKey(Prefs::keepDisplayOn), false);
        QCOMPARE(store.boolForKey(Prefs::noTimeout), true);
        QCOMPARE(store.integerForKey(Prefs::batteryCutoffPercent), 15);
        QCOMPARE(store.doubleForKey(Prefs::timerMinutes), 90.0);
    }

    // A stray line (a slip while editing by hand) is skipped and logged once; every good key
    // still counts, and a write keeps the file, stray line included, changing only its own key.
    void strayLineIsSkipped_data()
    {
        QTest::addColumn<QByteArray>("stray");
        QTest::addColumn<int>("lineNumber");
        QTest::newRow("line without =") << QByteArray("this is not ini") << 3;
        QTest::newRow("nothing before =") << QByteArray("=30") << 3;
        QTest::newRow("unclosed section") << QByteArray("[General") << 3;
    }
    // Line numbers count from 1 over the whole file, so the stray line is number 3 in every row.
    void strayLineIsSkipped()
    {
        QFETCH(QByteArray, stray);
        QFETCH(int, lineNumber);
        QDir().mkpath(QFileInfo(path_).absolutePath());
        const QByteArray contents = "[General]\ntimerMinutes=30\n" + stray + "\nkeepAwakeWithLidClosed=false\n";
        writeAll(path_, contents);
        const QRegularExpression skipped(QStringLiteral("skipped line %1\\b").arg(lineNumber));
        QTest::ignoreMessage(QtWarningMsg, skipped);
        QTest::failOnWarning(QRegularExpression(QStringLiteral("skipped|cannot be parsed")));
        // The warning is expected while the store is being built, when the file is first read, and
        // no later read may repeat it.
        IniSettingsStore store(path_);
        Prefs::registerIn(store);
        QCOMPARE(store.doubleForKey(Prefs::timerMinutes), 30.0);
        QCOMPARE(store.boolForKey(Prefs::keepAwakeWithLidClosed), false);
        store.setBool(Prefs::noTimeout, true);
        // A stray line does not make the file damaged: nothing is moved aside, and the write keeps
        // it.
        QVERIFY(!QFile::exists(path_ + ".corrupt"));
        QCOMPARE(readAll(path_),
                 "[General]\ntimerMinutes=30\n" + stray + "\nkeepAwakeWithLidClosed=false\nnoTimeout=true\n");
    }

    // A file we cannot parse reads as defaults and is kept aside before the first write.
    void damagedFile_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("not UTF-8") << QByteArray("[General]\ntimerMinutes=30\nlockScreenNote=\xff\xfe\n");
        // The explicit length of 12 keeps the bytes after the embedded NUL in the array.
        QTest::newRow("binary") << QByteArray("[General]\0\x01\x02", 12);
    }
    // A file that fails to parse is ignored as a whole, so timerMinutes=30 is not read; the first
    // write moves it to .corrupt and writes a new file holding only the written key.
    void damagedFile()
    {
        QFETCH(QByteArray, contents);
        QDir().mkpath(QFileInfo(path_).absolutePath());
        writeAll(path_, contents);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot be parsed"));
        QTest::failOnWarning(QRegularExpression("cannot be parsed")); // once, not at every read
        IniSettingsStore store(path_);
        Prefs::registerIn(store);
        QCOMPARE(store.doubleForKey(Prefs::timerMinutes), 10.0);
        QCOMPARE(readAll(path_), contents); // reading never touches it
        store.setBool(Prefs::noTimeout, true);
        QCOMPARE(readAll(path_ + ".corrupt"), contents);
        QCOMPARE(readAll(path_), QByteArray("[General]\nnoTimeout=true\n"));
        store.setBool(Prefs::noTimeout, false); // moved aside once only
        QVERIFY(!QFile::exists(path_ + ".corrupt.2"));
    }

    void secondDamagedFileDoesNotOverwriteTheFirst()
    {
        QDir().mkpath(QFileInfo(path_).absolutePath());
        // The .corrupt name is already taken, so the damaged file has to go to .corrupt.2 without
        // touching the older copy.
        writeAll(path_ + ".corrupt", "older");
        writeAll(path_, "garbage\xff\n");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot be parsed"));
        IniSettingsStore store(path_);
        store.setBool(Prefs::noTimeout, true);
        QCOMPARE(readAll(path_ + ".corrupt"), QByteArray("older"));
        QCOMPARE(readAll(path_ + ".corrupt.2"), QByteArray("garbage\xff\n"));
    }

    // The folder at the path is moved aside to .corrupt like a damaged file, and the value written
    // afterwards is seen by a new store.
    void unreadableFile()
    {
        // A folder where the file should be cannot be read as one, even by root.
        QDir().mkpath(path_);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot be read"));
        IniSettingsStore store(path_);
        Prefs::registerIn(store);
        QCOMPARE(store.doubleForKey(Prefs::timerMinutes), 10.0);
        store.setBool(Prefs::noTimeout, true);
        QVERIFY(QFileInfo(path_ + ".corrupt").isDir());
        QCOMPARE(IniSettingsStore(path_).boolForKey(Prefs::noTimeout), true);
    }

    // A regular file at cfg/blocked stands in the folder's place, so creating the folder and the
    // file both fail; values stay in memory, and the warning appears only for the first failed
    // write.
    void unwritableKeepsTheValueInMemory()
    {
        // The file's folder is a plain file: nothing can be written there, even by root.
        const QString blocked = dir_.filePath(QStringLiteral("cfg/blocked"));
        QDir().mkpath(dir_.filePath(QStringLiteral("cfg")));
        writeAll(blocked, "x");
        IniSettingsStore store(blocked + QStringLiteral("/com.tarnwick.quillmoth.conf"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Cannot write"));
        QTest::failOnWarning(QRegularExpression("Cannot write"));
        store.setBool(Prefs::noTimeout, true);
        QCOMPARE(store.boolForKey(Prefs::noTimeout), true);
        store.setBool(Prefs::noTimeout, false); // logged once
        QCOMPARE(store.boolForKey(Prefs::noTimeout), false);
    }

private:
    // One temporary folder for the whole test object, removed when the object is destroyed.
    QTemporaryDir dir_;
    // Set by init before every slot and shared by the helpers' callers.
    QString path_;
};

QTEST_GUILESS_MAIN(IniSettingsStoreTest)
#include "tst_inisettingsstore.moc"
