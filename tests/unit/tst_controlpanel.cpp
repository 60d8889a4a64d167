/*
 * Tests ControlPanel, the tray popover's model, against a session rig of fake power, lid and lock
 * collaborators, a settings store and a controllable clock. Each test builds its own Rig, which
 * makes the session first and then a panel bound to its sleep manager, login item, store and
 * clock. Tests then change the store, clock or fakes and read back the panel's texts, signals and
 * store write counts. Table-driven cases call the static row builders, spelledOut and
 * popoverPosition without a rig. CoalescedResize is checked on the event loop alone.
 */
#include "Engine/SleepManager.h"
#include "FakeLock.h"
#include "Lock/ScreenLock.h"
#include "SessionRig.h"
#include "Tray/ControlPanel.h"
#include "Tray/LoginItem.h"
#include "Tray/PopoverPlacement.h"
#include "Tray/QuickMenu.h"

#include <QSignalSpy>
#include <QTest>

using LidStatus = SleepManager::LidStatus;
using Row = ControlPanel::DetailRow;

namespace {
// Login service stub that always reports the app as not registered and lets register and
// unregister succeed without touching the error-string argument.
class NoLoginService : public LoginItemService
{
public:
    Status status() const override { return Status::notRegistered; }
    bool registerApp(QString *) override { return true; }
    bool unregisterApp(QString *) override { return true; }
};

struct Rig : SessionRig
{
    // The panel is made in the constructor body, when the base's sleep manager, store and clock
    // and the login member already exist. Because panel is declared last, it is also destroyed
    // before login and loginService.
    Rig() : SessionRig(false) { panel = std::make_unique<ControlPanel>(*sleep, login, store, clock); }
    NoLoginService loginService;
    LoginItem login{loginService};
    std::unique_ptr<ControlPanel> panel;
};
} // namespace

class ControlPanelTest : public QObject
{
    Q_OBJECT
private slots:
    // The Lock button follows the screen lock's route: our own lock, the desktop's (said in its
    // hint), or none, with the reason as its hint; each change is announced.
    void lockButtonFollowsTheLockRoute()
    {
        Rig rig;
        FakePasswordCheck password;
        FakeCover cover;
        FakeDesktopLock desktop;
        ScreenLock lock(password, rig.clock);
        lock.setCover(&cover);
        lock.setDesktopLock(&desktop);
        rig.panel->setScreenLock(&lock);
        QSignalSpy rows(rig.panel.get(), &ControlPanel::rowsChanged);
        QVERIFY(rig.panel->canLock());
        const QString ownHint = rig.panel->lockToolTip();
        QVERIFY(!ownHint.contains(QStringLiteral("desktop")));

        // Taking the cover away with the Wayland reason, while the desktop lock is available,
        // moves the route to the desktop's lock, and canLock stays true.
        lock.setCover(nullptr, ScreenLock::CoverAbsence::waylandSession);
        desktop.setAvailability(DesktopLocking::Availability::available);
        QVERIFY(rig.panel->canLock());
        QVERIFY(rig.panel->lockToolTip().contains(QStringLiteral("desktop's lock screen")));
        // The two route steps above may each announce, so only at least one rowsChanged is
        // required. After the clear below, the single availability change must announce exactly
        // once.
        QVERIFY(rows.size() >= 1);

        rows.clear();
        desktop.setAvailability(DesktopLocking::Availability::unavailable);
        QCOMPARE(rows.size(), 1);
        QVERIFY(!rig.panel->canLock());
        QVERIFY(!rig.panel->lockUnavailableReason().isEmpty());
        // With no route left, the tooltip is exactly the unavailable reason.
        QCOMPARE(rig.panel->lockToolTip(), rig.panel->lockUnavailableReason());
    }

    // With the panel alive, a switch in the quick menu reaches the session once: one new
    // assertion for the display switch, one lid request for the lid switch.
    void menuSwitchActsOnceWhileThePanelLives()
    {
        Rig rig;
        rig.sleep->activate(600);
        // Settling the fake power makes the session's assertion exist before the count is taken,
        // so the count below sees only the switch's effect.
        rig.power.settle();
        QuickMenu::Actions actions(*rig.sleep, rig.store);
        // Rebuilds the menu from the current state on each call, so an item reflects the latest
        // switches. It returns a default Item if no entry has the key.
        const auto item = [&](const QString &key) {
            for (const QuickMenu::Item &i :
                 QuickMenu::build(QuickMenu::State::read(*rig.sleep, rig.store, rig.clock.now())))
                if (i.value == key)
                    return i;
            return QuickMenu::Item{};
        };
        const int created = rig.power.created;
        actions.perform(item(Prefs::keepDisplayOn));
        // Exactly one more created assertion shows the display switch acted once, not a second
        // time through the live panel.
        QCOMPARE(rig.power.created, created + 1);
        // The log is cleared so only the lid switch's own request ("on") is compared.
        rig.lid.log.clear();
        actions.perform(item(Prefs::keepAwakeWithLidClosed));
        QCOMPARE(rig.lid.log, QStringList{"on"});
    }

    // "Until…": the next such time of day ends the session; a text that is not a time starts
    // nothing and says why.
    void startUntilEndsAtTheNextSuchTime_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("hours"); // -1: refused
        // From 09:00, "17:30" is 8.5 h ahead. "8:00" has already passed, so it means 08:00
        // tomorrow: 24 − 1 = 23 h.
        QTest::newRow("later today") << "17:30" << 8.5;
        QTest::newRow("passed: tomorrow") << "8:00" << 23.0;
        QTest::newRow("not a time") << "25:00" << -1.0;
    }
    void startUntilEndsAtTheNextSuchTime()
    {
        QFETCH(QString, typed);
        QFETCH(double, hours);
        Rig rig; // the manual clock stands at 09:00
        // startUntil returns an empty string on success and, on refusal, an error that quotes the
        // typed text.
        const QString error = rig.panel->startUntil(typed);
        if (hours < 0) {
            QVERIFY(error.contains(typed));
            QVERIFY(!rig.sleep->isActive());
            return;
        }
        QCOMPARE(error, QString());
        QVERIFY(rig.sleep->isActive());
        // The end is exactly now plus the hours in seconds. For example, 8.5 h gives 30600 s.
        QCOMPARE(rig.sleep->endDate(), rig.clock.now().addSecs(qint64(hours * 3600)));
    }

    void dragPreviewsAndReleaseStores()
    {
        Rig rig;
        rig.store.setDouble(Prefs::timerMinutes, 25); // snaps to 30
        QCOMPARE(rig.panel->shownMinutes(), 30);
        QCOMPARE(rig.panel->primaryTitle(), QStringLiteral("Keep Awake for 30 min"));
        // Baseline write count, so the drag below can be shown to store nothing.
        const int writes = rig.store.writes();

        rig.panel->beginDrag();
        rig.panel->moveSlider(15); // the no-limit end
        QCOMPARE(rig.store.writes(), writes);
        // During a drag the slider only previews: −1 stands for the no-limit end.
        QCOMPARE(rig.panel->shownMinutes(), -1);
        QCOMPARE(rig.panel->durationText(), QStringLiteral("No time limit"));
        QCOMPARE(rig.panel->primaryTitle(), QStringLiteral("Keep Awake (No Time Limit)"));
        // The hint follows what is stored, not the preview.
        QCOMPARE(rig.panel->primaryHint(), QStringLiteral("Keeps the computer awake for 30 minutes"));

        // endDrag commits the preview: the no-limit flag is set and the stored minutes are kept.
        rig.panel->endDrag();
        QVERIFY(rig.store.boolForKey(Prefs::noTimeout));
        QCOMPARE(rig.store.doubleForKey(Prefs::timerMinutes), 25.0); // left as it was
        QCOMPARE(rig.panel->primaryHint(), QStringLiteral("Keeps the computer awake until you turn it off"));

        // Without a drag (keyboard, accessibility) a move is stored at once.
        const double pos = Prefs::sliderPosition(60, false);
        // sliderPosition gives the slider coordinate for 60 minutes with a limit. With no
        // beginDrag, the move writes both keys at once.
        rig.panel->moveSlider(pos);
        QVERIFY(!rig.store.boolForKey(Prefs::noTimeout));
        QCOMPARE(rig.store.doubleForKey(Prefs::timerMinutes), 60.0);
        QCOMPARE(rig.panel->primaryTitle(), QStringLiteral("Keep Awake for 1 hr"));
    }

    void chooseWritesOnlyWhatChanges()
    {
        Rig rig;
        rig.store.setBool(Prefs::noTimeout, true);
        rig.store.setDouble(Prefs::timerMinutes, 10);
        int writes = rig.store.writes();
        // Choosing no limit when the flag is already set writes nothing.
        rig.panel->choose(-1); // already no limit
        QCOMPARE(rig.store.writes(), writes);
        rig.panel->choose(120); // stores minutes, turns the no-limit off
        // Choosing 120 costs two writes: the minutes and clearing the flag.
        QCOMPARE(rig.store.writes(), writes + 2);
        QCOMPARE(rig.store.doubleForKey(Prefs::timerMinutes), 120.0);
        rig.panel->choose(-1); // leaves the minutes untouched
        QCOMPARE(rig.store.doubleForKey(Prefs::timerMinutes), 120.0);
        QVERIFY(rig.store.boolForKey(Prefs::noTimeout));
    }

    void choiceNotifiesOnlyOnRealChange()
    {
        Rig rig;
        rig.store.setDouble(Prefs::timerMinutes, 25);
        QSignalSpy spy(rig.panel.get(), &ControlPanel::choiceChanged);
        // 26 snaps to 30 just like 25, so the shown choice is unchanged and no choiceChanged
        // fires. 60 changes it.
        rig.store.setDouble(Prefs::timerMinutes, 26); // still snaps to 30
        QCOMPARE(spy.count(), 0);
        rig.store.setDouble(Prefs::timerMinutes, 60);
        QCOMPARE(spy.count(), 1);
    }

    void extendPillLastsAfterTheLatestClick()
    {
        Rig rig;
        // With nothing running, the toggle starts a session from the stored duration.
        rig.panel->toggleKeepAwake();
        QVERIFY(rig.sleep->isActive());
        const QDateTime end = rig.sleep->endDate();
        rig.panel->extend(900, QStringLiteral("+15 min"));
        QCOMPARE(rig.panel->extensionFlash(), QStringLiteral("+15 min"));
        rig.clock.advance(1.0);
        rig.panel->extend(900, QStringLiteral("+15 min"));
        // Two 900 s extensions move the end by 1800 s in total.
        QCOMPARE(rig.sleep->endDate(), end.addSecs(1800));
        rig.clock.advance(1.0); // 2 s after the first click, 1 s after the second
        QCOMPARE(rig.panel->extensionFlash(), QStringLiteral("+15 min"));
        // The flash is still up 1 s after the second click (2 s after the first) and gone at 1.5
        // s. Each click therefore restarts its timeout.
        rig.clock.advance(0.5);
        QCOMPARE(rig.panel->extensionFlash(), QString());
    }

    void lidTable_data()
    {
        QTest::addColumn<bool>("lidClosed");
        QTest::addColumn<LidStatus>("status");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("installing");
        // linkEnabled is turned into a word so the whole row compares as one list.
        QTest::addColumn<QStringList>("row"); // hint, text, link, link label, "enabled"/"disabled"
        const QString sleeps = "Sleeps when you close the lid", runs = "Keeps running when you close the lid";
        // With the lid open, the row says the computer sleeps, whatever the status. Here it is
        // even "failed".
        QTest::newRow("off") << false << LidStatus::failed << false << false
                             << QStringList{sleeps, sleeps, "", "", "enabled"};
        QTest::newRow("pending") << true << LidStatus::pending << true << false
                                 << QStringList{"", "Waiting for approval…", "", "", "enabled"};
        QTest::newRow("cancelled") << true << LidStatus::cancelled << true << false
                                   << QStringList{"", "Approval cancelled", "Retry", "Retry lid-closed mode",
                                                  "enabled"};
        QTest::newRow("failed") << true << LidStatus::failed << false << false
                                << QStringList{"", "Couldn't change setting", "Retry", "Retry lid-closed mode",
                                               "enabled"};
        // Once the rule is ready, idle and on give the same row.
        QTest::newRow("ready, idle") << true << LidStatus::off << true << false
                                     << QStringList{runs, runs, "", "", "enabled"};
        QTest::newRow("ready, on") << true << LidStatus::on << true << false
                                   << QStringList{runs, runs, "", "", "enabled"};
        // Without the rule, the link offers to skip password prompts. While installing, the link
        // reads "Setting up…" and is disabled, though the status is on.
        QTest::newRow("needs password") << true << LidStatus::off << false << false
                                        << QStringList{"", "Needs password", "Skip prompts", "Skip password prompts",
                                                       "enabled"};
        QTest::newRow("setting up") << true << LidStatus::on << false << true
                                    << QStringList{"", "Needs password", "Setting up…", "Skip password prompts",
                                                   "disabled"};
    }
    void lidTable()
    {
        QFETCH(bool, lidClosed);
        QFETCH(LidStatus, status);
        QFETCH(bool, ready);
        QFETCH(bool, installing);
        QFETCH(QStringList, row);
        const Row r = ControlPanel::lidRow(lidClosed, status, ready, installing);
        // Static builder: it needs no rig, only the four inputs.
        QCOMPARE((QStringList{r.hint, r.text, r.linkText, r.linkLabel, r.linkEnabled ? "enabled" : "disabled"}), row);
    }

    void loginTable_data()
    {
        QTest::addColumn<bool>("error");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QStringList>("row"); // hint, text, link
        // An error wins over the enabled state.
        QTest::newRow("error") << true << true
                               << QStringList{"Couldn't change autostart", "Couldn't change autostart", ""};
        QTest::newRow("on") << false << true << QStringList{"Starts when you log in", "Starts when you log in", ""};
        QTest::newRow("off") << false << false << QStringList{"Off", "Off", ""};
    }
    void loginTable()
    {
        QFETCH(bool, error);
        QFETCH(bool, enabled);
        QFETCH(QStringList, row);
        const Row r = ControlPanel::loginRow(error, enabled);
        QCOMPARE((QStringList{r.hint, r.text, r.linkText}), row);
    }

    void installRuleShowsSettingUpUntilTheAnswer()
    {
        Rig rig;
        // Turning on lid-closed mode without the rule ready shows the "Skip prompts" link.
        rig.store.setBool(Prefs::keepAwakeWithLidClosed, true);
        QCOMPARE(rig.panel->lidLinkText(), QStringLiteral("Skip prompts"));
        // Activating the link starts the rule install and locks the link until an answer arrives.
        rig.panel->activateLidLink();
        QCOMPARE(rig.panel->lidLinkText(), QStringLiteral("Setting up…"));
        QVERIFY(!rig.panel->lidLinkEnabled());
        // Asked again from the quick menu while the prompt is up: no second prompt.
        rig.panel->installRule();
        // Only one install request reached the fake lid control.
        QCOMPARE(rig.lid.log.count(QStringLiteral("install")), 1);
        // A failed install does not end the setup by itself; the panel still waits for a follow-up
        // check.
        rig.lid.complete(LidSleep::Outcome::failed, "install");
        QVERIFY(rig.panel->installingRule()); // still checking
        rig.lid.answer(false, "check");
        QTRY_VERIFY(!rig.panel->installingRule());                          // the answer comes from the event loop
        QCOMPARE(rig.panel->lidLinkText(), QStringLiteral("Skip prompts")); // a failed install offers it again
    }

    void sessionCardClockAndRing()
    {
        Rig rig;
        // Only a shown panel emits tick, once per clock second.
        rig.panel->setShown(true);
        rig.store.setDouble(Prefs::timerMinutes, 10);
        rig.panel->toggleKeepAwake();
        QCOMPARE(rig.panel->caption(), QStringLiteral("Remaining"));
        QCOMPARE(rig.panel->clockText(), QStringLiteral("10:00"));
        // A 10-minute session shows the full 10:00 and a full ring.
        QCOMPARE(rig.panel->progress(), 1.0);
        QSignalSpy ticks(rig.panel.get(), &ControlPanel::tick);
        rig.clock.advance(150);
        QCOMPARE(ticks.count(), 150); // one per second while shown
        // After 150 s, 450 s remain: 7:30, and the ring reads 450/600 = 0.75.
        QCOMPARE(rig.panel->clockText(), QStringLiteral("7:30"));
        QCOMPARE(rig.panel->progress(), 0.75);
        QCOMPARE(rig.panel->clockAccessibleValue(), QStringLiteral("7 minutes, 30 seconds"));
        // A time past the end clamps the ring to 0 rather than going negative.
        QCOMPARE(rig.panel->progressAt(rig.clock.now().addSecs(3600)), 0.0);

        // Hidden: no ticks.
        rig.panel->setShown(false);
        ticks.clear();
        rig.clock.advance(10);
        QCOMPARE(ticks.count(), 0);

        // No end: counting up, dotted ring.
        rig.panel->toggleKeepAwake();
        rig.store.setBool(Prefs::noTimeout, true);
        rig.panel->toggleKeepAwake();
        rig.clock.advance(65);
        QCOMPARE(rig.panel->caption(), QStringLiteral("Awake for"));
        QCOMPARE(rig.panel->clockText(), QStringLiteral("1:05"));
        // −1 marks a session with no end, which the ring draws dotted.
        QCOMPARE(rig.panel->progress(), -1.0);
        QVERIFY(rig.panel->sinceText().startsWith(QStringLiteral("Since ")));
        rig.panel->toggleKeepAwake();
        // Stopping the session leaves no timer pending on the clock.
        QCOMPARE(rig.clock.pendingTimers(), 0);
    }

    void optionChangesReachTheSession()
    {
        Rig rig;
        rig.panel->toggleKeepAwake();
        const auto before = rig.lid.log.size();
        // During a session, a changed lid-closed pref is sent to the lid control once. Writing the
        // same value again sends nothing.
        rig.store.setBool(Prefs::keepAwakeWithLidClosed, true);
        QCOMPARE(rig.lid.log.size(), before + 1);               // lid-closed mode requested
        rig.store.setBool(Prefs::keepAwakeWithLidClosed, true); // same value: nothing
        QCOMPARE(rig.lid.log.size(), before + 1);
    }

    // A desktop that may not honour the assertion is said in the display row while a session
    // runs, and the row follows the caveat as it comes and goes.
    void displayRowCarriesTheDesktopCaveat()
    {
        Rig rig;
        QSignalSpy rows(rig.panel.get(), &ControlPanel::rowsChanged);
        rig.power.setCaveat(QStringLiteral("not seen"));
        // The caveat is already set, but with no session the hint keeps its usual text.
        QCOMPARE(rig.panel->displayHint(), QStringLiteral("Screen stays lit while awake")); // no session
        rig.panel->toggleKeepAwake();
        rig.power.settle();
        QCOMPARE(rig.panel->displayHint(), QStringLiteral("This desktop may not honour keep-awake"));
        rows.clear();
        // Clearing the caveat during the session announces exactly one rowsChanged and restores
        // the usual hint.
        rig.power.setCaveat(QString());
        QCOMPARE(rows.count(), 1);
        QCOMPARE(rig.panel->displayHint(), QStringLiteral("Screen stays lit while awake"));
    }

    void spelledOut_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0 seconds";
        // Negative times clamp to zero.
        QTest::newRow("negative") << -5.0 << "0 seconds";
        QTest::newRow("one minute") << 60.0 << "1 minute";
        // 5430.4 rounds to 5430 = 3600 + 1800 + 30. Units with a count of one are singular.
        QTest::newRow("mixed") << 5430.4 << "1 hour, 30 minutes, 30 seconds";
        QTest::newRow("rounds half up") << 59.5 << "1 minute";
    }
    void spelledOut()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(ControlPanel::spelledOut(seconds), text);
    }

    void placement_data()
    {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QPoint>("position");
        // Screen 1000×800, a 30 px panel on the edge the icon sits at; popover 320×400.
        QTest::newRow("top panel: below, centred") << QRect(500, 4, 22, 22) << QPoint(350, 30);
        // Bottom panel: the available area ends at y 770, so y = 770 − 400 = 370.
        QTest::newRow("bottom panel: above") << QRect(500, 774, 22, 22) << QPoint(350, 370);
        // Centred, the popover would overflow the right edge, so x is clamped to 1000 − 320 = 680.
        QTest::newRow("right corner: clamped") << QRect(970, 4, 22, 22) << QPoint(680, 30);
        // Side panels centre vertically on the anchor: (300+321)/2 = 310, and 310 − 200 = 110.
        QTest::newRow("left panel: to the right") << QRect(4, 300, 22, 22) << QPoint(30, 110);
        QTest::newRow("right panel: to the left") << QRect(974, 300, 22, 22) << QPoint(650, 110);
        // A D-Bus tray gives only the click point; in the top-left corner it is nearer the side.
        QTest::newRow("click point in the top-left corner: below") << QRect(11, 12, 1, 1) << QPoint(0, 30);
        QTest::newRow("click point in the bottom-right corner: above") << QRect(990, 788, 1, 1) << QPoint(680, 370);
    }
    void placement()
    {
        QFETCH(QRect, anchor);
        QFETCH(QPoint, position);
        const QRect screen(0, 0, 1000, 800);
        // The available area loses a 30 px band on the edge the anchor touches. setBottom(769)
        // makes it end at y 770, because a QRect's bottom is inclusive.
        QRect available = screen;
        if (anchor.top() < 30)
            available.setTop(30);
        else if (anchor.bottom() > 770)
            available.setBottom(769);
        QCOMPARE(popoverPosition(anchor, QSize(320, 400), screen, available), position);
    }

    void resizeIsCoalesced()
    {
        // The starting ideal size has zero height.
        QSize ideal(320, 0);
        QList<QSize> applied;
        CoalescedResize resize([&] { return ideal; }, [&](QSize s) { applied << s; });
        resize.schedule();
        QCoreApplication::processEvents();
        QVERIFY(applied.isEmpty()); // an empty size never reaches the window
        ideal = QSize(320, 400);
        resize.schedule();
        ideal = QSize(320, 420);
        // Three schedules before the event loop runs collapse into one apply, using the latest
        // ideal size, 320×420.
        resize.schedule();
        resize.schedule();
        QVERIFY(applied.isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(applied, (QList<QSize>{QSize(320, 420)}));
        // Scheduling again with the size already applied changes nothing.
        resize.schedule();
        QCoreApplication::processEvents();
        QCOMPARE(applied.size(), 1); // unchanged: nothing
    }
};

QTEST_GUILESS_MAIN(ControlPanelTest)
#include "tst_controlpanel.moc"
