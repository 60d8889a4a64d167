#include "DesktopTools.h"
#include "ManualClock.h"
#include "Platform/Linux/Power/LinuxPowerManagement.h"
#include "TestBuses.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// On a real sway with swayidle: an assertion in a Wayland session where no desktop service
// takes it holds an idle inhibitor the compositor honours, so swayidle's timeout does not fire
// while it is held (whatever swayidle makes of logind) and fires once it is released. Nothing
// shows up as a window in sway's tree. swayidle's one-second timeout is a peer timing: the test
// waits real seconds for it, never for a product timing.
class SwayIdleTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sway")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("swayidle")).isEmpty())
            QSKIP("sway and swayidle are not installed");
        buses_ = std::make_unique<TestBuses>();
        QVERIFY(buses_->start());
        logind_ = buses_->startLogind();
        QVERIFY(logind_);

        // sway refuses to run as root: its runtime folder and config belong to nobody then.
        QVERIFY(dir_.isValid());
        QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                               | QFileDevice::ExeOther | QFileDevice::ReadOther);
        runtime_ = dir_.filePath(QStringLiteral("run"));
        QVERIFY(QDir().mkdir(runtime_));
        QFile::setPermissions(runtime_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile config(dir_.filePath(QStringLiteral("sway.conf")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("output HEADLESS-1 resolution 1280x800\nxwayland disable\n");
        config.close();
        const bool root = ::geteuid() == 0;
        if (root)
            QVERIFY(::chown(runtime_.toLocal8Bit().constData(), 65534, 65534) == 0);

        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        env.insert(QStringLiteral("HOME"), dir_.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_);
        env.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
        env.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
        env.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), buses_->sessionAddress());
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), buses_->systemAddress());
        env_ = env;
        sway_.process.setProcessEnvironment(env);
        sway_.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QStringList swayArgs{QStringLiteral("sway"), QStringLiteral("-c"), config.fileName()};
        if (root)
            sway_.process.start(QStringLiteral("setpriv"),
                                QStringList{"--reuid=65534", "--regid=65534", "--clear-groups"} + swayArgs);
        else
            sway_.process.start(swayArgs.first(), swayArgs.mid(1));
        QVERIFY(sway_.process.waitForStarted());
        QVERIFY(waitUntil([&] { return !socket().isEmpty() && !ipcSocket().isEmpty(); }));
        env_.insert(QStringLiteral("WAYLAND_DISPLAY"), socket());
        env_.insert(QStringLiteral("SWAYSOCK"), ipcSocket());
    }

    void swayidleWaitsWhileHeld()
    {
        ManualClock clock;
        LinuxPowerManagement power(clock, buses_->system(), buses_->session(),
                                   {.waylandDisplay = socket(), .waylandSession = true});
        std::optional<bool> held;
        const auto id = power.createAssertion(AssertionType::preventUserIdleDisplaySleep, QStringLiteral("test"),
                                              &power, [&](PowerManagement::AssertionID, bool ok) { held = ok; });
        QVERIFY(waitUntil([&] { return held.has_value(); }));
        QCOMPARE(held, std::optional<bool>(true));
        QCOMPARE(power.desktopRoute(), QStringLiteral("zwp_idle_inhibit_manager_v1"));
        QCOMPARE(power.desktopCaveat(), QString());

        // The surface is mapped and takes no place among the windows.
        const auto tree = runTool(env_, QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_tree")});
        QVERIFY(tree);
        QVERIFY2(!tree->contains("\"app_id\""), tree->constData());

        const QString fired = dir_.filePath(QStringLiteral("fired"));
        Peer swayidle;
        swayidle.process.setProcessEnvironment(env_);
        swayidle.process.start(QStringLiteral("swayidle"),
                               {QStringLiteral("timeout"), QStringLiteral("1"), QStringLiteral("touch ") + fired});
        QVERIFY(swayidle.process.waitForStarted());
        QVERIFY(!waitUntil([&] { return QFile::exists(fired); }, 3000));

        power.releaseAssertion(id);
        QVERIFY(waitUntil([&] { return QFile::exists(fired); }, 5000));
    }

private:
    QString findIn(const QString &prefix, const QString &suffix) const
    {
        for (const QString &name : QDir(runtime_).entryList(QDir::System | QDir::Files))
            if (name.startsWith(prefix) && name.endsWith(suffix))
                return QDir(runtime_).filePath(name);
        return {};
    }
    QString socket() const
    {
        for (const QString &name : QDir(runtime_).entryList(QDir::System))
            if (name.startsWith(QLatin1String("wayland-")) && !name.endsWith(QLatin1String(".lock")))
                return QDir(runtime_).filePath(name);
        return {};
    }
    QString ipcSocket() const { return findIn(QStringLiteral("sway-ipc."), QStringLiteral(".sock")); }

    std::unique_ptr<TestBuses> buses_;
    std::unique_ptr<DBusMock> logind_;
    QTemporaryDir dir_;
    QString runtime_;
    QProcessEnvironment env_;
    Peer sway_;
};

QTEST_GUILESS_MAIN(SwayIdleTest)
#include "tst_swayidle.moc"
