#include "Engine/Prefs.h"
#include "Engine/SleepManager.h"
#include "FakeNotifications.h"
#include "SessionRig.h"
#include "Tray/SessionNotices.h"

#include <QSignalSpy>
#include <QTest>

namespace {
using Reason = SleepManager::EndReason;

struct Rig : SessionRig
{
    explicit Rig(bool lidClosedMode = false) : SessionRig(lidClosedMode)
    {
        notices = std::make_unique<SessionNotices>(*sleep, store, server, clock);
    }
    // Lets the fake server's answers arrive.
    void settle()
    {
        for (int i = 0; i < 4; ++i) // an answer may queue the next request
            QCoreApplication::processEvents();
    }
    QStringList keys(int index) const
    {
        QStringList list;
        for (const auto &action : server.shown.value(index).notice.actions)
            list << action.key;
        return list;
    }

    FakeNotifications server;
    std::unique_ptr<SessionNotices> notices;
};
} // namespace

class SessionNoticesTest : public QObject
{
    Q_OBJECT
private slots:
    // Five minutes before a timed end, once per session; "+15 min" extends and withdraws it.
    void warnsOnceBeforeTheEnd()
    {
        Rig r;
        r.sleep->activate(30 * 60);
        r.clock.advance(25 * 60 - 1);
        r.settle();
        QVERIFY(r.server.shown.isEmpty());
        r.clock.advance(1);
        r.settle();
        QCOMPARE(r.server.summaries(), QStringList{"Keeping awake ends in 5 minutes"});
        QCOMPARE(r.keys(0), (QStringList{"extend", "stop"}));

        const QDateTime end = r.sleep->endDate();
        r.server.press(r.server.shown[0].id, QStringLiteral("extend"));
        r.settle();
        QCOMPARE(r.sleep->endDate(), end.addSecs(15 * 60));
        QCOMPARE(r.server.closedIds, QList<quint32>{r.server.shown[0].id});

        // No second warning for the same session; its end is told.
        r.clock.advance(20 * 60);
        r.settle();
        QCOMPARE(r.server.summaries(),
                 (QStringList{"Keeping awake ends in 5 minutes", "Time's up. The computer sleeps as usual"}));
    }

    // Sessions under ten minutes get no warning; "Stop Now" ends the session as the user.
    void shortSessionsAndStopNow()
    {
        Rig r;
        r.sleep->activate(9 * 60);
        r.clock.advance(8 * 60);
        r.settle();
        QVERIFY(r.server.shown.isEmpty());
        r.sleep->activate(10 * 60);
        r.clock.advance(5 * 60);
        r.settle();
        QCOMPARE(r.server.shown.size(), 1);
        r.server.press(r.server.shown[0].id, QStringLiteral("stop"));
        r.settle();
        QVERIFY(!r.sleep->isActive());
        QCOMPARE(r.sleep->lastEndReason(), std::optional(Reason::user()));
        QCOMPARE(r.server.shown.size(), 1); // the user's own stop is not announced
        QCOMPARE(r.server.closedIds.size(), 1);
        // An action from a notification that is not ours (or no longer shown) does nothing.
        r.sleep->activate(3600);
        r.server.press(99, QStringLiteral("stop"));
        r.server.press(r.server.shown[0].id, QStringLiteral("stop"));
        QVERIFY(r.sleep->isActive());
    }

    void endReasons_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("summary"); // empty: nothing shown
        QTest::newRow("time's up") << int(Reason::Kind::timer) << "Time's up. The computer sleeps as usual";
        QTest::newRow("low battery") << int(Reason::Kind::lowBattery) << "Stopped at 15% battery";
        QTest::newRow("unplugged") << int(Reason::Kind::unplugged) << "Stopped. Power unplugged";
        QTest::newRow("hot") << int(Reason::Kind::overheating) << "Stopped. The computer was running hot";
        QTest::newRow("user") << int(Reason::Kind::user) << "";
    }
    void endReasons()
    {
        QFETCH(int, kind);
        QFETCH(QString, summary);
        Rig r;
        r.sleep->activate(std::nullopt);
        r.sleep->deactivate({Reason::Kind(kind), 15});
        r.settle();
        QCOMPARE(r.server.summaries(), summary.isEmpty() ? QStringList() : QStringList{summary});
    }

    // One notification at a time: each replaces the last one still shown.
    void replacesInsteadOfStacking()
    {
        Rig r;
        r.sleep->activate(20 * 60);
        r.clock.advance(15 * 60);
        r.sleep->deactivate(Reason::overheating()); // while the warning's request is on its way
        r.settle();
        QCOMPARE(r.server.shown.size(), 2);
        QCOMPARE(r.server.shown[1].replaces, r.server.shown[0].id);
        QCOMPARE(r.server.shown[1].notice.summary, QStringLiteral("Stopped. The computer was running hot"));
        // Closed by the user: the next one is new.
        emit r.server.closed(r.server.shown[1].id);
        r.sleep->activate(std::nullopt);
        r.sleep->deactivate(Reason::unplugged());
        r.settle();
        QCOMPARE(r.server.shown.last().replaces, 0u);
    }

    // While the screen is locked the latest notice waits; the switch off sends nothing; no
    // server means nothing is shown, and nothing breaks.
    void heldSwitchedOffOrNoServer()
    {
        Rig r;
        r.notices->setHeld(true);
        r.sleep->activate(20 * 60);
        r.clock.advance(15 * 60); // the warning, held
        r.clock.advance(5 * 60);  // and the end, which supersedes it
        r.settle();
        QVERIFY(r.server.shown.isEmpty());
        r.notices->setHeld(false);
        r.settle();
        QCOMPARE(r.server.summaries(), QStringList{"Time's up. The computer sleeps as usual"});

        r.store.setBool(Prefs::notificationsEnabled, false);
        QCOMPARE(r.server.closedIds, QList<quint32>{r.server.shown[0].id});
        r.sleep->activate(std::nullopt);
        r.sleep->deactivate(Reason::unplugged());
        r.settle();
        QCOMPARE(r.server.shown.size(), 1);

        r.store.setBool(Prefs::notificationsEnabled, true);
        r.server.server = false;
        r.sleep->activate(std::nullopt);
        r.sleep->deactivate(Reason::unplugged());
        r.settle();
        r.server.server = true;
        r.sleep->activate(std::nullopt);
        r.sleep->deactivate(Reason::timer());
        r.settle();
        QCOMPARE(r.server.shown.size(), 2);
        QCOMPARE(r.server.shown[1].replaces, 0u);
    }

    // Lid-closed mode that failed or was not approved offers the panel's remedies.
    void lidProblems()
    {
        Rig r(true);
        QSignalSpy install(r.notices.get(), &SessionNotices::installRuleRequested);
        r.sleep->activate(std::nullopt);
        r.lid.complete(LidSleep::Outcome::cancelled, "on");
        r.settle();
        QCOMPARE(r.server.summaries(), QStringList{"Lid-closed mode needs your password"});
        QCOMPARE(r.keys(0), (QStringList{"retry", "skip-password"}));
        r.server.press(r.server.shown[0].id, QStringLiteral("skip-password"));
        QCOMPARE(install.size(), 1);
        r.server.press(r.server.shown[0].id, QStringLiteral("retry"));
        QCOMPARE(r.sleep->lidStatus(), SleepManager::LidStatus::pending);
        r.lid.complete(LidSleep::Outcome::failed, "on");
        r.settle();
        QCOMPARE(r.server.shown.size(), 2);
        QCOMPARE(r.server.shown[1].notice.summary, QStringLiteral("Lid-closed mode is off"));
        QCOMPARE(r.keys(1), QStringList{"retry"});
        QCOMPARE(r.server.shown[1].replaces, r.server.shown[0].id);
    }
};

QTEST_GUILESS_MAIN(SessionNoticesTest)
#include "tst_sessionnotices.moc"
