// DesktopScreenLock against mocked desktop lock screens (GNOME's screen shield, a
// org.freedesktop.ScreenSaver lock screen, logind's session lock) on private buses: which one it
// picks, and that a lock counts only once the desktop reports it active.

#include "ManualClock.h"
#include "Platform/Linux/Desktop/DesktopScreenLock.h"
#include "TestBuses.h"

#include <QtTest>

#include <memory>
#include <optional>

namespace {
const QString gnomeName = QStringLiteral("org.gnome.ScreenSaver");
const QString gnomePath = QStringLiteral("/org/gnome/ScreenSaver");
const QString freedesktopName = QStringLiteral("org.freedesktop.ScreenSaver");
const QString freedesktopPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString sessionPath = QStringLiteral("/org/freedesktop/login1/session/c1");

// What a mocked lock screen does when asked to lock.
enum class Behaviour {
    locksAndSignals, // active at once, with ActiveChanged (or LockedHint's PropertiesChanged)
    locksSilently,   // active at once, no signal: only asking shows it
    refuses,         // answers the request with an error
    ignores,         // accepts the request and never locks
    noLockScreen,    // the service only forwards inhibitions (gnome-settings-daemon's proxy)
};

using Kind = DesktopScreenLock::Kind;
} // namespace

// Registering the enum with the meta-type system lets QTest::addColumn<Behaviour> and QFETCH store
// it in and read it back from the data rows.
Q_DECLARE_METATYPE(Behaviour)

class TestDesktopScreenLock : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The private buses are started once for the whole class, while mocks are started per data
        // row and kept in mocks_.
        buses_ = std::make_unique<TestBuses>();
        QVERIFY(buses_->start());
    }
    // cleanup runs after each data row, so mocks_ starts every row empty and front() and back() in
    // lockCountsOnlyOnceActive only ever see that row's mocks.
    void cleanup() { mocks_.clear(); }

    void picksTheDesktopsLockScreen_data();
    void picksTheDesktopsLockScreen();
    void lockCountsOnlyOnceActive_data();
    void lockCountsOnlyOnceActive();

private:
    void startScreenSaver(const QString &name, const QString &path, Behaviour behaviour);
    // logind with our session c1 (or none), whose Lock behaves as given.
    void startLogind(bool withSession, Behaviour behaviour = Behaviour::ignores);

    std::unique_ptr<TestBuses> buses_;
    std::vector<std::unique_ptr<DBusMock>> mocks_;
};

void TestDesktopScreenLock::startScreenSaver(const QString &name, const QString &path, Behaviour behaviour)
{
    // The bus name is also used as the interface name, the way both screensaver services here are
    // addressed.
    auto mock = buses_->startObject(false, name, path, name);
    QVERIFY(mock);
    // A forwarding proxy gets only Inhibit, with no Active property, GetActive or Lock, so it is
    // on the bus without looking like a lock screen.
    if (behaviour == Behaviour::noLockScreen) {
        mock->addMethod(name, QStringLiteral("Inhibit"), QStringLiteral("ss"), QStringLiteral("u"),
                        QStringLiteral("ret = 1"));
        mocks_.push_back(std::move(mock));
        return;
    }
    // Active starts false, so a lock shows only once Lock flips it; GetActive reads this same
    // property, so a silent lock is still seen when asked.
    mock->addProperties(name, {{QStringLiteral("Active"), false}});
    mock->addMethod(name, QStringLiteral("GetActive"), QString(), QStringLiteral("b"),
                    QStringLiteral("ret = self.Get('%1', 'Active')").arg(name));
    const QString activate = QStringLiteral("self.UpdateProperties('%1', {'Active': dbus.Boolean(True)})").arg(name);
    QString code;
    switch (behaviour) {
    case Behaviour::locksAndSignals:
        code = activate + QStringLiteral("; self.EmitSignal('%1', 'ActiveChanged', 'b', [True])").arg(name);
        break;
    case Behaviour::locksSilently:
        code = activate;
        break;
    // The Lock call gets an error reply instead of a normal return, and Active stays false.
    case Behaviour::refuses:
        code = QStringLiteral("raise dbus.exceptions.DBusException('Not supported', "
                              "name='org.freedesktop.DBus.Error.NotSupported')");
        break;
    case Behaviour::ignores:
    case Behaviour::noLockScreen:
        code = QStringLiteral("pass");
        break;
    }
    // Lock takes no arguments and returns nothing; its effect is only what code does to Active and
    // the signal.
    mock->addMethod(name, QStringLiteral("Lock"), QString(), QString(), code);
    mocks_.push_back(std::move(mock));
}

void TestDesktopScreenLock::startLogind(bool withSession, Behaviour behaviour)
{
    // logind is always started, but withSession false leaves it with no session, so it offers no
    // lock route.
    auto logind = buses_->startLogind();
    QVERIFY(logind);
    if (withSession) {
        // The session id c1 matches the one handed to DesktopScreenLock in both tests.
        const QDBusMessage added =
            logind->control(QStringLiteral("AddSession"),
                            {QStringLiteral("c1"), QStringLiteral("seat0"), 1000u, QStringLiteral("user"), true});
        QCOMPARE(added.type(), QDBusMessage::ReplyMessage);
        // As logind does for a desktop that follows its lock request (the template only signals).
        if (behaviour == Behaviour::locksAndSignals)
            logind->addMethod(sessionInterface, QStringLiteral("Lock"), QString(), QString(),
                              QStringLiteral("self.EmitSignal('%1', 'Lock', '', []); "
                                             "self.UpdateProperties('%1', {'LockedHint': dbus.Boolean(True)})")
                                  .arg(sessionInterface),
                              sessionPath);
    }
    // logind is pushed last, so it is mocks_.back(), and a screensaver started before it is
    // mocks_.front().
    mocks_.push_back(std::move(logind));
}

// Each row sets what is on the buses and the route expected. In "nothing, no session", GNOME is
// absent, freedesktop is only a proxy and logind has no session, so kind is none and availability
// is unavailable.
void TestDesktopScreenLock::picksTheDesktopsLockScreen_data()
{
    QTest::addColumn<Behaviour>("gnome"); // noLockScreen: not running at all
    QTest::addColumn<Behaviour>("freedesktop");
    QTest::addColumn<bool>("session");
    QTest::addColumn<Kind>("kind");
    using B = Behaviour;
    QTest::newRow("GNOME Shell (with gsd's forwarding proxy)")
        << B::locksAndSignals << B::noLockScreen << true << Kind::gnome;
    QTest::newRow("KDE") << B::noLockScreen << B::locksAndSignals << true << Kind::screenSaver;
    QTest::newRow("a forwarding proxy only: logind") << B::noLockScreen << B::noLockScreen << true << Kind::logind;
    QTest::newRow("nothing, no session") << B::noLockScreen << B::noLockScreen << false << Kind::none;
}

void TestDesktopScreenLock::picksTheDesktopsLockScreen()
{
    QFETCH(Behaviour, gnome);
    QFETCH(Behaviour, freedesktop);
    QFETCH(bool, session);
    QFETCH(Kind, kind);
    // With noLockScreen in the gnome column, GNOME's name is not started at all, while the
    // freedesktop name is always started, either as a proxy or as a lock screen.
    if (gnome != Behaviour::noLockScreen)
        startScreenSaver(gnomeName, gnomePath, gnome);
    startScreenSaver(freedesktopName, freedesktopPath, freedesktop);
    startLogind(session);

    ManualClock clock;
    // The ManualClock moves only when the test advances it, so no deadline can pass during these
    // waits.
    DesktopScreenLock desk(buses_->session(), buses_->system(), clock, QStringLiteral("c1"));
    QSignalSpy changes(&desk, &DesktopLocking::availabilityChanged);
    desk.probe();
    // probe answers asynchronously: right after the call the state is still probing, and the
    // result arrives through the event loop.
    QCOMPARE(desk.availability(), DesktopLocking::Availability::probing);
    QVERIFY(waitUntil([&] { return desk.availability() != DesktopLocking::Availability::probing; }));
    QCOMPARE(desk.kind(), kind);
    QCOMPARE(desk.availability(),
             kind == Kind::none ? DesktopLocking::Availability::unavailable : DesktopLocking::Availability::available);
    // Exactly one availabilityChanged over the whole probe, even though availability passed
    // through probing first.
    QCOMPARE(changes.size(), 1);
}

void TestDesktopScreenLock::lockCountsOnlyOnceActive_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<Behaviour>("behaviour");
    QTest::addColumn<bool>("locked");
    using B = Behaviour;
    QTest::newRow("GNOME, signalled") << Kind::gnome << B::locksAndSignals << true;
    QTest::newRow("GNOME, only asked") << Kind::gnome << B::locksSilently << true;
    QTest::newRow("KDE, signalled") << Kind::screenSaver << B::locksAndSignals << true;
    QTest::newRow("KDE, refused") << Kind::screenSaver << B::refuses << false;
    QTest::newRow("KDE, ignored") << Kind::screenSaver << B::ignores << false;
    QTest::newRow("logind, LockedHint follows") << Kind::logind << B::locksAndSignals << true;
    QTest::newRow("logind, nobody listens") << Kind::logind << B::ignores << false;
}

void TestDesktopScreenLock::lockCountsOnlyOnceActive()
{
    QFETCH(Kind, kind);
    QFETCH(Behaviour, behaviour);
    QFETCH(bool, locked);
    // Only the lock screen of the row's kind is started. logind always has session c1, but its
    // Lock acts only in logind rows, so in the GNOME and KDE rows a working logind is present and
    // not chosen.
    if (kind == Kind::gnome)
        startScreenSaver(gnomeName, gnomePath, behaviour);
    if (kind == Kind::screenSaver)
        startScreenSaver(freedesktopName, freedesktopPath, behaviour);
    startLogind(true, kind == Kind::logind ? behaviour : Behaviour::ignores);

    ManualClock clock;
    DesktopScreenLock desk(buses_->session(), buses_->system(), clock, QStringLiteral("c1"));
    desk.probe();
    QVERIFY(waitUntil([&] { return desk.availability() != DesktopLocking::Availability::probing; }));
    // Checking the route first makes sure the Lock call below goes to the expected peer.
    QCOMPARE(desk.kind(), kind);

    QObject context;
    QList<bool> answers;
    desk.lock(&context, [&](bool l) { answers << l; });
    // Both requests must lead to a single Lock call on the peer, and both callbacks get the same
    // answer.
    desk.lock(&context, [&](bool l) { answers << l; }); // joins the request in flight
    // For GNOME or KDE, mocks_ is [screensaver, logind], so front() is the screensaver; for logind
    // only the logind mock is started, so back() is logind.
    DBusMock &peer = kind == Kind::logind ? *mocks_.back() : *mocks_.front();
    // logind's Lock is on the session object at sessionPath; for the screensaver mocks an empty
    // path is passed to calledMethods.
    const QString path = kind == Kind::logind ? sessionPath : QString();
    QVERIFY(waitUntil([&] { return peer.calledMethods(path).contains(QStringLiteral("Lock")); }));
    QCOMPARE(peer.calledMethods(path).count(QStringLiteral("Lock")), 1);
    if (behaviour == Behaviour::ignores) {
        // Nothing comes: the answer waits for the deadline, not for ever.
        QTest::qWait(100);
        QVERIFY(answers.isEmpty());
        // Moving the clock by confirmSeconds reaches the confirmation deadline, and both pending
        // callbacks then get false. Refusal answers without this step.
        clock.advance(DesktopScreenLock::confirmSeconds);
    }
    QVERIFY(waitUntil([&] { return answers.size() == 2; }));
    QCOMPARE(answers, (QList<bool>{locked, locked}));
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with an event loop but no GUI.
QTEST_GUILESS_MAIN(TestDesktopScreenLock)
#include "tst_desktopscreenlock.moc"
