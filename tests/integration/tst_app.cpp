#include "RealProgram.h"
#include "TestBuses.h"
#include "XvfbDisplay.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <csignal>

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

private:
    std::unique_ptr<TestBuses> buses_;
    std::unique_ptr<DBusMock> logind_;
    XvfbDisplay x_;
};

QTEST_GUILESS_MAIN(AppTest)
#include "tst_app.moc"
