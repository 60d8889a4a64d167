#include "Engine/SleepManager.h"
#include "Platform/Linux/Desktop/FreedesktopNotifications.h"
#include "SessionRig.h"
#include "TestBuses.h"
#include "Tray/SessionNotices.h"

#include <QSignalSpy>
#include <QTest>

namespace {
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");

quint32 showNow(DesktopNotifications &notifications, const DesktopNotifications::Notice &notice, quint32 replaces = 0)
{
    QObject context;
    std::optional<quint32> id;
    notifications.show(notice, replaces, &context, [&](quint32 shown) { id = shown; });
    waitUntil([&] { return id.has_value(); });
    return id.value_or(0xffffffff);
}
} // namespace

class NotificationsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        buses_ = std::make_unique<TestBuses>();
        QVERIFY(buses_->start());
    }

    // A server without buttons gets the notice without actions; the body is escaped where the
    // server reads markup.
    void serverWithoutActions()
    {
        auto server = buses_->startTemplate(QStringLiteral("notification_daemon"), false, service, path);
        QVERIFY(server);
        FreedesktopNotifications notifications(buses_->session());
        const quint32 id = showNow(notifications, {"Summary", "a < b", {{"extend", "+15 min"}}});
        QVERIFY(id != 0);
        const auto calls = server->callsOf(QStringLiteral("Notify"));
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0][0].toString(), QStringLiteral("Quillmoth"));
        QCOMPARE(calls[0][3].toString(), QStringLiteral("Summary"));
        QCOMPARE(calls[0][4].toString(), QStringLiteral("a &lt; b"));
        QCOMPARE(calls[0][5].toStringList(), QStringList());
    }

    // The session's warning through a real server: its buttons, "+15 min" pressed on the server
    // extends the session, a press sent by another connection does nothing, the next notice
    // replaces the shown one.
    void warningAndItsActions()
    {
        auto server = buses_->startTemplate(QStringLiteral("notification_daemon"), false, service, path,
                                            {{"capabilities", "actions body"}});
        QVERIFY(server);
        FreedesktopNotifications notifications(buses_->session());
        SessionRig rig(false);
        SessionNotices notices(*rig.sleep, rig.store, notifications, rig.clock);
        rig.sleep->activate(30 * 60);
        rig.clock.advance(25 * 60);
        QVERIFY(waitUntil([&] { return server->callsOf(QStringLiteral("Notify")).size() == 1; }));
        QVariantList notify = server->callsOf(QStringLiteral("Notify")).constFirst();
        QCOMPARE(notify[3].toString(), QStringLiteral("Keeping awake ends in 5 minutes"));
        QCOMPARE(notify[5].toStringList(), (QStringList{"extend", "+15 min", "stop", "Stop Now"}));
        QCOMPARE(notify[1].toUInt(), 0u);
        const uint id = 1; // the template's first id
        // The server's answer to Notify reaches the program (the mock's call log is written first).
        QTest::qWait(300);

        // Another program on the bus cannot press the button.
        QDBusConnection other = QDBusConnection::connectToBus(buses_->sessionAddress(), QStringLiteral("other"));
        QDBusMessage spoof = QDBusMessage::createSignal(path, service, QStringLiteral("ActionInvoked"));
        spoof << id << QStringLiteral("stop");
        QVERIFY(other.send(spoof));
        const QDateTime end = rig.sleep->endDate();
        server->emitSignal(service, QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                           {id, QStringLiteral("extend")});
        QVERIFY(waitUntil([&] { return rig.sleep->endDate() != end; }));
        QCOMPARE(rig.sleep->endDate(), end.addSecs(15 * 60));
        QVERIFY(rig.sleep->isActive());
        QDBusConnection::disconnectFromBus(QStringLiteral("other"));

        // Withdrawn once the session no longer ends in five minutes.
        QVERIFY(waitUntil([&] { return server->calledMethods().contains(QStringLiteral("CloseNotification")); }));

        // The end of the session, in a notification of its own that replaces a shown one.
        rig.clock.advance(20 * 60);
        QVERIFY(waitUntil([&] { return server->callsOf(QStringLiteral("Notify")).size() == 2; }));
        notify = server->callsOf(QStringLiteral("Notify")).last();
        QCOMPARE(notify[3].toString(), QStringLiteral("Time's up. The computer sleeps as usual"));
        rig.sleep->activate(std::nullopt);
        rig.sleep->deactivate(SleepManager::EndReason::unplugged());
        QVERIFY(waitUntil([&] { return server->callsOf(QStringLiteral("Notify")).size() == 3; }));
        QCOMPARE(server->callsOf(QStringLiteral("Notify")).last()[1].toUInt(), 2u); // the end notice's id
    }

    // No server on the bus: nothing is shown and nothing is logged.
    void noServer()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        FreedesktopNotifications notifications(buses_->session());
        QCOMPARE(showNow(notifications, {"Summary", "Body", {}}), 0u);
        QCOMPARE(showNow(notifications, {"Summary", "Body", {}}), 0u);
    }

private:
    std::unique_ptr<TestBuses> buses_;
};

QTEST_GUILESS_MAIN(NotificationsTest)
#include "tst_notifications.moc"
