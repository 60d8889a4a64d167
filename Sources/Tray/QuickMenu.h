#pragma once

#include "Engine/AwakeHolders.h"
#include "Lock/HotKeys.h"

#include <QDateTime>
#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class SettingsStore;
class SleepManager;

// The right-click menu of the tray item, described as plain data: what the menu shows is a
// pure function of the session, the settings and the login item at the moment it opens, so
// its content is tested without a tray. A thin builder turns the description into a QMenu.
namespace QuickMenu {

enum class Action {
    none,
    turnOn,
    turnOff,
    extend,           // tag: seconds
    turnOnPreset,     // value: minutes, or null for no time limit
    setLockWhenIdle,  // tag: minutes
    setBatteryCutoff, // tag: percent
    toggleDefault,    // value: settings key
    toggleLoginItem,
    toggleKeepAwake,
    installRule,
    lockScreen,
    editLockNote,
    showAbout,
    quit,
    addAutoAwakeApp,
    removeAutoAwakeApp, // value: the application rule's name
};

enum class Check { off, on };

// Items that choose a value or switch a setting show a check mark, on or off.
bool isCheckable(Action action);

// The global shortcut a menu item mirrors; shown only while shortcuts are switched on.
enum class Shortcut { none, toggleKeepAwake, lockScreen, quit };
QKeySequence keySequence(Shortcut shortcut);
// The hint a menu shows for a shortcut: the platform's native text of the key sequence
// ("Meta+Ctrl+Alt+L"; the logo key is named as the desktop names it); empty for none.
QString shortcutText(Shortcut shortcut);
QString shortcutText(const QKeySequence &sequence);

struct Item
{
    enum class Kind { action, separator, submenu, label };

    Kind kind = Kind::action;
    QString title;
    Action action = Action::none;
    int tag = 0;
    QVariant value; // the settings key of a switch item, the minutes of a preset
    Check check = Check::off;
    Shortcut shortcut = Shortcut::none;
    QList<Item> submenu;

    static Item separator() { return {Kind::separator, {}, Action::none, 0, {}, Check::off, Shortcut::none, {}}; }
    bool operator==(const Item &) const = default;
};

// Everything the menu depends on, read once when it opens.
struct State
{
    // Wider members first, the flags last, so the struct carries no padding.
    QString status;                      // the session's status line now
    std::optional<double> sessionLength; // seconds; nothing for no time limit
    double timerMinutes = 60;
    qint64 lockWhenIdleMinutes = 0;
    qint64 batteryCutoffPercent = 0;
    // For a global shortcut the desktop cannot register, the configuration line to suggest
    // (HotKeys::suggestion).
    QString lockSuggestion;
    QString toggleSuggestion;
    QStringList autoAwakeApps;
    // The names the user knows them by ("Kdenlive" for "org.kde.kdenlive.desktop"), where known.
    QHash<QString, QString> autoAwakeAppNames;
    // Why the screen cannot be locked (empty while unknown, or when it can).
    QString lockUnavailableReason;
    // Why "Lock When Idle" cannot fire on this desktop while kept awake (empty when it can).
    QString idleLockNote;
    QList<AwakeHolder> holders; // the caller's: the last list read
    // How each global shortcut stands on this desktop (HotKeys::status, the caller's): a key
    // hint is shown only for a working one.
    HotKeyStatus lockShortcut = HotKeyStatus::registered;
    HotKeyStatus toggleShortcut = HotKeyStatus::registered;
    bool isActive = false;
    bool hasEndDate = false;
    bool noTimeout = false;
    bool shortcutsEnabled = true;
    bool hasBattery = false;
    bool stopWhenUnplugged = false;
    bool stopWhenHot = false;
    bool keepAwakeWithLidClosed = false;
    bool keepDisplayOn = false;
    bool passwordlessReady = false;
    bool loginEnabled = false;
    bool autoAwakeMedia = false;
    bool autoAwakeOnlyOnAC = false;
    // How the screen can be locked (the lock items are the caller's to fill in): at all, and
    // with our own lock view (which shows the note).
    bool canLock = true;
    bool ownLockView = true;
    bool notificationsEnabled = true;

    // Reads the session and the settings; the login and battery fields are the caller's.
    static State read(const SleepManager &sleep, SettingsStore &settings, const QDateTime &now);
};

// Whether a shortcut in this state works (the menus show its key hint).
bool shortcutWorks(HotKeyStatus status);

// Whether two descriptions show and do the same, submenus included.
bool sameItems(const QList<Item> &a, const QList<Item> &b);

// The whole menu, top to bottom.
QList<Item> build(const State &state);
// The control panel's "More Options" menu: the rarer settings, from the same items.
QList<Item> moreOptions(const State &state);

// A menu description for the views: each item as a map with "kind" ("action", "separator",
// "submenu"), "title", "checkable", "checked", "shortcut" (hint text), "path" (the item's
// place, for itemAt) and, for a submenu, "items".
QVariantList toVariant(const QList<Item> &items);
// The item at `path` ("2/0": the first item of the third item's submenu), if there is one.
std::optional<Item> itemAt(const QList<Item> &items, const QString &path);

// The "Kept Awake By…" submenu's rows: one per holder, or one saying there is none.
QList<Item> holderItems(const QList<AwakeHolder> &holders);

// "10 min", "1 hr", "1 hr 30 min": the titles of the preset items.
QString presetTitle(int minutes);

// Carries out the menu's actions on the session and the settings. Actions that need the
// interface (lock, note editor, about, quit, login item) are handed on as signals.
class Actions : public QObject
{
    Q_OBJECT
public:
    Actions(SleepManager &sleep, SettingsStore &settings, QObject *parent = nullptr);

    void perform(const Item &item);

signals:
    void lockScreenRequested();
    void editLockNoteRequested();
    void aboutRequested();
    void quitRequested();
    void loginItemToggleRequested();
    void installRuleRequested();
    void addAutoAwakeAppRequested();

private:
    void toggleDefault(const Item &item);

    SleepManager &sleep_;
    SettingsStore &settings_;
};

} // namespace QuickMenu
