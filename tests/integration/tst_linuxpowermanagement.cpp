#include "Engine/SleepManager.h"
#include "FakeLidControl.h"
#include "ManualClock.h"
#include "MemorySettingsStore.h"
#include "Platform/Linux/Power/LinuxPowerManagement.h"
#include "TestBuses.h"

#include <QDBusArgument>
#include <QSignalSpy>
#include <QTest>

#include <csignal>

namespace {
const QString login1 = QStringLiteral("org.freedesktop.login1");
const QString login1Path = QStringLiteral("/org/freedesktop/login1");
const QString manager = QStringLiteral("org.freedesktop.login1.Manager");
const QString name = QStringLiteral("Keeping the computer awake on request");

const QString portal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString requestPath = QStringLiteral("/org/freedesktop/portal/desktop/request/1/quillmoth");
const QString gnome = QStringLiteral("org.gnome.SessionManager");
const QString gnomePath = QStringLiteral("/org/gnome/SessionManager");
const QString pm = QStringLiteral("org.freedesktop.PowerManagement");
const QString pmPath = QStringLiteral("/org/freedesktop/PowerManagement/Inhibit");
const QString pmIface = QStringLiteral("org.freedesktop.PowerManagement.Inhibit");
const QString ss = QStringLiteral("org.freedesktop.ScreenSaver");
const QString ssPath = QStringLiteral("/org/freedesktop/ScreenSaver");

// Takes one assertion and waits until it settles.
struct Taker
{
    PowerManagement &power;
    std::optional<bool> held;
    PowerManagement::AssertionID id = 0;
    explicit Taker(PowerManagement &p) : power(p) {}
    bool take(AssertionType type)
    {
        held.reset();
        id = power.createAssertion(type, name, &power, [this](PowerManagement::AssertionID, bool ok) { held = ok; });
        return waitUntil([this] { return held.has_value(); });
    }
};
} // namespace

class LinuxPowerManagementTest : public QObject
{
    Q_OBJECT
public slots:
    // Counts logind's PrepareForSleep signals as they reach this connection.
    void sawPrepareForSleep(bool) { ++prepareForSleepSeen_; }

private slots:
    void initTestCase()
    {
        buses_ = std::make_unique<TestBuses>();
        QVERIFY(buses_->start());
        logind_ = buses_->startLogind();
        QVERIFY(logind_);
    }

    // The desktop inhibitions taken beside the logind lock, by which services run.
    void locksWhileHeld_data()
    {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<bool>("display");
        for (const char *desktop : {"none", "portal", "gnome", "freedesktop"}) {
            QTest::addRow("%s, system", desktop) << QString::fromLatin1(desktop) << false;
            QTest::addRow("%s, display", desktop) << QString::fromLatin1(desktop) << true;
        }
    }
    void locksWhileHeld()
    {
        QFETCH(QString, desktop);
        QFETCH(bool, display);
        std::vector<std::unique_ptr<DBusMock>> mocks;
        if (desktop == "portal") {
            mocks.push_back(startPortal());
            // gnome-session running too must not be used while the portal runs
            mocks.push_back(startGnome());
        } else if (desktop == "gnome") {
            mocks.push_back(startGnome());
        } else if (desktop == "freedesktop") {
            mocks.push_back(startCookieService(pm, pmPath, pmIface));
            mocks.push_back(startCookieService(ss, ssPath, ss));
        }

        LinuxPowerManagement power(buses_->system(), buses_->session(), QStringLiteral(":none"));
        Taker taker(power);
        QVERIFY(taker.take(display ? AssertionType::preventUserIdleDisplaySleep
                                   : AssertionType::preventUserIdleSystemSleep));
        QCOMPARE(taker.held, std::optional<bool>(true));

        const auto held = logindInhibitors(*logind_);
        QCOMPARE(held.size(), 1);
        QCOMPARE(held[0].what, QStringLiteral("idle"));
        QCOMPARE(held[0].who, QStringLiteral("Quillmoth"));
        QCOMPARE(held[0].why, name);
        QCOMPARE(held[0].mode, QStringLiteral("block"));

        const uint flags = display ? 12 : 4;
        if (desktop == "portal") {
            const auto calls = mocks[0]->callsOf(QStringLiteral("Inhibit"));
            QCOMPARE(calls.size(), 1);
            QCOMPARE(calls[0].value(1).toUInt(), flags);
            QVERIFY(mocks[1]->calledMethods().isEmpty());
        } else if (desktop == "gnome") {
            const auto calls = mocks[0]->callsOf(QStringLiteral("Inhibit"));
            QCOMPARE(calls.size(), 1);
            QCOMPARE(calls[0].value(2).toString(), name);
            QCOMPARE(calls[0].value(3).toUInt(), flags);
        } else if (desktop == "freedesktop") {
            QCOMPARE(mocks[0]->callsOf(QStringLiteral("Inhibit")).size(), 1);
            QCOMPARE(mocks[1]->callsOf(QStringLiteral("Inhibit")).size(), display ? 1 : 0);
        }

        power.releaseAssertion(taker.id);
        QVERIFY(waitUntil([&] { return logindInhibitors(*logind_).isEmpty(); }));
        if (desktop == "portal")
            QVERIFY(waitUntil([&] { return mocks[0]->calledMethods(requestPath).contains("Close"); }));
        else if (desktop == "gnome")
            QVERIFY(waitUntil([&] {
                const auto c = mocks[0]->callsOf(QStringLiteral("Uninhibit"));
                return c.size() == 1 && c[0].value(0).toUInt() == 42;
            }));
        else if (desktop == "freedesktop") {
            QVERIFY(waitUntil([&] { return mocks[0]->callsOf(QStringLiteral("UnInhibit")).size() == 1; }));
            QVERIFY(
                waitUntil([&] { return mocks[1]->callsOf(QStringLiteral("UnInhibit")).size() == (display ? 1 : 0); }));
        }
    }

    void logindRefusesNothingStaysHeld()
    {
        // A logind whose Inhibit says no (as polkit would).
        logind_.reset();
        QVERIFY(TestBuses::waitForName(buses_->system(), login1, false));
        auto refusing = buses_->startObject(true, login1, login1Path, manager);
        QVERIFY(refusing);
        refusing->addMethod(
            manager, QStringLiteral("Inhibit"), QStringLiteral("ssss"), QStringLiteral("h"),
            QStringLiteral(
                "raise dbus.exceptions.DBusException('no', name='org.freedesktop.DBus.Error.AccessDenied')"));
        auto gnomeMock = startGnome();

        LinuxPowerManagement power(buses_->system(), buses_->session(), QStringLiteral(":none"));
        Taker taker(power);
        QVERIFY(taker.take(AssertionType::preventUserIdleDisplaySleep));
        QCOMPARE(taker.held, std::optional<bool>(false));
        // What the desktop granted was handed back.
        QVERIFY(waitUntil([&] { return gnomeMock->callsOf(QStringLiteral("Uninhibit")).size() == 1; }));

        // Through the session: the status says so, and the session runs on.
        ManualClock clock;
        MemorySettingsStore store;
        Prefs::registerIn(store);
        store.setBool(Prefs::keepAwakeWithLidClosed, false);
        FakeLidControl lid;
        SleepManager sleep(lid, store, power, clock);
        sleep.activate(600);
        QVERIFY(waitUntil([&] { return sleep.assertionFailed(); }));
        QVERIFY(sleep.isActive());
        QCOMPARE(sleep.assertionID(), 0u);

        refusing.reset();
        QVERIFY(TestBuses::waitForName(buses_->system(), login1, false));
        logind_ = buses_->startLogind();
        QVERIFY(logind_);
    }

    void desktopRefusesLogindLockIsReleased()
    {
        auto gnomeMock = buses_->startObject(false, gnome, gnomePath, gnome);
        QVERIFY(gnomeMock);
        gnomeMock->addMethod(
            gnome, QStringLiteral("Inhibit"), QStringLiteral("susu"), QStringLiteral("u"),
            QStringLiteral("raise dbus.exceptions.DBusException('no', name='org.gnome.SessionManager.GeneralError')"));
        LinuxPowerManagement power(buses_->system(), buses_->session(), QStringLiteral(":none"));
        Taker taker(power);
        QVERIFY(taker.take(AssertionType::preventUserIdleSystemSleep));
        QCOMPARE(taker.held, std::optional<bool>(false));
        QVERIFY(waitUntil([&] { return logindInhibitors(*logind_).isEmpty(); }));
    }

    void releasedBeforeItSettles()
    {
        auto gnomeMock = startGnome();
        LinuxPowerManagement power(buses_->system(), buses_->session(), QStringLiteral(":none"));
        bool called = false;
        const auto id = power.createAssertion(AssertionType::preventUserIdleSystemSleep, name, &power,
                                              [&](PowerManagement::AssertionID, bool) { called = true; });
        power.releaseAssertion(id);
        QVERIFY(waitUntil([&] { return gnomeMock->callsOf(QStringLiteral("Uninhibit")).size() == 1; }));
        QVERIFY(waitUntil([&] { return logindInhibitors(*logind_).isEmpty(); }));
        QVERIFY(!called);
    }

    // Switching "keep display on" in a session: the new locks are in place before the old go.
    void kindSwitchThroughTheSession()
    {
        auto gnomeMock = startGnome();
        LinuxPowerManagement power(buses_->system(), buses_->session(), QStringLiteral(":none"));
        ManualClock clock;
        MemorySettingsStore store;
        Prefs::registerIn(store);
        store.setBool(Prefs::keepAwakeWithLidClosed, false);
        FakeLidControl lid;
        SleepManager sleep(lid, store, power, clock);
        sleep.activate(600);
        QVERIFY(waitUntil([&] { return gnomeMock->callsOf(QStringLiteral("Inhibit")).size() == 1; }));
        QVERIFY(waitUntil([&] { return logindInhibitors(*logind_).size() == 1; }));
        gnomeMock->clearCalls();

        store.setBool(Prefs::keepDisplayOn, false); // the session follows the option by itself
        QVERIFY(waitUntil([&] { return gnomeMock->calledMethods().size() == 2; }));
        QCOMPARE(gnomeMock->calledMethods(), (QStringList{"Inhibit", "Uninhibit"}));
        QCOMPARE(gnomeMock->callsOf(QStringLiteral("Inhibit"))[0].value(3).toUInt(), 4u);
        QVERIFY(waitUntil([&] { return logindInhibitors(*logind_).size() == 1; }));
        QVERIFY(!sleep.assertionFailed());

        sleep.deactivate(SleepManager::EndReason::user());
        QVERIFY(waitUntil([&] { return logindInhibitors(*logind_).isEmpty(); }));
        QVERIFY(waitUntil([&] { return gnomeMock->callsOf(QStringLiteral("Uninhibit")).size() == 2; }));
    }

    void wakeComesFromPrepareForSleep()
    {
        LinuxPowerManagement power(buses_->system(), buses_->session(), QStringLiteral(":none"));
        QSignalSpy woke(&power, &PowerManagement::systemDidWake);
        // A second listener on the same connection: once it has seen both signals, so has the
        // power management, which then must have counted only the second as a wake.
        prepareForSleepSeen_ = 0;
        QVERIFY(buses_->system().connect(login1, login1Path, manager, QStringLiteral("PrepareForSleep"), this,
                                         SLOT(sawPrepareForSleep(bool))));
        logind_->emitSignal(manager, QStringLiteral("PrepareForSleep"), QStringLiteral("b"), {true});
        logind_->emitSignal(manager, QStringLiteral("PrepareForSleep"), QStringLiteral("b"), {false});
        QVERIFY(waitUntil([&] { return prepareForSleepSeen_ == 2; }));
        QCOMPARE(woke.count(), 1);
        buses_->system().disconnect(login1, login1Path, manager, QStringLiteral("PrepareForSleep"), this,
                                    SLOT(sawPrepareForSleep(bool)));
    }

    // A process killed with SIGKILL holds nothing afterwards.
    void nothingLeftAfterSigkill()
    {
        QProcess child;
        child.setProcessEnvironment(buses_->environment());
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-assertion")});
        QVERIFY(child.waitForStarted());
        QVERIFY(waitUntil([&] { return logindInhibitors(*logind_).size() == 1; }));
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished());
        QVERIFY(waitUntil([&] { return logindInhibitors(*logind_).isEmpty(); }));
    }

private:
    std::unique_ptr<DBusMock> startGnome()
    {
        auto m = buses_->startObject(false, gnome, gnomePath, gnome);
        if (m) {
            m->addMethod(gnome, QStringLiteral("Inhibit"), QStringLiteral("susu"), QStringLiteral("u"),
                         QStringLiteral("ret = 42"));
            m->addMethod(gnome, QStringLiteral("Uninhibit"), QStringLiteral("u"), QString(), QString());
        }
        return m;
    }
    std::unique_ptr<DBusMock> startPortal()
    {
        auto m = buses_->startObject(false, portal, portalPath, QStringLiteral("org.freedesktop.portal.Inhibit"));
        if (m) {
            // Each Inhibit hands out a request object whose Close ends the inhibition.
            m->addMethod(
                QStringLiteral("org.freedesktop.portal.Inhibit"), QStringLiteral("Inhibit"), QStringLiteral("sua{sv}"),
                QStringLiteral("o"),
                QStringLiteral("self.AddObject('%1', 'org.freedesktop.portal.Request', {}, [('Close', '', '', '')]); "
                               "ret = '%1'")
                    .arg(requestPath));
        }
        return m;
    }
    std::unique_ptr<DBusMock> startCookieService(const QString &service, const QString &path, const QString &iface)
    {
        auto m = buses_->startObject(false, service, path, iface);
        if (m) {
            m->addMethod(iface, QStringLiteral("Inhibit"), QStringLiteral("ss"), QStringLiteral("u"),
                         QStringLiteral("ret = 7"));
            m->addMethod(iface, QStringLiteral("UnInhibit"), QStringLiteral("u"), QString(), QString());
        }
        return m;
    }

    std::unique_ptr<TestBuses> buses_;
    std::unique_ptr<DBusMock> logind_;
    int prepareForSleepSeen_ = 0;
};

// As a child: take a display assertion on the buses of the environment and wait to be killed.
static int holdAssertion(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    LinuxPowerManagement power(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
    power.createAssertion(AssertionType::preventUserIdleDisplaySleep, name, &power,
                          [](PowerManagement::AssertionID, bool) {});
    return app.exec();
}

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--hold-assertion") == 0)
        return holdAssertion(argc, argv);
    QCoreApplication app(argc, argv);
    LinuxPowerManagementTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_linuxpowermanagement.moc"
