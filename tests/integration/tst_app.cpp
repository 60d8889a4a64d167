#include "Engine/IniSettingsStore.h"
#include "Engine/Prefs.h"
#include "TestBuses.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// The real program: single instance, termination signals, start-up with and without a display.
class AppTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        buses_ = std::make_unique<TestBuses>();
        QVERIFY(buses_->start());
        logind_ = buses_->startTemplate(QStringLiteral("logind"), true, QStringLiteral("org.freedesktop.login1"),
                                        QStringLiteral("/org/freedesktop/login1"));
        QVERIFY(logind_);
        // A real X server for the runs that use one.
        xvfb_.setProcessChannelMode(QProcess::SeparateChannels);
        xvfb_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                            QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                            QStringLiteral("1280x800x24")});
        QVERIFY(xvfb_.waitForStarted());
        QVERIFY(waitUntil([&] { return xvfb_.canReadLine(); }));
        display_ = QStringLiteral(":") + QString::fromLatin1(xvfb_.readLine()).trimmed();
    }
    void cleanupTestCase()
    {
        xvfb_.terminate();
        xvfb_.waitForFinished();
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
        QTemporaryDir home;
        QProcess app;
        start(app, home, withDisplay);
        QVERIFY(ready(app));
        // It keeps running until signalled.
        QVERIFY(!app.waitForFinished(500));
        ::kill(pid_t(app.processId()), signal);
        QVERIFY(app.waitForFinished(10000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        // Two signals in a row are fine too.
        start(app, home, withDisplay);
        QVERIFY(ready(app));
        ::kill(pid_t(app.processId()), SIGTERM);
        ::kill(pid_t(app.processId()), SIGTERM);
        QVERIFY(app.waitForFinished(10000));
        QCOMPARE(app.exitCode(), 0);
    }

    void secondCopyLeavesAtOnce()
    {
        QTemporaryDir home;
        QProcess first;
        start(first, home, true);
        QVERIFY(ready(first));
        QVERIFY(!QFile::exists(settingsPath(home)));

        QProcess second;
        start(second, home, true);
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(!QFile::exists(settingsPath(home))); // created nothing
        QCOMPARE(first.state(), QProcess::Running);

        // The lock dies with its holder: a copy started after a SIGKILL runs.
        ::kill(pid_t(first.processId()), SIGKILL);
        QVERIFY(first.waitForFinished(10000));
        QProcess third;
        start(third, home, true);
        QVERIFY(ready(third));
        third.terminate();
        QVERIFY(third.waitForFinished(10000));
        QCOMPARE(third.exitCode(), 0);
    }

private:
    static QString settingsPath(const QTemporaryDir &home)
    {
        return home.filePath(QStringLiteral("config/com.tarnwick.quillmoth.conf"));
    }

    void start(QProcess &app, const QTemporaryDir &home, bool withDisplay)
    {
        QProcessEnvironment env = buses_->environment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        QDir().mkpath(home.filePath(QStringLiteral("runtime")));
        QFile::setPermissions(home.filePath(QStringLiteral("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
        if (withDisplay) {
            env.insert(QStringLiteral("DISPLAY"), display_);
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        } else {
            env.remove(QStringLiteral("DISPLAY"));
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        }
        // The program says "ready" on this category once its launch is done.
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("com.tarnwick.quillmoth.app.debug=true"));
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::SeparateChannels);
        app.start(QStringLiteral(QUILLMOTH_BINARY_DIR "/quillmoth"), {});
        QVERIFY(app.waitForStarted());
    }

    static bool ready(QProcess &app)
    {
        QByteArray seen;
        return waitUntil([&] {
            seen += app.readAllStandardError();
            return seen.contains("ready") || app.state() != QProcess::Running;
        }) && seen.contains("ready");
    }

    std::unique_ptr<TestBuses> buses_;
    std::unique_ptr<DBusMock> logind_;
    QProcess xvfb_;
    QString display_;
};

QTEST_GUILESS_MAIN(AppTest)
#include "tst_app.moc"
