#include "DesktopTools.h"
#include "HeadlessCompositor.h"
#include "ManualClock.h"
#include "Platform/Linux/Power/LinuxPowerManagement.h"
#include "TestBuses.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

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

        QVERIFY(sway_.start(1));
        // swayidle finds logind on the test's system bus.
        env_ = sway_.environment();
        env_.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), buses_->sessionAddress());
        env_.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), buses_->systemAddress());
    }

    void swayidleWaitsWhileHeld()
    {
        ManualClock clock;
        LinuxPowerManagement power(clock, buses_->system(), buses_->session(),
                                   {.waylandDisplay = sway_.socket(), .waylandSession = true});
        std::optional<bool> held;
        const auto id = power.createAssertion(AssertionType::preventUserIdleDisplaySleep, QStringLiteral("test"),
                                              &power, [&](PowerManagement::AssertionID, bool ok) { held = ok; });
        QVERIFY(waitUntil([&] { return held.has_value(); }));
        QCOMPARE(held, std::optional<bool>(true));
        QCOMPARE(power.desktopRoute(), QStringLiteral("zwp_idle_inhibit_manager_v1"));
        QCOMPARE(power.desktopCaveat(), QString());

        // The surface is mapped and takes no place among the windows.
        const auto tree = sway_.run(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_tree")});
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
    std::unique_ptr<TestBuses> buses_;
    std::unique_ptr<DBusMock> logind_;
    QTemporaryDir dir_;
    HeadlessCompositor sway_{HeadlessCompositor::Kind::sway};
    QProcessEnvironment env_; // swayidle's
};

QTEST_GUILESS_MAIN(SwayIdleTest)
#include "tst_swayidle.moc"
