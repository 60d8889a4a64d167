/*
 * Tests for the tray's quick menu. A State is read from the sleep manager and the settings store,
 * turned into item lists by QuickMenu::build or moreOptions, and filled into real QMenus. The
 * tests check titles, check marks, shortcut hints and what triggering an item does to the session
 * and the settings. The Rig helper wires an Actions object to the same sleep manager and store the
 * tests change, and the find/checked/titles helpers walk a built QMenu by its visible text. Later
 * cases cover the More Options data the panel gets through toVariant and itemAt, the merging of
 * wake holders, the lock note and application picker dialogs, and TrayDialogs keeping one instance
 * of each dialog.
 */
#include "Engine/SleepManager.h"
#include "Lock/LockNote.h"
#include "SessionRig.h"
#include "Tray/QuickMenu.h"
#include "Tray/Widgets/AddApplicationDialog.h"
#include "Tray/Widgets/LockNoteDialog.h"
#include "Tray/Widgets/QuickMenuWidget.h"
#include "Tray/Widgets/TrayDialogs.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleOptionMenuItem>
#include <QTest>

#include <algorithm>

using QuickMenu::Action;
using QuickMenu::Item;

namespace {

// A SessionRig that also owns the Actions object that menu items are handed to, so triggering an
// item changes this rig's session and settings.
struct Rig : SessionRig
{
    // settings is a reference member bound to the base's store before the body runs, so Actions
    // writes to the same store the tests read back.
    Rig() : SessionRig(false) { actions = std::make_unique<QuickMenu::Actions>(*sleep, settings); }

    // The menu as it would open now, built into a real QMenu.
    std::unique_ptr<QMenu> open(bool hasBattery)
    {
        // The state is read at the rig's manual clock time, so time-based titles match what the
        // tests compute from the same clock.
        auto state = QuickMenu::State::read(*sleep, settings, clock.now());
        // Overridden after reading, so each test chooses whether battery-only items appear,
        // whatever the machine has.
        state.hasBattery = hasBattery;
        auto menu = std::make_unique<QuickMenuWidget::Menu>();
        // The handler captures this, so the returned menu must not be triggered after its Rig is
        // gone.
        QuickMenuWidget::fill(menu.get(), QuickMenu::build(state),
                              [this](const Item &item) { actions->perform(item); });
        return menu;
    }

    MemorySettingsStore &settings = store;
    std::unique_ptr<QuickMenu::Actions> actions;
};

// The action at a "/"-separated path of titles, or null.
QAction *find(QMenu *menu, const QString &path)
{
    // Splitting on every slash means a title that contains a slash spans two parts. "Safety/Stop
    // on Low Battery: 20%/30%" is read as the submenu "Stop on Low Battery: 20%" inside Safety,
    // then its item "30%".
    const QStringList parts = path.split(u'/');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QAction *found = nullptr;
        // When titles repeat at one level, the last matching action wins.
        for (QAction *action : menu->actions()) {
            if (action->text() == parts[i])
                found = action;
        }
        // A miss at any level gives null. The final part returns its action even when that action
        // carries a submenu, which content() relies on to tell submenus from plain items.
        if (!found || i == parts.size() - 1)
            return found;
        // A middle part must open a submenu to go deeper, otherwise the path fails.
        if (!found->menu())
            return nullptr;
        menu = found->menu();
    }
    return nullptr;
}

// The titles of the checked items under a submenu path.
QStringList checked(QMenu *menu, const QString &path)
{
    QStringList titles;
    QAction *parent = find(menu, path);
    // A readable marker instead of an empty list: an empty result joined gives "", which would
    // wrongly satisfy an expectation of "checked:" with no titles.
    if (!parent || !parent->menu())
        return {QStringLiteral("<no submenu %1>").arg(path)};
    // Only the submenu's direct children are looked at, not deeper levels.
    for (QAction *action : parent->menu()->actions()) {
        if (action->isChecked())
            titles << action->text();
    }
    return titles;
}

// The top-level titles with separators shown as "—". Used in failure messages and to check the
// order at the top of the menu.
QStringList titles(QMenu *menu)
{
    QStringList out;
    for (QAction *action : menu->actions())
        out << (action->isSeparator() ? QStringLiteral("—") : action->text());
    return out;
}

} // namespace

class QuickMenuTest : public QObject
{
    Q_OBJECT
private slots:
    // The lock items follow how the screen can be locked: all of them with our own lock view,
    // no note (which only our view shows) with the desktop's lock screen, and none at all
    // where nothing can lock, with the reason shown in their place, in both menus.
    void lockItemsFollowTheLockRoute_data()
    {
        // canLock says whether anything can lock; ownView says whether our own lock view is used
        // rather than the desktop's lock screen.
        QTest::addColumn<bool>("canLock");
        QTest::addColumn<bool>("ownView");
        QTest::newRow("own lock view") << true << true;
        QTest::newRow("desktop's lock screen") << true << false;
        QTest::newRow("no lock") << false << false;
    }
    void lockItemsFollowTheLockRoute()
    {
        QFETCH(bool, canLock);
        QFETCH(bool, ownView);
        Rig r;
        auto state = QuickMenu::State::read(*r.sleep, r.settings, r.clock.now());
        // The lock fields are overridden after reading, so the three routes are tested without a
        // real desktop or cover.
        state.canLock = canLock;
        state.ownLockView = ownView;
        state.lockUnavailableReason = canLock ? QString() : QStringLiteral("This desktop offers no lock screen.");
        // A generic lambda cannot name itself, so it takes itself as self and recurses into
        // submenus. It counts action items with the given action at any depth.
        const auto count = [](const auto &self, const QList<Item> &items, Action action) -> int {
            int n = 0;
            for (const Item &item : items)
                n += (item.kind == Item::Kind::action && item.action == action) + self(self, item.submenu, action);
            return n;
        };
        const auto titled = [](const QList<Item> &items, const QString &title) {
            return std::any_of(items.begin(), items.end(), [&](const Item &i) { return i.title == title; });
        };
        // Both the tray menu and More Options must follow the same rules.
        for (const QList<Item> &menu : {QuickMenu::build(state), QuickMenu::moreOptions(state)}) {
            QCOMPARE(count(count, menu, Action::lockScreen), canLock ? 1 : 0);
            // Only presence is checked here, since the idle-lock action may appear once per
            // choice.
            QCOMPARE(count(count, menu, Action::setLockWhenIdle) > 0, canLock);
            QCOMPARE(count(count, menu, Action::editLockNote), ownView ? 1 : 0);
        }
        // titled looks only at the top level, so the reason must appear there and not inside a
        // submenu.
        if (!canLock)
            QVERIFY(titled(QuickMenu::build(state), state.lockUnavailableReason));
    }

    // The menu's content in the situations where it differs.
    void content_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("path");
        // In "checked:", an empty list means nothing is checked; in "shortcut:", empty text means
        // no hint.
        QTest::addColumn<QString>(
            "expect"); // "present", "absent", "checked:<titles>", "shortcut:<text>", "items:<titles>"
        // Each row is a situation, a path for find, and an expectation.
        const char *rows[][3] = {
            {"shortcuts off", "Keep Awake for 10 min", "shortcut:"},
            {"shortcuts off", "Lock Screen", "shortcut:"},
            {"shortcuts off", "Quit Quillmoth", "shortcut:Ctrl+Q"},
            {"idle", "Keep Awake for 10 min", "shortcut:Meta+Ctrl+Alt+K"},
            {"idle", "Lock Screen", "shortcut:Meta+Ctrl+Alt+L"},
            {"idle", "Add 15 Minutes", "absent"},
            {"idle", "Keyboard Shortcuts", "checked:Keyboard Shortcuts"},
            {"timer 25", "Keep Awake for 30 min", "present"},
            {"timer 25", "Other Durations", "checked:30 min"},
            {"extended to 25", "Stop Keeping Awake", "shortcut:Meta+Ctrl+Alt+K"},
            {"extended to 25", "Add 1 Hour", "present"},
            {"extended to 25", "Restart Timer With…", "checked:"},
            {"unlimited", "Add 15 Minutes", "absent"},
            {"unlimited", "Restart Timer With…", "checked:No Time Limit"},
            {"no battery", "Safety", "items:Stop If the Computer Gets Hot"},
            {"cutoff 0", "Safety/Stop on Low Battery: Off", "checked:Off"},
            {"cutoff 0", "Safety/Stop When Unplugged", "present"},
            {"idle lock 7", "Lock When Idle", "checked:"},
            {"idle lock 5", "Lock When Idle", "checked:After 5 Minutes"},
            {"idle", "Notifications", "checked:on"},
            {"notifications off", "Notifications", "checked:"},
            {"idle", "Kept Awake By…", "items:No Program Keeps the Computer Awake"},
        };
        // Rows are named "situation: path" so a failure names both.
        for (const auto &row : rows)
            QTest::addRow("%s: %s", row[0], row[1]) << row[0] << row[1] << row[2];
    }
    void content()
    {
        QFETCH(QString, situation);
        QFETCH(QString, path);
        QFETCH(QString, expect);
        Rig r;
        // Every situation has a battery except "no battery".
        bool battery = true;
        // "idle" and "idle lock …" with an unknown number match no branch that changes the
        // session. For "idle lock 7", mid(10) skips the ten characters of "idle lock " and gives
        // 7.
        if (situation == "shortcuts off")
            r.settings.setBool(Prefs::keyboardShortcutsEnabled, false);
        else if (situation == "timer 25")
            r.settings.setDouble(Prefs::timerMinutes, 25);
        else if (situation == "extended to 25") {
            // 600 s, then extended by 900 s: together 1500 s, the 25 minutes in the row name.
            r.sleep->activate(600);
            r.sleep->extend(900);
        } else if (situation == "unlimited")
            r.sleep->activate(std::nullopt);
        else if (situation == "no battery")
            battery = false;
        else if (situation == "cutoff 0")
            r.settings.setInteger(Prefs::batteryCutoffPercent, 0);
        else if (situation == "notifications off")
            r.settings.setBool(Prefs::notificationsEnabled, false);
        else if (situation.startsWith("idle lock "))
            r.settings.setInteger(Prefs::lockWhenIdleMinutes, situation.mid(10).toInt());
        // The menu is built only after the situation is set up, since the state is read at open
        // time.
        auto menu = r.open(battery);

        QAction *action = find(menu.get(), path);
        if (expect == "absent") {
            // On failure, the top-level titles are printed to show what the menu held instead.
            QVERIFY2(!action, qPrintable(titles(menu.get()).join(" | ")));
            return;
        }
        QVERIFY2(action, qPrintable(path + " not in " + titles(menu.get()).join(" | ")));
        if (expect.startsWith("checked:")) {
            const QString want = expect.mid(8);
            // For a submenu, the expectation is its checked children joined by commas. With "idle
            // lock 7", no choice is checked, so the join is "" as expected. For a plain item, an
            // empty list means it is unchecked.
            if (action->menu())
                QCOMPARE(checked(menu.get(), path).join(","), want);
            else
                QCOMPARE(action->isChecked(), !want.isEmpty());
        } else if (expect.startsWith("shortcut:")) {
            // Compares the hint text as the menu formats it; an action with no shortcut must give
            // empty text.
            QCOMPARE(QuickMenu::shortcutText(action->shortcut()), expect.mid(9));
        } else if (expect.startsWith("items:")) {
            // The submenu's titles in order, separators shown as "—".
            QCOMPARE(titles(action->menu()).join(","), expect.mid(6));
        }
    }

    // Where the idle lock cannot fire while kept awake, its submenu says so above the choices,
    // in the tray menu and in the panel's "More Options" alike; the choices stay.
    void idleLockNote()
    {
        Rig r;
        QuickMenu::State state = QuickMenu::State::read(*r.sleep, r.settings, r.clock.now());
        // Returns the submenu of the first top-level "Lock When Idle" item, or an empty list when
        // there is none.
        const auto idleLockItems = [](const QList<QuickMenu::Item> &menu) {
            for (const QuickMenu::Item &i : menu)
                if (i.title == u"Lock When Idle")
                    return i.submenu;
            return QList<QuickMenu::Item>();
        };
        for (const auto &menu : {QuickMenu::build(state), QuickMenu::moreOptions(state)})
            QCOMPARE(idleLockItems(menu).value(0).kind, QuickMenu::Item::Kind::action);
        // Any non-empty note turns on the label above the choices.
        state.idleLockNote = QStringLiteral("Can't lock by itself here");
        for (const auto &menu : {QuickMenu::build(state), QuickMenu::moreOptions(state)}) {
            const QList<QuickMenu::Item> items = idleLockItems(menu);
            QCOMPARE(items.value(0).kind, QuickMenu::Item::Kind::label);
            QCOMPARE(items.value(0).title, state.idleLockNote);
            QCOMPARE(items.value(1).kind, QuickMenu::Item::Kind::separator);
            // Label, separator, then one entry per idle-lock choice, so none of the choices is
            // dropped.
            QCOMPARE(items.size(), 2 + int(Prefs::idleLockChoices.size()));
        }
    }

    // The panel's "More Options" menu is drawn from the same items: its entries, the hints the
    // view shows, and the choice of an item by its path.
    void moreOptions()
    {
        Rig r;
        QuickMenu::State state = QuickMenu::State::read(*r.sleep, r.settings, r.clock.now());
        // Set so the Safety submenu has battery entries, whatever the machine has.
        state.hasBattery = true;
        // Separators become "-" so the expected list can show where they fall.
        const auto topTitles = [](const QList<QuickMenu::Item> &items) {
            QStringList list;
            for (const QuickMenu::Item &i : items)
                list << (i.kind == QuickMenu::Item::Kind::separator ? QStringLiteral("-") : i.title);
            return list;
        };
        QList<QuickMenu::Item> items = QuickMenu::moreOptions(state);
        QCOMPARE(topTitles(items),
                 (QStringList{"Safety", "Keep Awake Automatically", "Skip Password Prompts…", "Lock When Idle",
                              "Lock Screen Note…", "Keyboard Shortcuts", "Notifications", "Kept Awake By…", "-",
                              "About Quillmoth", "Quit Quillmoth"}));

        // The view data is a list of maps keyed "title", "shortcut", "items" and "path", one per
        // top-level item. Index 5 is Keyboard Shortcuts and index 10 is Quit in the list above.
        const QVariantList view = QuickMenu::toVariant(items);
        const QVariantList shortcuts = view[5].toMap()[QStringLiteral("items")].toList();
        // Entry 1 of the Keyboard Shortcuts submenu is the Keep Awake toggle.
        const QVariantMap keepAwake = shortcuts[1].toMap();
        QCOMPARE(keepAwake[QStringLiteral("title")].toString(), QStringLiteral("Keep Awake"));
        QCOMPARE(keepAwake[QStringLiteral("shortcut")].toString(), QStringLiteral("Meta+Ctrl+Alt+K"));
        QCOMPARE(view[10].toMap()[QStringLiteral("shortcut")].toString(), QStringLiteral("Ctrl+Q"));
        // The path string the view would send back selects the same item, and performing it starts
        // a session.
        const auto chosen = QuickMenu::itemAt(items, keepAwake[QStringLiteral("path")].toString());
        QVERIFY(chosen);
        r.actions->perform(*chosen);
        QVERIFY(r.sleep->isActive());
        // Empty, out-of-range, too deep, non-numeric or negative paths must all give no item
        // rather than a wrong one.
        for (const char *nowhere : {"", "19", "4/9", "x", "0/0/0/0", "-1"})
            QVERIFY2(!QuickMenu::itemAt(items, QString::fromLatin1(nowhere)), nowhere);

        // With the rule installed and the shortcuts off: no "Skip" item, no hints.
        state.passwordlessReady = true;
        // With both changes, "Skip Password Prompts…" disappears. Keyboard Shortcuts moves from
        // index 5 to 4, and its first entry loses its hint.
        state.shortcutsEnabled = false;
        items = QuickMenu::moreOptions(state);
        QVERIFY(!topTitles(items).contains(QStringLiteral("Skip Password Prompts…")));
        QCOMPARE(QuickMenu::toVariant(items)[4]
                     .toMap()[QStringLiteral("items")]
                     .toList()[0]
                     .toMap()[QStringLiteral("shortcut")]
                     .toString(),
                 QString());
    }

    // The menus show what the desktop really has: a hint only for a working shortcut, and in
    // More Options what is run by the desktop or what to add to its configuration.
    void shortcutStates()
    {
        Rig r;
        QuickMenu::State state = QuickMenu::State::read(*r.sleep, r.settings, r.clock.now());
        // Rebuilds More Options from the current state on each call, since it captures state by
        // reference. The Keyboard Shortcuts entries get " [hint]" when they carry a shortcut.
        const auto shortcutMenu = [&] {
            QStringList lines;
            const QList<QuickMenu::Item> menu = QuickMenu::moreOptions(state);
            const auto keys = std::find_if(menu.cbegin(), menu.cend(), [](const QuickMenu::Item &item) {
                return item.title == QStringLiteral("Keyboard Shortcuts");
            });
            // An empty list if the submenu is missing, so the comparison fails visibly.
            if (keys == menu.cend())
                return lines;
            for (const QuickMenu::Item &item : keys->submenu)
                lines << item.title
                             + (item.shortcut != QuickMenu::Shortcut::none ? QStringLiteral(" [hint]") : QString());
            return lines;
        };
        // Handled by the desktop, the lock shortcut keeps its hint. A pending registration gives
        // none, and each state adds its own line of explanation.
        state.lockShortcut = HotKeyStatus::byDesktop;
        state.toggleShortcut = HotKeyStatus::pending;
        QCOMPARE(shortcutMenu(),
                 (QStringList{"Lock Screen [hint]", "Keep Awake", "Listed in the desktop's keyboard shortcut settings",
                              "Registering with the desktop…", "", "Use Keyboard Shortcuts"}));

        // Unavailable shortcuts lose their hints, and the suggested configuration lines are listed
        // as they are given.
        state.lockShortcut = HotKeyStatus::unavailable;
        state.toggleShortcut = HotKeyStatus::unavailable;
        state.lockSuggestion = QStringLiteral("bindsym Mod4+Ctrl+Mod1+l exec quillmoth lock");
        state.toggleSuggestion = QStringLiteral("bindsym Mod4+Ctrl+Mod1+k exec quillmoth toggle");
        QCOMPARE(shortcutMenu(),
                 (QStringList{"Lock Screen", "Keep Awake", "Not available on this desktop. Add to its configuration:",
                              state.lockSuggestion, state.toggleSuggestion, "", "Use Keyboard Shortcuts"}));
        // The quick menu shows no hint for them either.
        for (const QuickMenu::Item &item : QuickMenu::build(state))
            QVERIFY2(item.shortcut == QuickMenu::Shortcut::none || item.shortcut == QuickMenu::Shortcut::quit,
                     qPrintable(item.title));

        // Switched off: nothing to say.
        state.shortcutsEnabled = false;
        // Switched off, only the two entries, the empty title and the switch remain.
        QCOMPARE(shortcutMenu(), (QStringList{"Lock Screen", "Keep Awake", "", "Use Keyboard Shortcuts"}));
    }

    // Holders from several lists are merged (same program and reason: one row holding what they
    // hold together), ours first and marked; other programs' words are shown as they are.
    void keptAwakeBy()
    {
        using H = AwakeHolder;
        // Each holder is name, reason, what it holds, whether it is ours, and which list reported
        // it. The two Firefox rows differ only in case and a trailing space, and the two Quillmoth
        // rows differ only in what they hold.
        const QList<H> raw{
            {"Firefox", "Playing video", H::idle, false, H::logind},
            {"firefox", "Playing video ", H::sleep, false, H::desktop},
            {"Quillmoth", "Keeping awake", H::idle, true, H::logind},
            {"Quillmoth", "Keeping awake", H::lid, true, H::logind},
            {"Backup & Sync", "", H::sleep, false, H::logind},
        };
        // Five raw rows become three: the two Firefox rows join, and the two Quillmoth rows join.
        const QList<H> merged = H::merged(raw);
        QCOMPARE(merged.size(), 3);
        // The joined Firefox row keeps both lists it came from.
        QCOMPARE(merged[2].sources, H::logind | H::desktop);
        QStringList rows;
        for (const QuickMenu::Item &item : QuickMenu::holderItems(merged))
            rows << item.title;
        // Ours comes first and is marked; an empty reason leaves out the colon.
        QCOMPARE(rows, (QStringList{"Quillmoth: Keeping awake (idle, lid) — this app", "Backup & Sync (sleep)",
                                    "Firefox: Playing video (sleep, idle)"}));

        Rig r;
        QuickMenu::State state = QuickMenu::State::read(*r.sleep, r.settings, r.clock.now());
        state.holders = merged;
        QMenu menu;
        // A plain QMenu with a no-op handler is enough, since only the drawn text and state are
        // checked.
        QuickMenuWidget::fill(&menu, QuickMenu::build(state), [](const QuickMenu::Item &) {});
        QAction *kept = find(&menu, QStringLiteral("Kept Awake By…"));
        QVERIFY(kept && kept->menu());
        // QAction treats a single & as a mnemonic marker, so the title is stored with "&&" to show
        // a literal ampersand.
        QCOMPARE(kept->menu()->actions().at(1)->text(), QStringLiteral("Backup && Sync (sleep)"));
        // Holder rows are information only and cannot be chosen.
        QVERIFY(!kept->menu()->actions().at(1)->isEnabled());
    }

    void topOfTheMenu()
    {
        Rig r;
        // A one-hour session, so the top of the menu shows the controls for a running timer.
        r.sleep->activate(3600);
        auto menu = r.open(true);
        const QStringList shown = titles(menu.get());
        // The first line is the session status at the rig's time, shown disabled.
        QCOMPARE(shown.first(), r.sleep->statusDescription(r.clock.now()));
        QVERIFY(!menu->actions().first()->isEnabled());
        // The five entries after the status line are the separator and the timer controls, in this
        // order.
        QCOMPARE(shown.mid(1, 5),
                 (QStringList{"—", "Stop Keeping Awake", "Add 15 Minutes", "Add 1 Hour", "Restart Timer With…"}));
        QCOMPARE(shown.last(), QStringLiteral("Quit Quillmoth"));

        // The drawn hint names the keys as desktops do.
        struct Probe : QuickMenuWidget::Menu
        {
            using Menu::initStyleOption;
        } probe;
        QStyleOptionMenuItem option;
        probe.initStyleOption(&option, find(menu.get(), "Stop Keeping Awake"));
        // The drawn text is the title, a tab, then the shortcut in the desktop's naming.
        QCOMPARE(option.text, QStringLiteral("Stop Keeping Awake\tMeta+Ctrl+Alt+K"));
    }

    void actionsChangeSessionAndSettings()
    {
        Rig r;
        // A preset stores its minutes as a decimal and (re)starts the session.
        r.sleep->activate(600);
        auto menu = r.open(true);
        // "2 hr" gives a 7200 s session and stores 120 minutes as a decimal; a time limit clears
        // noTimeout.
        find(menu.get(), "Restart Timer With…/2 hr")->trigger();
        QCOMPARE(r.sleep->sessionLength(), std::optional<double>(7200));
        QCOMPARE(r.settings.doubleForKey(Prefs::timerMinutes), 120.0);
        QVERIFY(!r.settings.boolForKey(Prefs::noTimeout));

        menu = r.open(true);
        // No Time Limit keeps the session running with no end date and stores noTimeout.
        find(menu.get(), "Restart Timer With…/No Time Limit")->trigger();
        QVERIFY(r.sleep->isActive());
        QVERIFY(!r.sleep->endDate().isValid());
        QVERIFY(r.settings.boolForKey(Prefs::noTimeout));

        // A checked switch turns its setting off; an unchecked one on.
        menu = r.open(true);
        // The menu is reopened before each trigger, since each trigger changes the state the items
        // were built from.
        find(menu.get(), "Keyboard Shortcuts")->trigger();
        QVERIFY(!r.settings.boolForKey(Prefs::keyboardShortcutsEnabled));
        menu = r.open(true);
        find(menu.get(), "Keyboard Shortcuts")->trigger();
        QVERIFY(r.settings.boolForKey(Prefs::keyboardShortcutsEnabled));

        // The display switch takes one new assertion during a session.
        const auto before = r.sleep->assertionID();
        const int created = r.power.created;
        menu = r.open(true);
        find(menu.get(), "Keep Display On")->trigger();
        QVERIFY(!r.settings.boolForKey(Prefs::keepDisplayOn));
        QVERIFY(r.sleep->assertionID() != before);
        QCOMPARE(r.power.created, created + 1);

        // The lid switch asks for lid-closed mode during a session.
        r.lid.log.clear();
        menu = r.open(true);
        find(menu.get(), "Keep Awake With Lid Closed")->trigger();
        QVERIFY(r.settings.boolForKey(Prefs::keepAwakeWithLidClosed));
        // The lid controller logs each request, so one "on" means it was asked exactly once.
        QCOMPARE(r.lid.log, QStringList{"on"}); // asked once

        menu = r.open(true);
        find(menu.get(), "Lock When Idle/After 10 Minutes")->trigger();
        QCOMPARE(r.settings.integerForKey(Prefs::lockWhenIdleMinutes), 10);
        menu = r.open(true);
        // Read by find as submenu "Stop on Low Battery: 20%" inside Safety, then "30%".
        find(menu.get(), "Safety/Stop on Low Battery: 20%/30%")->trigger();
        QCOMPARE(r.settings.integerForKey(Prefs::batteryCutoffPercent), 30);

        menu = r.open(true);
        find(menu.get(), "Add 15 Minutes");
        // The session has had no time limit since No Time Limit, so there is nothing to add.
        QVERIFY(!find(menu.get(), "Add 15 Minutes")); // no time limit now
        find(menu.get(), "Stop Keeping Awake")->trigger();
        QVERIFY(!r.sleep->isActive());
        // Stopping from the menu records the user as the end reason.
        QCOMPARE(r.sleep->lastEndReason(), std::optional(SleepManager::EndReason::user()));

        // What needs the interface is handed on.
        QSignalSpy lock(r.actions.get(), &QuickMenu::Actions::lockScreenRequested);
        // Locking and quitting are not done by Actions itself. Each trigger only emits one signal
        // for the interface to handle.
        QSignalSpy quit(r.actions.get(), &QuickMenu::Actions::quitRequested);
        menu = r.open(true);
        find(menu.get(), "Lock Screen")->trigger();
        find(menu.get(), "Quit Quillmoth")->trigger();
        QCOMPARE(lock.count(), 1);
        QCOMPARE(quit.count(), 1);
    }

    // The stored note, the text pasted in, what the field then holds, and what Save stores.
    void noteEditor_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept"); // what the field holds
        QTest::addColumn<QString>("saved");
        // Limits count characters as shown, so this emoji counts as one character although it
        // takes seven code units.
        const QString emoji = QStringLiteral("👩🏽‍💻"); // one character, seven code units
        const QString accented = QStringLiteral("e\u0301");      // e + combining acute
        // 80 pasted letters are cut to 60 both in the field and when saved.
        QTest::newRow("80 pasted letters") << "" << QString(80, u'x') << QString(60, u'x') << QString(60, u'x');
        // 70 emoji are cut to 60 whole emoji, never split inside one.
        QTest::newRow("emoji") << "" << emoji.repeated(70) << emoji.repeated(60) << emoji.repeated(60);
        // An e followed by a combining mark counts as one character, so 61 become 60.
        QTest::newRow("combining marks") << "" << accented.repeated(61) << accented.repeated(60)
                                         << accented.repeated(60);
        // Spaces stay in the field, but saving trims them to an empty note, replacing "Back soon".
        QTest::newRow("spaces only") << "Back soon"
                                     << "     "
                                     << "     "
                                     << "";
        // The field keeps the spaces the user typed; only the saved note is trimmed.
        QTest::newRow("trimmed") << ""
                                 << "  lunch  "
                                 << "  lunch  "
                                 << "lunch";
    }
    void noteEditor()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(QString, saved);
        Rig r;
        r.settings.setString(Prefs::lockScreenNote, stored);
        // Created without a parent, so it outlives nothing it depends on beyond the rig's store.
        auto *dialog = new LockNoteDialog(r.settings);
        // The Remove button exists only when a note is already stored.
        QCOMPARE(dialog->removeButton() != nullptr, !stored.isEmpty());
        QCOMPARE(dialog->field()->placeholderText(), QStringLiteral("Back in 10"));
        // setText bypasses typing, so the limit must also apply to text set at once.
        dialog->field()->setText(typed); // as a paste does
        QCOMPARE(dialog->field()->text(), kept);
        dialog->saveButton()->click();
        QCOMPARE(r.settings.stringForKey(Prefs::lockScreenNote).value_or("<none>"), saved);
    }

    // The application rules in the menu: a chosen one is listed checked and choosing it drops
    // it; "Add Application…" asks for the picker.
    void autoAwakeApplications()
    {
        Rig r;
        // Rules are stored comma-separated, and each entry's text is its menu title.
        r.settings.setString(Prefs::autoAwakeApps, "blender,org.kde.kdenlive.desktop");
        // No battery, to show the application entries do not depend on it.
        auto menu = r.open(false);
        QVERIFY(find(menu.get(), "Keep Awake Automatically/blender"));
        QVERIFY(find(menu.get(), "Keep Awake Automatically/blender")->isChecked());
        QSignalSpy picker(r.actions.get(), &QuickMenu::Actions::addAutoAwakeAppRequested);
        find(menu.get(), "Keep Awake Automatically/Add Application…")->trigger();
        QCOMPARE(picker.count(), 1);
        // Triggering a checked rule removes just that entry and keeps the rest of the list.
        find(menu.get(), "Keep Awake Automatically/blender")->trigger();
        QCOMPARE(r.settings.stringForKey(Prefs::autoAwakeApps), std::optional<QString>("org.kde.kdenlive.desktop"));
    }

    // The picker offers the applications not chosen yet, filters them by the search, and adds
    // the selected ones and a typed program name; a name that cannot be a program blocks "Add".
    void applicationPicker()
    {
        Rig r;
        r.settings.setString(Prefs::autoAwakeApps, "gimp.desktop");
        const QList<AddApplicationDialog::Choice> choices{
            {"org.gnome.Calculator.desktop", "Calculator", {}},
            {"gimp.desktop", "GNU Image Manipulation Program", {}},
            {"org.kde.kdenlive.desktop", "Kdenlive", {}},
            {"blender.desktop", "Blender", {}},
        };
        auto *dialog = new AddApplicationDialog(r.settings, choices);
        QListWidget *list = dialog->list();
        // Only applications not chosen yet are listed, in the given order: Calculator, Kdenlive,
        // Blender.
        QCOMPARE(list->count(), 3); // gimp is chosen already
        // Add stays disabled until something is selected or a program name is typed.
        QVERIFY(!dialog->addButton()->isEnabled());

        // Searching "KDEN" hides every row but Kdenlive, so matching ignores case.
        dialog->searchField()->setText("KDEN");
        QStringList shown;
        for (int row = 0; row < list->count(); ++row)
            if (!list->item(row)->isHidden())
                shown << list->item(row)->text();
        QCOMPARE(shown, QStringList{"Kdenlive"});
        // Clearing the search shows all rows again before selecting by row number.
        dialog->searchField()->clear();

        list->item(0)->setSelected(true); // Calculator
        list->item(2)->setSelected(true); // Blender
        QVERIFY(dialog->addButton()->isEnabled());
        // A path with arguments cannot be a program name and disables Add, even with rows
        // selected.
        dialog->programField()->setText("/usr/bin/rm -rf");
        QVERIFY(!dialog->addButton()->isEnabled());
        // Surrounding spaces are allowed, and the name is stored trimmed as "obs".
        dialog->programField()->setText(" obs ");
        QVERIFY(dialog->addButton()->isEnabled());
        dialog->addButton()->click();
        // New entries are appended after the existing one: selected rows in list order, then the
        // typed name.
        QCOMPARE(r.settings.stringForKey(Prefs::autoAwakeApps),
                 std::optional<QString>("gimp.desktop,org.gnome.Calculator.desktop,blender.desktop,obs"));
    }

    void noteEditorRemoveAndCancel()
    {
        Rig r;
        r.settings.setString(Prefs::lockScreenNote, "Back in 5");
        auto *dialog = new LockNoteDialog(r.settings);
        dialog->field()->setText("changed");
        // Cancel discards the edited text and leaves the stored note untouched.
        dialog->cancelButton()->click();
        QCOMPARE(r.settings.stringForKey(Prefs::lockScreenNote), std::optional<QString>("Back in 5"));
        dialog = new LockNoteDialog(r.settings);
        // Remove stores an empty note rather than deleting the key.
        dialog->removeButton()->click();
        QCOMPARE(r.settings.stringForKey(Prefs::lockScreenNote), std::optional<QString>(""));
    }

    // The tray's dialogs open at most once each: asking again brings the open one forward (the
    // picker does not even list the applications again) and a second refused lock replaces the
    // alert's explanation; a closed one opens anew; what is still open goes with its owner.
    void trayDialogsOpenOnceEach()
    {
        Rig r;
        // QPointer turns null once its dialog is deleted, which shows when the dialogs go away.
        QPointer<QDialog> about, note, picker, alert;
        {
            // Scoped, so TrayDialogs is destroyed before the last check.
            TrayDialogs dialogs(r.settings);
            int listed = 0;
            // Counts how often the picker asks for the installed applications.
            const auto installed = [&] {
                ++listed;
                return QList<AddApplicationDialog::Choice>{{"blender.desktop", "Blender", {}}};
            };
            // Each dialog is asked for twice. The second round must bring the same objects
            // forward.
            for (int ask = 0; ask < 2; ++ask) {
                dialogs.showAbout();
                dialogs.editNote();
                dialogs.addApplications(installed);
                // The second refusal carries different text, to show it replaces the open alert's
                // explanation.
                if (ask == 0)
                    dialogs.showLockRefused(ScreenLock::Refusal::noAccount, {});
                else
                    dialogs.showLockRefused(ScreenLock::Refusal::unavailable, "Nothing can lock this screen.");
                // Pointers are taken in the first round only, so the second round compares against
                // them.
                if (ask == 0) {
                    about = dialogs.about();
                    note = dialogs.noteEditor();
                    picker = dialogs.appPicker();
                    alert = dialogs.lockAlert();
                }
                QVERIFY(about && note && picker && alert);
                QCOMPARE(dialogs.about(), about.data());
                QCOMPARE(dialogs.noteEditor(), note.data());
                QCOMPARE(dialogs.appPicker(), picker.data());
                QCOMPARE(dialogs.lockAlert(), alert.data());
                for (QDialog *dialog : {about.data(), note.data(), picker.data(), alert.data()})
                    QVERIFY(dialog->isVisible());
            }
            // The picker listed applications only once, since the second request reused the open
            // picker.
            QCOMPARE(listed, 1);
            QCOMPARE(dialogs.lockAlert()->informativeText(), QStringLiteral("Nothing can lock this screen."));

            note->close();
            // Closing the note editor deletes it from the event loop, so the check retries until
            // the pointer clears.
            QTRY_VERIFY(!note);
            QVERIFY(!dialogs.noteEditor());
            dialogs.editNote();
            // After deletion, asking again opens a new, visible editor.
            QVERIFY(dialogs.noteEditor() && dialogs.noteEditor()->isVisible());
        }
        // Dialogs still open when TrayDialogs is destroyed are deleted with it.
        QVERIFY(!about && !picker && !alert);
    }
};

int main(int argc, char **argv)
{
    // A QApplication, not a QCoreApplication, because the tests create real widgets and menus.
    QApplication app(argc, argv);
    QuickMenuTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_quickmenu.moc"
