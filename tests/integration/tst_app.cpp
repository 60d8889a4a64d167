#include "Platform/Linux/SingleInstanceLock.h"
#include "RealProgram.h"
#include "TestBuses.h"
#include "XvfbDisplay.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <csignal>
#include <unistd.h>

namespace {
// The signal mask a process blocks, from /proc; 0 when it cannot be read.
quint64 blockedSignals(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("SigBlk:"))
            return line.mid(7).trimmed().toULongLong(nullptr, 16);
    return 0;
}
} // namespace

namespace {
// Every entry under the given folders with its size and times: what a program could have
// created or changed there.
QStringList snapshot(const QStringList &folders)
{
    QStringList entries;
    for (const QString &folder : folders) {
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            entries << QStringLiteral("%1 %2 %3 %4")
                           .arg(info.filePath())
                           .arg(info.size())
                           .arg(info.lastModified().toMSecsSinceEpoch())
                           .arg(info.metadataChangeTime().toMSecsSinceEpoch());
        }
    }
    entries.sort();
    return entries;
}
} // namespace

// The real program: single instance, termination signals, start-up with and without a display.
class AppTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        buses_ = std::make_unique<TestBuses>();
        QVERIFY(buses_->start());
        logind_ = buses_->startLogind();
        QVERIFY(logind_);
        QVERIFY(x_.start());
    }

    void quitsCleanlyOnEachSignal_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("withDisplay");
        QTest::newRow("SIGTERM, X11") << int(SIGTERM) << true;
        QTest::newRow("SIGINT, X11") << int(SIGINT) << true;
        QTest::newRow("SIGHUP, X11") << int(SIGHUP) << true;
        QTest::newRow("SIGTERM, no display") << int(SIGTERM) << false;
    }
    void quitsCleanlyOnEachSignal()
    {
        QFETCH(int, signal);
        QFETCH(bool, withDisplay);
        RealProgram app(*buses_, withDisplay ? x_.name() : QString());
        QVERIFY(app.start());
        // It keeps running until signalled.
        QVERIFY(!app.process.waitForFinished(500));
        QVERIFY(app.stop(signal));
        // Two signals in a row are fine too.
        QVERIFY(app.start());
        ::kill(pid_t(app.process.processId()), SIGTERM);
        QVERIFY(app.stop(SIGTERM));
    }

    // A FIFO where the desktop picture (or feh's record of it) should be never opens: the
    // program starts, quits on the first signal and the next launch runs.
    void fifoAsDesktopPictureNeverHangs_data()
    {
        QTest::addColumn<bool>("fifoIsFehbg");
        QTest::newRow("picture is a FIFO") << false;
        QTest::newRow("~/.fehbg is a FIFO") << true;
    }
    void fifoAsDesktopPictureNeverHangs()
    {
        QFETCH(bool, fifoIsFehbg);
        RealProgram app(*buses_, x_.name());
        const QString fehbg = QDir(app.home()).filePath(QStringLiteral(".fehbg"));
        const QString picture = QDir(app.home()).filePath(QStringLiteral("wall.jpg"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifoIsFehbg ? fehbg : picture).constData(), 0600), 0);
        if (!fifoIsFehbg) {
            QFile record(fehbg);
            QVERIFY(record.open(QIODevice::WriteOnly));
            record.write("#!/bin/sh\nfeh --no-fehbg --bg-fill '" + picture.toUtf8() + "'\n");
        }
        app.extraEnvironment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QString());
        QVERIFY(app.start());
        QVERIFY(app.stop(SIGTERM));
        QVERIFY(app.start());
        QVERIFY(app.stop(SIGTERM));
    }

    void secondCopyLeavesAtOnce()
    {
        RealProgram first(*buses_, x_.name());
        QVERIFY(first.start());
        QVERIFY(!QFile::exists(first.settingsPath()));
        const QStringList watched{first.home() + QStringLiteral("/config"),
                                  first.home() + QStringLiteral("/XDG_RUNTIME_DIR")};
        const QStringList before = snapshot(watched);
        QVERIFY(!before.isEmpty()); // the first copy's instance lock is there

        // A second copy in the same home (same runtime folder and settings).
        QProcess second;
        second.setProcessEnvironment(first.process.processEnvironment());
        second.start(first.process.program(), {});
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        // It created and changed nothing in the config and runtime folders ...
        QCOMPARE(snapshot(watched), before);
        // ... and the snapshot would have shown a file created in either of them.
        for (const QString &folder : watched) {
            const QString probe = folder + QStringLiteral("/probe");
            QVERIFY(QFile(probe).open(QIODevice::WriteOnly));
            QVERIFY(snapshot(watched) != before);
            QVERIFY(QFile::remove(probe));
        }
        QCOMPARE(first.process.state(), QProcess::Running);

        // The lock dies with its holder: a copy started after a SIGKILL runs.
        ::kill(pid_t(first.process.processId()), SIGKILL);
        QVERIFY(first.process.waitForFinished(10000));
        QVERIFY(first.start());
        QVERIFY(first.stop());
    }

    // A signal that arrives during start-up waits for the loop, then ends the program cleanly.
    void signalDuringStartUpQuitsCleanly()
    {
        RealProgram app(*buses_, x_.name());
        QVERIFY(app.launch(app.environment()));
        const qint64 pid = app.process.processId();
        const quint64 term = quint64(1) << (SIGTERM - 1);
        QVERIFY2(waitUntil([&] { return (blockedSignals(pid) & term) || app.errors().contains("ready"); }, 10000)
                     && !app.errors().contains("ready"),
                 "the program did not hold SIGTERM back during start-up");
        ::kill(pid_t(pid), SIGTERM);
        QVERIFY(app.process.waitForFinished(20000));
        QCOMPARE(app.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.process.exitCode(), 0);
    }

    // Without a display Qt's platform plugin would abort; the program says why and exits 1.
    void withoutDisplayExitsWithOneLine_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("platform");
        QTest::newRow("nothing set") << QString() << QString();
        QTest::newRow("unreachable X display") << QStringLiteral(":4095") << QString();
        QTest::newRow("xcb named, no display") << QString() << QStringLiteral("xcb");
    }
    void withoutDisplayExitsWithOneLine()
    {
        QFETCH(QString, display);
        QFETCH(QString, platform);
        RealProgram app(*buses_);
        QProcessEnvironment env = app.environment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        if (!display.isEmpty())
            env.insert(QStringLiteral("DISPLAY"), display);
        if (!platform.isEmpty())
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        QVERIFY(app.launch(env));
        QVERIFY(app.process.waitForFinished(20000));
        QCOMPARE(app.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.process.exitCode(), 1);
        const QList<QByteArray> lines = app.errors().trimmed().split('\n');
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].startsWith("Quillmoth needs a graphical session"), lines[0].constData());
    }

    // Only "another copy is running" is quiet; an unusable lock says so and exits non-zero.
    void unusableLockExitsWithOneLine()
    {
        RealProgram app(*buses_);
        QProcessEnvironment env = app.environment();
        // The lock file's name taken by a folder.
        QVERIFY(QDir().mkpath(env.value(QStringLiteral("XDG_RUNTIME_DIR"))
                              + QStringLiteral("/com.tarnwick.quillmoth.lock")));
        QVERIFY(app.launch(env));
        QVERIFY(app.process.waitForFinished(20000));
        QCOMPARE(app.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.process.exitCode(), 1);
        const QList<QByteArray> lines = app.errors().trimmed().split('\n');
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].startsWith("Quillmoth cannot start: the single-instance lock is unusable"),
                 lines[0].constData());
        QVERIFY(!QFile::exists(app.settingsPath()));
    }

    // Without a runtime folder the lock lives in a folder of the temporary folder that only
    // this user owns; a folder anyone else could have made or can enter is refused.
    void fallbackLockFolderIsPrivate()
    {
        QTemporaryDir tmp;
        const QString folder = tmp.filePath(QStringLiteral("quillmoth-%1").arg(::getuid()));
        {
            SingleInstanceLock lock;
            QCOMPARE(lock.tryAcquire(folder), SingleInstanceLock::Result::acquired);
            QCOMPARE(int(QFileInfo(folder).permissions() & 0x0777),
                     int(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser));
            SingleInstanceLock second;
            QCOMPARE(second.tryAcquire(folder), SingleInstanceLock::Result::heldElsewhere);
        }
        // Open to others.
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
        SingleInstanceLock open;
        QCOMPARE(open.tryAcquire(folder), SingleInstanceLock::Result::failed);
        // A symbolic link to a folder of ours.
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(QDir().mkpath(tmp.filePath(QStringLiteral("elsewhere"))));
        QVERIFY(QFile::link(tmp.filePath(QStringLiteral("elsewhere")), folder));
        SingleInstanceLock linked;
        QCOMPARE(linked.tryAcquire(folder), SingleInstanceLock::Result::failed);
        // Another account's folder (only root can make one).
        if (::getuid() == 0) {
            QVERIFY(QFile::remove(folder));
            QCOMPARE(::mkdir(QFile::encodeName(folder).constData(), 0700), 0);
            QCOMPARE(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
            SingleInstanceLock squatted;
            QCOMPARE(squatted.tryAcquire(folder), SingleInstanceLock::Result::failed);
        }
    }

private:
    std::unique_ptr<TestBuses> buses_;
    std::unique_ptr<DBusMock> logind_;
    XvfbDisplay x_;
};

QTEST_GUILESS_MAIN(AppTest)
#include "tst_app.moc"
