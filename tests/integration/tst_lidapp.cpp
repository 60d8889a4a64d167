// The real program and lid-closed mode: a restore owed by an earlier run is settled at launch.
//
// A session with lid-closed mode on is not driven from here: starting one needs the global
// shortcut or the menu, which this program does not offer yet.

#include "TestBuses.h"

#include <QDBusArgument>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// Runs the installed-in-build program against test buses with a mock logind, to see what it does
// with a lid restore left owed in its settings.
class LidAppTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The buses and the logind mock are started once and shared by every test in the class.
        buses_ = std::make_unique<TestBuses>();
        QVERIFY(buses_->start());
        logind_ = buses_->startTemplate(QStringLiteral("logind"), true, QStringLiteral("org.freedesktop.login1"),
                                        QStringLiteral("/org/freedesktop/login1"));
        QVERIFY(logind_);
    }

    void owedRestoreIsSettledAtLaunch()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("config"))));
        // start() points XDG_CONFIG_HOME at home/config, so this is the settings file the launched
        // program reads.
        const QString settings = home.filePath(QStringLiteral("config/com.tarnwick.quillmoth.conf"));
        {
            QFile file(settings);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // A flag left at true stands for an earlier run that disabled lid sleep and still owes
            // the restore.
            file.write("[General]\nlidSleepDisabledByApp=true\n");
        }

        QProcess app;
        start(app, home);
        // Matches whole lines, so "lidSleepDisabledByApp=true" is never taken for the false line,
        // and a missing file reads as not saying it.
        auto says = [&](const QByteArray &line) {
            QFile file(settings);
            return file.open(QIODevice::ReadOnly) && file.readAll().split('\n').contains(line);
        };
        // Also stops waiting if the program exits, so a crash fails quickly with its stderr in the
        // message.
        QVERIFY2(waitUntil([&] { return says("lidSleepDisabledByApp=false") || app.state() != QProcess::Running; }),
                 app.readAllStandardError().constData());
        QVERIFY(!says("lidSleepDisabledByApp=true"));
        // Settling the restore must not end the program.
        QCOMPARE(app.state(), QProcess::Running);
        // Settling the promise takes no lid lock.
        QVERIFY(!holdsLidLock());

        ::kill(pid_t(app.processId()), SIGTERM);
        // The program must treat SIGTERM as an ordinary exit, ending normally with code 0.
        QVERIFY(app.waitForFinished(10000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        // The settled flag is still on disk after shutdown.
        QVERIFY(says("lidSleepDisabledByApp=false"));
    }

private:
    // True when any inhibitor logind lists, from any holder, includes handle-lid-switch in its
    // colon-separated "what" field.
    bool holdsLidLock()
    {
        const QDBusMessage reply = logind_->call(QStringLiteral("org.freedesktop.login1.Manager"),
                                                 QStringLiteral("ListInhibitors"));
        const auto arg = reply.arguments().value(0).value<QDBusArgument>();
        bool held = false;
        arg.beginArray();
        while (!arg.atEnd()) {
            QString what, who, why, mode;
            uint uid, pid;
            arg.beginStructure();
            // Each entry is (what, who, why, mode, uid, pid); all six must be read to step to the
            // next entry.
            arg >> what >> who >> why >> mode >> uid >> pid;
            arg.endStructure();
            held = held || what.split(u':').contains(QStringLiteral("handle-lid-switch"));
        }
        arg.endArray();
        return held;
    }

    // Launches the program with home, config and runtime directories all under the temporary home,
    // so nothing of the real user is read or written.
    void start(QProcess &app, const QTemporaryDir &home)
    {
        QProcessEnvironment env = buses_->environment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        const QString runtime = home.filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        // Owner-only access, as Qt expects of XDG_RUNTIME_DIR.
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        // No display server is needed: DISPLAY is dropped and Qt renders offscreen.
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::SeparateChannels);
        app.start(QStringLiteral(QUILLMOTH_BINARY_DIR "/quillmoth"), {});
        QVERIFY(app.waitForStarted());
    }

    std::unique_ptr<TestBuses> buses_;
    // Declared after buses_, so it is destroyed before the buses it runs on.
    std::unique_ptr<DBusMock> logind_;
};

QTEST_GUILESS_MAIN(LidAppTest)
#include "tst_lidapp.moc"
