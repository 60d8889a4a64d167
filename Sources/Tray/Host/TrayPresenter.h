#pragma once

#include "Lock/ScreenLock.h"
#include "Tray/QuickMenu.h"
#include "Tray/TrayClickRouter.h"

#include <QObject>
#include <QPoint>
#include <QVariantList>

#include <functional>
#include <memory>

class AwakeHolders;
class BatteryGuard;
class BatteryMenuItems;
class Clock;
class ClockTimer;
class ControlPanel;
class DesktopAppearance;
class EdgeAnchoring;
class LoginItem;
class PopoverHost;
class PopoverSurface;
class QMenu;
class QSystemTrayIcon;
class SettingsObject;
class SettingsStore;
class SleepManager;
class StatusIcon;
class ThermalMenuItems;
class TrayDialogs;
class TrayItem;

// The visible side of the program: the tray icon with its pictures, tool tip and clicks, the
// popover with the control panel, and the quick menu. The icon goes in the D-Bus tray
// (`TrayItem`) wherever a tray host runs, else in an X11 tray (XEmbed, through Qt), and moves
// between them as hosts come and go. Without any tray the panel opens as a normal window, and
// closing it quits.
class TrayPresenter : public QObject
{
    Q_OBJECT
public:
    TrayPresenter(SleepManager &sleep, LoginItem &loginItem, SettingsStore &store, Clock &clock, ScreenLock &screenLock,
                  BatteryGuard &batteryGuard, DesktopAppearance &appearance, TrayItem &trayItem,
                  QObject *parent = nullptr);
    ~TrayPresenter() override;

    // Puts the icon in the tray, or the panel on screen when there is no tray. With neither a
    // D-Bus tray host nor an X11 tray running yet, waits briefly for a host first (the tray may
    // start after us); a host that is there but slow to answer is waited for.
    void start();
    // The global shortcuts, whose state the menus and the panel show (absent: shown as set).
    void setHotKeys(const HotKeys *hotKeys);
    // Why "Lock When Idle" cannot fire here while kept awake (empty when it can), shown in its menus.
    void setIdleLockNote(const QString &note);

    // Called from the panel, the quick menu and the lock shortcut: locks, or says why the
    // screen stays unlocked.
    Q_INVOKABLE void lockScreen();
    // How the popover and the quick menu are pinned next to the tray icon on Wayland (null:
    // they float).
    void setPopoverAnchoring(EdgeAnchoring *anchoring);
    // Brings the panel to the front: the popover at the icon, or the window without a tray.
    void showPanel();
    Q_INVOKABLE void editNote();
    // The picker of applications to keep awake for.
    void addAutoAwakeApp();
    Q_INVOKABLE void showAbout();
    Q_INVOKABLE void quit();
    // The panel's "More Options" menu as of now (see QuickMenu::toVariant), and the choice of
    // one of its items by path.
    Q_INVOKABLE QVariantList moreOptions();
    Q_INVOKABLE void chooseMoreOption(const QString &path);
    // The "Kept Awake By…" list the menus show; read again when a menu or the panel opens.
    void setHolders(AwakeHolders *holders);
    // "Skip Password Prompts…" from outside the panel and the menus (a notification).
    void installRule();

signals:
    // Quit from the panel or the menu; the program decides whether it may.
    void quitRequested();

private:
    // Puts the icon where the tray hosts of this moment allow; runs on each change of them.
    void chooseTray();
    void createMenu();
    void createX11Tray();
    bool hasTray() const;
    // Refills the quick menu from the state of this moment; runs each time it is about to open.
    void refillQuickMenu();
    // Rebuilds the menu's items when what they show has changed (the exported layout follows).
    void rebuildQuickMenu();
    void scheduleQuickMenuRebuild();
    // On Wayland: closes the quick menu once the focus has left it (after it had it).
    void closeQuickMenuWithoutFocus();
    // A click on the icon; `at` is where (global), or null when the tray does not say.
    void clicked(TrayClickRouter::Button button, const QPoint &at);
    void togglePopover();
    void openPopover(const QPoint &at = {});
    // Puts the popover away before something else takes the screen; the panel shown as a
    // window (no tray) stays, as it is the program's only way in.
    void putPopoverAway();
    void showLockRefused(ScreenLock::Refusal reason);
    void updateIcon();
    // The panel as a window (no tray), once the screen is not locked.
    void showPanelWindowWhenUnlocked();
    double seconds() const;
    QuickMenu::State menuState() const;

    SleepManager &sleep_;
    LoginItem &loginItem_;
    SettingsStore &store_;
    Clock &clock_;
    ScreenLock &screenLock_;
    BatteryGuard &batteryGuard_;
    DesktopAppearance &appearance_;
    TrayItem &trayItem_;
    std::unique_ptr<StatusIcon> icon_;
    std::unique_ptr<TrayClickRouter> router_;
    std::unique_ptr<SettingsObject> settings_;
    std::unique_ptr<ControlPanel> panel_;
    const HotKeys *hotKeys_ = nullptr;
    QString idleLockNote_;
    std::unique_ptr<BatteryMenuItems> battery_;
    std::unique_ptr<ThermalMenuItems> thermal_;
    std::unique_ptr<PopoverHost> popover_;
    std::unique_ptr<QuickMenu::Actions> menuActions_;
    std::unique_ptr<QMenu> quickMenu_;
    std::unique_ptr<PopoverSurface> menuSurface_; // how the quick menu goes on screen on Wayland
    QList<QuickMenu::Item> moreOptions_;          // as last shown
    QList<QuickMenu::Item> shownMenu_;            // the quick menu's items as filled
    bool menuRebuildPending_ = false;
    bool quickMenuHadFocus_ = false;
    std::unique_ptr<TrayDialogs> dialogs_;
    std::unique_ptr<ClockTimer> graceTimer_;
    QSystemTrayIcon *tray_ = nullptr;
    AwakeHolders *holders_ = nullptr;
    bool started_ = false;
    bool graceOver_ = false;
};
