/*
 * Builds the tray's menus as plain Item trees from a State snapshot and carries out what a chosen
 * item asks for. State::read fills the session and settings fields; build gives the full menu and
 * moreOptions a shorter one. toVariant turns a tree into maps whose path strings itemAt follows
 * back to the Item, and Actions::perform then changes settings or the sleep session, or emits a
 * signal for work done elsewhere. Check marks only reflect the State they were built from, and
 * sameItems compares two trees field by field.
 */
#include "QuickMenu.h"

#include "Engine/AutoAwake.h"
#include "Engine/Format.h"
#include "Engine/Prefs.h"
#include "Engine/SettingsStore.h"
#include "Engine/SleepManager.h"
#include "Tray/BatteryMenuItems.h"
#include "Tray/ThermalMenuItems.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace QuickMenu {

namespace {

// `tag` carries an integer choice (extension seconds, idle-lock minutes, cutoff percent) and
// `value` carries a settings key, preset minutes or an application name, as perform reads them.
Item action(const QString &title, Action what, int tag = 0, const QVariant &value = {})
{
    Item item;
    item.title = title;
    item.action = what;
    item.tag = tag;
    item.value = value;
    return item;
}

// The children go in `submenu`, which toVariant recurses into and itemAt descends through.
Item submenu(const QString &title, QList<Item> items)
{
    Item item;
    item.kind = Item::Kind::submenu;
    item.title = title;
    item.submenu = std::move(items);
    return item;
}

// "Add 15 Minutes", "Add 1 Hour".
QString extendTitle(int seconds)
{
    // Seconds are truncated to whole minutes. 900 gives 15, not a whole hour, so the title is "Add
    // 15 Minutes"; 5400 gives 90, which shows as "Add 90 Minutes"; 7200 gives 2 hours.
    const int minutes = seconds / 60;
    if (minutes % 60 != 0)
        return QCoreApplication::translate("QuickMenu", "Add %n Minutes", nullptr, minutes);
    const int hours = minutes / 60;
    // A single hour gets its own string rather than the plural form.
    if (hours == 1)
        return QCoreApplication::translate("QuickMenu", "Add 1 Hour");
    return QCoreApplication::translate("QuickMenu", "Add %n Hours", nullptr, hours);
}

Check checkedIf(bool on) { return on ? Check::on : Check::off; }

Item toggle(const QString &title, const QString &key, bool on)
{
    // The settings key travels in `value`, and the check mark records the current value so that
    // toggleDefault can write its opposite.
    Item item = action(title, Action::toggleDefault, 0, key);
    item.check = checkedIf(on);
    return item;
}

QList<Item> durations(const State &state)
{
    // The duration the menu treats as current: the running session's length, else the one the
    // settings select. Nothing means no time limit.
    std::optional<double> current;
    if (state.isActive)
        current = state.sessionLength;
    else if (!state.noTimeout)
        current = Prefs::snap(state.timerMinutes) * 60.0;

    QList<Item> items;
    for (const int minutes : Prefs::presets) {
        Item item = action(presetTitle(minutes), Action::turnOnPreset, 0, minutes);
        // A preset is checked when the current length, truncated to whole minutes, equals it. For
        // example, a 1830-second session gives 30.5, which truncates to 30 and checks a 30-minute
        // preset.
        item.check = checkedIf(current && std::trunc(*current / 60.0) == minutes);
        items.append(item);
    }
    items.append(Item::separator());
    // This item has no value, and perform reads that as a request for no time limit.
    Item unlimited = action(QCoreApplication::translate("QuickMenu", "No Time Limit"), Action::turnOnPreset);
    // While a session is active, only its own length decides this mark, whatever the no-timeout
    // setting says.
    unlimited.check = checkedIf(!current);
    items.append(unlimited);
    return items;
}

QList<Item> idleLockMenu(const State &state)
{
    // Any stored value below 1 is treated as 0, so a negative or zero setting checks the same
    // choice as 0 and never a positive one.
    const qint64 stored = state.lockWhenIdleMinutes < 1 ? 0 : state.lockWhenIdleMinutes;
    QList<Item> items;
    // An optional note heads the list as a disabled label, followed by a separator.
    if (!state.idleLockNote.isEmpty()) {
        Item note;
        note.kind = Item::Kind::label;
        note.title = state.idleLockNote;
        items << note << Item::separator();
    }
    for (const int minutes : Prefs::idleLockChoices) {
        // The minutes go in `tag`, which perform writes straight to the idle-lock setting.
        Item item = action(Prefs::idleLockTitle(minutes), Action::setLockWhenIdle, minutes);
        item.check = checkedIf(stored == minutes);
        items.append(item);
    }
    return items;
}

QList<Item> safetyMenu(const State &state)
{
    QList<Item> items;
    // The battery cutoff and unplug items appear only when there is a battery. The heat toggle is
    // always added, so this menu is never empty.
    if (state.hasBattery) {
        QList<Item> cutoffs;
        for (const int percent : BatteryMenuItems::cutoffChoices) {
            Item item = action(BatteryMenuItems::choiceTitle(percent), Action::setBatteryCutoff, percent);
            item.check = checkedIf(state.batteryCutoffPercent == percent);
            cutoffs.append(item);
        }
        // The submenu's title names the current cutoff. A stored value that matches no choice
        // still titles it, while leaving every choice unchecked.
        items.append(submenu(BatteryMenuItems::cutoffTitle(int(state.batteryCutoffPercent)), cutoffs));
        items.append(toggle(BatteryMenuItems::stopOnUnplugTitle(), Prefs::stopWhenUnplugged, state.stopWhenUnplugged));
        items.append(Item::separator());
    }
    items.append(toggle(ThermalMenuItems::title(), Prefs::stopWhenHot, state.stopWhenHot));
    return items;
}

QList<Item> autoAwakeMenu(const State &state)
{
    QList<Item> items{
        toggle(QCoreApplication::translate("QuickMenu", "While Media Plays"), Prefs::autoAwakeMedia,
               state.autoAwakeMedia),
        toggle(QCoreApplication::translate("QuickMenu", "Only on AC Power"), Prefs::autoAwakeOnlyOnAC,
               state.autoAwakeOnlyOnAC),
        Item::separator(),
    };
    Item heading;
    heading.kind = Item::Kind::label;
    heading.title = QCoreApplication::translate("QuickMenu", "While These Applications Run:");
    items.append(heading);
    // Each chosen application, checked; choosing it removes it.
    for (const QString &name : state.autoAwakeApps) {
        // The known display name is shown when there is one; otherwise the entry name is shown
        // with a trailing ".desktop" removed, so "editor.desktop" shows as "editor".
        const QString shown =
            state.autoAwakeAppNames.value(name, name.endsWith(QLatin1String(".desktop")) ? name.chopped(8) : name);
        // The full entry name stays in `value`, so removal matches the stored entry rather than
        // the shown title.
        Item app = action(shown, Action::removeAutoAwakeApp, 0, name);
        app.check = Check::on;
        items.append(app);
    }
    // This action is not in isCheckable's list, so it shows as a plain action without a check box.
    items.append(action(QCoreApplication::translate("QuickMenu", "Add Application…"), Action::addAutoAwakeApp));
    return items;
}

Item keptAwakeBy(const State &state)
{
    return submenu(QCoreApplication::translate("QuickMenu", "Kept Awake By…"), holderItems(state.holders));
}

Item notificationsToggle(const State &state)
{
    return toggle(QCoreApplication::translate("QuickMenu", "Notifications"), Prefs::notificationsEnabled,
                  state.notificationsEnabled);
}

} // namespace

bool isCheckable(Action action)
{
    // Decides which items toVariant renders with a check box. Any action not listed here shows
    // without one, even if its item has a check mark set.
    switch (action) {
    case Action::turnOnPreset:
    case Action::setLockWhenIdle:
    case Action::setBatteryCutoff:
    case Action::toggleDefault:
    case Action::toggleLoginItem:
    case Action::removeAutoAwakeApp:
        return true;
    default:
        return false;
    }
}

// Preset labels use the same duration wording as the start item's "Keep Awake for %1".
QString presetTitle(int minutes) { return Format::duration(minutes); }

QList<Item> holderItems(const QList<AwakeHolder> &holders)
{
    QList<Item> items;
    for (const AwakeHolder &holder : holders) {
        Item row;
        row.kind = Item::Kind::label;
        //: %1 the program, %2 its reason, %3 what it holds off ("sleep, idle, lid")
        row.title = holder.why.trimmed().isEmpty()
                        ? QCoreApplication::translate("QuickMenu", "%1 (%2)").arg(holder.who, holder.whatText())
                        : QCoreApplication::translate("QuickMenu", "%1: %2 (%3)")
                              .arg(holder.who, holder.why.trimmed(), holder.whatText());
        // This program's own hold is marked by wrapping the row already composed.
        if (holder.ours)
            //: A row of the "Kept Awake By…" list that is this program's own
            row.title = QCoreApplication::translate("QuickMenu", "%1 — this app").arg(row.title);
        items.append(row);
    }
    // An empty list still yields one row, so the submenu is never empty.
    if (items.isEmpty()) {
        Item none;
        none.kind = Item::Kind::label;
        none.title = QCoreApplication::translate("QuickMenu", "No Program Keeps the Computer Awake");
        items.append(none);
    }
    return items;
}

State State::read(const SleepManager &sleep, SettingsStore &settings, const QDateTime &now)
{
    // Fields not assigned below (lock ability, login state, holders, battery presence, shortcut
    // statuses and notes) keep their defaults; `now` only feeds the status text.
    State state;
    state.status = sleep.statusDescription(now);
    state.isActive = sleep.isActive();
    state.hasEndDate = sleep.endDate().isValid();
    state.sessionLength = sleep.sessionLength();
    state.noTimeout = settings.boolForKey(Prefs::noTimeout);
    state.timerMinutes = settings.doubleForKey(Prefs::timerMinutes);
    state.shortcutsEnabled = settings.boolForKey(Prefs::keyboardShortcutsEnabled);
    state.lockWhenIdleMinutes = settings.integerForKey(Prefs::lockWhenIdleMinutes);
    state.batteryCutoffPercent = settings.integerForKey(Prefs::batteryCutoffPercent);
    state.stopWhenUnplugged = settings.boolForKey(Prefs::stopWhenUnplugged);
    state.stopWhenHot = settings.boolForKey(Prefs::stopWhenHot);
    state.keepAwakeWithLidClosed = settings.boolForKey(Prefs::keepAwakeWithLidClosed);
    state.keepDisplayOn = settings.boolForKey(Prefs::keepDisplayOn);
    state.passwordlessReady = sleep.passwordlessReady();
    state.autoAwakeMedia = settings.boolForKey(Prefs::autoAwakeMedia);
    state.autoAwakeOnlyOnAC = settings.boolForKey(Prefs::autoAwakeOnlyOnAC);
    // A missing apps setting is read as an empty string before parsing.
    state.autoAwakeApps = AutoAwake::parseApps(settings.stringForKey(Prefs::autoAwakeApps).value_or(QString()));
    state.notificationsEnabled = settings.boolForKey(Prefs::notificationsEnabled);
    return state;
}

bool sameItems(const QList<Item> &a, const QList<Item> &b)
{
    // The four-iterator std::equal checks both ends, so lists of different lengths differ.
    // Submenus are compared recursively, and every field that build sets is included, so any
    // changed mark, title or hint makes the trees differ.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Item &x, const Item &y) {
        return x.kind == y.kind && x.title == y.title && x.action == y.action && x.tag == y.tag && x.value == y.value
               && x.check == y.check && x.shortcut == y.shortcut && sameItems(x.submenu, y.submenu);
    });
}

bool shortcutWorks(HotKeyStatus status)
{
    // Both a registered shortcut and one the desktop handles count as working; any other status,
    // such as pending or unavailable, does not.
    return status == HotKeyStatus::registered || status == HotKeyStatus::byDesktop;
}

namespace {

// A key hint only for a shortcut that really works now.
Shortcut shownHint(const State &state, Shortcut shortcut)
{
    // Turning shortcuts off hides every hint that passes through here. The quit hint is set
    // directly by the menus and is not affected.
    if (!state.shortcutsEnabled)
        return Shortcut::none;
    if (shortcut == Shortcut::lockScreen && !shortcutWorks(state.lockShortcut))
        return Shortcut::none;
    if (shortcut == Shortcut::toggleKeepAwake && !shortcutWorks(state.toggleShortcut))
        return Shortcut::none;
    return shortcut;
}

Item label(const QString &title)
{
    Item item;
    item.kind = Item::Kind::label;
    item.title = title;
    return item;
}

// What the shortcut menu says about shortcuts that do not simply work: run by the desktop,
// still being registered, or not available here with what to add to the desktop's
// configuration instead.
QList<Item> shortcutNotes(const State &state)
{
    // No notes appear while shortcuts are off, matching the hidden hints.
    if (!state.shortcutsEnabled)
        return {};
    const QList<HotKeyStatus> both{state.lockShortcut, state.toggleShortcut};
    QList<Item> notes;
    // Each condition adds its note at most once, whichever shortcut caused it. Several notes can
    // appear together, for example when one shortcut is pending and the other is run by the
    // desktop.
    if (both.contains(HotKeyStatus::byDesktop))
        notes << label(QCoreApplication::translate("QuickMenu", "Listed in the desktop's keyboard shortcut settings"));
    if (both.contains(HotKeyStatus::pending))
        notes << label(QCoreApplication::translate("QuickMenu", "Registering with the desktop…"));
    if (both.contains(HotKeyStatus::unavailable)) {
        QStringList lines;
        // Only suggestions for shortcuts that are actually unavailable are listed, and empty ones
        // are skipped. When none are left, a shorter note replaces the heading.
        if (state.lockShortcut == HotKeyStatus::unavailable && !state.lockSuggestion.isEmpty())
            lines << state.lockSuggestion;
        if (state.toggleShortcut == HotKeyStatus::unavailable && !state.toggleSuggestion.isEmpty())
            lines << state.toggleSuggestion;
        if (lines.isEmpty()) {
            notes << label(QCoreApplication::translate("QuickMenu", "Not available on this desktop"));
        } else {
            notes << label(
                QCoreApplication::translate("QuickMenu", "Not available on this desktop. Add to its configuration:"));
            for (const QString &line : lines)
                notes << label(line);
        }
    }
    return notes;
}
} // namespace

QList<Item> build(const State &state)
{
    // Hints pass through shownHint, so a key shows only while its shortcut works.
    const auto hint = [&](Shortcut shortcut) { return shownHint(state, shortcut); };

    QList<Item> menu;
    Item status;
    status.kind = Item::Kind::label;
    // The first row is the status text, shown as a disabled label.
    status.title = state.status;
    menu.append(status);
    menu.append(Item::separator());

    if (state.isActive) {
        Item stop = action(QCoreApplication::translate("QuickMenu", "Stop Keeping Awake"), Action::turnOff);
        stop.shortcut = hint(Shortcut::toggleKeepAwake);
        menu.append(stop);
        // Extension steps show only for a session with an end date; an unlimited session has
        // nothing to extend.
        if (state.hasEndDate) {
            for (const int seconds : Prefs::extensionSteps)
                menu.append(action(extendTitle(seconds), Action::extend, seconds));
        }
    } else {
        // When idle, the start item names the length it will use: no limit, or the snapped stored
        // minutes.
        Item start = action(state.noTimeout ? QCoreApplication::translate("QuickMenu", "Keep Awake (No Time Limit)")
                                            : QCoreApplication::translate("QuickMenu", "Keep Awake for %1")
                                                  .arg(Format::duration(Prefs::snap(state.timerMinutes))),
                            Action::turnOn);
        start.shortcut = hint(Shortcut::toggleKeepAwake);
        menu.append(start);
    }
    // The same duration list serves both states. While a session is active, choosing a duration
    // activates a new session with that length, since perform's preset action calls activate.
    menu.append(submenu(state.isActive ? QCoreApplication::translate("QuickMenu", "Restart Timer With…")
                                       : QCoreApplication::translate("QuickMenu", "Other Durations"),
                        durations(state)));

    if (state.canLock) {
        Item lock = action(QCoreApplication::translate("QuickMenu", "Lock Screen"), Action::lockScreen);
        lock.shortcut = hint(Shortcut::lockScreen);
        menu.append(lock);
        menu.append(submenu(QCoreApplication::translate("QuickMenu", "Lock When Idle"), idleLockMenu(state)));
        if (state.ownLockView)
            menu.append(action(QCoreApplication::translate("QuickMenu", "Lock Screen Note…"), Action::editLockNote));
    } else {
        // Nothing can lock here: say why, in place of the lock items.
        Item why;
        why.kind = Item::Kind::label;
        // With no reason given, the row just reads "Lock Screen" as a disabled label.
        why.title = state.lockUnavailableReason.isEmpty() ? QCoreApplication::translate("QuickMenu", "Lock Screen")
                                                          : state.lockUnavailableReason;
        menu.append(why);
    }
    menu.append(Item::separator());

    menu.append(submenu(QCoreApplication::translate("QuickMenu", "Safety"), safetyMenu(state)));
    menu.append(submenu(QCoreApplication::translate("QuickMenu", "Keep Awake Automatically"), autoAwakeMenu(state)));
    menu.append(toggle(QCoreApplication::translate("QuickMenu", "Keep Awake With Lid Closed"),
                       Prefs::keepAwakeWithLidClosed, state.keepAwakeWithLidClosed));
    menu.append(
        toggle(QCoreApplication::translate("QuickMenu", "Keep Display On"), Prefs::keepDisplayOn, state.keepDisplayOn));
    menu.append(toggle(QCoreApplication::translate("QuickMenu", "Keyboard Shortcuts"), Prefs::keyboardShortcutsEnabled,
                       state.shortcutsEnabled));
    menu.append(notificationsToggle(state));
    menu.append(keptAwakeBy(state));
    menu.append(Item::separator());

    // The check comes from state.loginEnabled rather than from settings, and choosing the item
    // only emits a request.
    Item login = action(QCoreApplication::translate("QuickMenu", "Open at Login"), Action::toggleLoginItem);
    login.check = checkedIf(state.loginEnabled);
    menu.append(login);
    menu.append(action(QCoreApplication::translate("QuickMenu", "About Quillmoth"), Action::showAbout));
    Item quit = action(QCoreApplication::translate("QuickMenu", "Quit Quillmoth"), Action::quit);
    // Quit always carries its key hint, bypassing shownHint.
    quit.shortcut = Shortcut::quit;
    menu.append(quit);
    return menu;
}

QList<Item> moreOptions(const State &state)
{
    // This menu has no session or duration items; the lock and keep-awake actions sit in a
    // Keyboard Shortcuts submenu next to the shortcut toggle and notes.
    const auto hint = [&](Shortcut s) { return shownHint(state, s); };
    QList<Item> menu;
    menu.append(submenu(QCoreApplication::translate("QuickMenu", "Safety"), safetyMenu(state)));
    menu.append(submenu(QCoreApplication::translate("QuickMenu", "Keep Awake Automatically"), autoAwakeMenu(state)));
    // Offered only while passwordless operation is not ready.
    if (!state.passwordlessReady)
        menu.append(action(QCoreApplication::translate("QuickMenu", "Skip Password Prompts…"), Action::installRule));
    if (state.canLock) {
        menu.append(submenu(QCoreApplication::translate("QuickMenu", "Lock When Idle"), idleLockMenu(state)));
        if (state.ownLockView)
            menu.append(action(QCoreApplication::translate("QuickMenu", "Lock Screen Note…"), Action::editLockNote));
    }

    QList<Item> shortcuts;
    if (state.canLock) {
        Item lock = action(QCoreApplication::translate("QuickMenu", "Lock Screen"), Action::lockScreen);
        lock.shortcut = hint(Shortcut::lockScreen);
        shortcuts.append(lock);
    }
    // Unlike build's separate start and stop items, this item toggles, so its title reflects the
    // state only as it was when the menu was built.
    Item keepAwake = action(state.isActive ? QCoreApplication::translate("QuickMenu", "Stop Keeping Awake")
                                           : QCoreApplication::translate("QuickMenu", "Keep Awake"),
                            Action::toggleKeepAwake);
    keepAwake.shortcut = hint(Shortcut::toggleKeepAwake);
    shortcuts << keepAwake;
    shortcuts.append(shortcutNotes(state));
    shortcuts.append(Item::separator());
    shortcuts.append(toggle(QCoreApplication::translate("QuickMenu", "Use Keyboard Shortcuts"),
                            Prefs::keyboardShortcutsEnabled, state.shortcutsEnabled));
    menu.append(submenu(QCoreApplication::translate("QuickMenu", "Keyboard Shortcuts"), shortcuts));
    menu.append(notificationsToggle(state));
    menu.append(keptAwakeBy(state));
    menu.append(Item::separator());
    menu.append(action(QCoreApplication::translate("QuickMenu", "About Quillmoth"), Action::showAbout));
    Item quit = action(QCoreApplication::translate("QuickMenu", "Quit Quillmoth"), Action::quit);
    quit.shortcut = Shortcut::quit;
    menu.append(quit);
    return menu;
}

QKeySequence keySequence(Shortcut shortcut)
{
    // These are fixed key combinations. Any value outside the listed cases falls through to the
    // empty sequence at the end.
    switch (shortcut) {
    case Shortcut::none:
        return {};
    case Shortcut::toggleKeepAwake:
        return QKeySequence(Qt::CTRL | Qt::ALT | Qt::META | Qt::Key_K);
    case Shortcut::lockScreen:
        return QKeySequence(Qt::CTRL | Qt::ALT | Qt::META | Qt::Key_L);
    case Shortcut::quit:
        return QKeySequence(Qt::CTRL | Qt::Key_Q);
    }
    return {};
}

// Shortcut::none gives an empty sequence and so an empty string, which toVariant passes on as the
// item's shortcut.
QString shortcutText(Shortcut shortcut) { return shortcutText(keySequence(shortcut)); }

QString shortcutText(const QKeySequence &sequence)
{
    // The platform's own words for the keys, as menus and the desktop's settings write them.
    return sequence.toString(QKeySequence::NativeText);
}

namespace {
QVariantList toVariant(const QList<Item> &items, const QString &prefix)
{
    QVariantList list;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const Item &item = items[i];
        // Paths are indexes joined by '/'. For example, the third item of the second top-level
        // entry gets "1/2", which itemAt walks back to the item.
        const QString path = prefix + QString::number(i);
        QVariantMap map;
        switch (item.kind) {
        case Item::Kind::separator:
            map[QStringLiteral("kind")] = QStringLiteral("separator");
            break;
        case Item::Kind::submenu:
            map[QStringLiteral("kind")] = QStringLiteral("submenu");
            map[QStringLiteral("items")] = toVariant(item.submenu, path + u'/');
            break;
        case Item::Kind::label:
        case Item::Kind::action:
            map[QStringLiteral("kind")] = QStringLiteral("action");
            // Labels are sent as disabled actions, so they show as plain text rows.
            map[QStringLiteral("enabled")] = item.kind == Item::Kind::action;
            map[QStringLiteral("checkable")] = isCheckable(item.action);
            map[QStringLiteral("checked")] = item.check == Check::on;
            map[QStringLiteral("shortcut")] = shortcutText(item.shortcut);
            break;
        }
        // Every kind, separators included, carries a title and a path.
        map[QStringLiteral("title")] = item.title;
        map[QStringLiteral("path")] = path;
        list.append(map);
    }
    return list;
}
} // namespace

QVariantList toVariant(const QList<Item> &items) { return toVariant(items, QString()); }

std::optional<Item> itemAt(const QList<Item> &items, const QString &path)
{
    const QList<Item> *level = &items;
    // Each step must parse as an index within the current level. A step that does not parse, an
    // empty path, or a path that goes below a leaf (whose submenu is empty) yields nothing.
    const QStringList steps = path.split(u'/');
    for (qsizetype s = 0; s < steps.size(); ++s) {
        bool ok = false;
        const int index = steps[s].toInt(&ok);
        if (!ok || index < 0 || index >= level->size())
            return std::nullopt;
        const Item &item = level->at(index);
        if (s == steps.size() - 1)
            return item;
        level = &item.submenu;
    }
    return std::nullopt;
}

Actions::Actions(SleepManager &sleep, SettingsStore &settings, QObject *parent)
    : QObject(parent), sleep_(sleep), settings_(settings)
{}

void Actions::toggleDefault(const Item &item)
{
    // A checked item turns its setting off and an unchecked one turns it on.
    if (item.value.typeId() == QMetaType::QString)
        settings_.setBool(item.value.toString(), item.check != Check::on);
}

void Actions::perform(const Item &item)
{
    // Settings and the sleep session are changed directly; work that needs other objects (login
    // item, locking, dialogs, quitting) is only requested through signals.
    switch (item.action) {
    case Action::none:
        break;
    case Action::turnOn:
        sleep_.start();
        break;
    case Action::turnOff:
        sleep_.deactivate(SleepManager::EndReason::user());
        break;
    case Action::extend:
        // `tag` holds the extension in seconds, taken from Prefs::extensionSteps.
        sleep_.extend(item.tag);
        break;
    case Action::turnOnPreset:
        // An integer value is preset minutes: it clears no-timeout, stores the minutes as the
        // timer and activates for minutes × 60 seconds, so 30 gives 1800. The item without a value
        // sets no-timeout and activates with no end.
        if (item.value.typeId() == QMetaType::Int) {
            const int minutes = item.value.toInt();
            settings_.setBool(Prefs::noTimeout, false);
            settings_.setDouble(Prefs::timerMinutes, double(minutes));
            sleep_.activate(minutes * 60.0);
        } else {
            settings_.setBool(Prefs::noTimeout, true);
            sleep_.activate(std::nullopt);
        }
        break;
    case Action::setLockWhenIdle:
        // `tag` is the chosen number of minutes, stored as it is.
        settings_.setInteger(Prefs::lockWhenIdleMinutes, item.tag);
        break;
    case Action::setBatteryCutoff:
        // `tag` is the chosen percentage, stored as it is.
        settings_.setInteger(Prefs::batteryCutoffPercent, item.tag);
        break;
    case Action::toggleDefault:
        toggleDefault(item);
        break;
    case Action::toggleLoginItem:
        emit loginItemToggleRequested();
        break;
    case Action::toggleKeepAwake:
        sleep_.toggle();
        break;
    case Action::installRule:
        emit installRuleRequested();
        break;
    case Action::lockScreen:
        emit lockScreenRequested();
        break;
    case Action::editLockNote:
        emit editLockNoteRequested();
        break;
    case Action::showAbout:
        emit aboutRequested();
        break;
    case Action::quit:
        emit quitRequested();
        break;
    case Action::addAutoAwakeApp:
        emit addAutoAwakeAppRequested();
        break;
    case Action::removeAutoAwakeApp:
        // `value` is the stored entry name, not the shown title.
        AutoAwake::removeApp(settings_, item.value.toString());
        break;
    }
}

} // namespace QuickMenu
