#include "TrayPresenter.h"

#include "Engine/AwakeHolders.h"
#include "Engine/BatteryGuard.h"
#include "Engine/Clock.h"
#include "Engine/Prefs.h"
#include "Engine/SettingsStore.h"
#include "Engine/SleepManager.h"
#include "Lock/ScreenLock.h"
#include "Platform/Linux/Apps/DesktopEntries.h"
#include "Platform/Linux/Desktop/DesktopAppearance.h"
#include "Platform/Linux/X11/X11SystemTray.h"
#include "PopoverHost.h"
#include "Tray/BatteryMenuItems.h"
#include "Tray/ControlPanel.h"
#include "Tray/LoginItem.h"
#include "Tray/PopoverSurface.h"
#include "Tray/QuickMenu.h"
#include "Tray/SettingsObject.h"
#include "Tray/StatusIcon.h"
#include "Tray/ThermalMenuItems.h"
#include "Tray/TrayClickRouter.h"
#include "Tray/TrayItem.h"
#include "Tray/Widgets/QuickMenuWidget.h"
#include "Tray/Widgets/TrayDialogs.h"
#include "Views/QmlTypes.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMenu>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickView>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

Q_DECLARE_LOGGING_CATEGORY(lcPopover)

namespace {
// How long a missing tray host is waited for at start, in seconds.
constexpr double trayGrace = 3.0;

// Qt draws on Wayland (windows cannot place themselves, menus are windows of their own).
bool qtOnWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }
} // namespace

TrayPresenter::TrayPresenter(SleepManager &sleep, LoginItem &loginItem, SettingsStore &store, Clock &clock,
                             ScreenLock &screenLock, BatteryGuard &batteryGuard, DesktopAppearance &appearance,
                             TrayItem &trayItem, QObject *parent)
    : QObject(parent), sleep_(sleep), loginItem_(loginItem), store_(store), clock_(clock), screenLock_(screenLock),
      batteryGuard_(batteryGuard), appearance_(appearance), trayItem_(trayItem)
{
    icon_ = std::make_unique<StatusIcon>(sleep_, clock_);
    icon_->setReduceMotion(appearance.reduceMotion());
    connect(&appearance, &DesktopAppearance::reduceMotionChanged, icon_.get(),
            [this] { icon_->setReduceMotion(appearance_.reduceMotion()); });
    icon_->setDarkPanel(appearance.panelDark());
    router_ = std::make_unique<TrayClickRouter>();
    settings_ = std::make_unique<SettingsObject>(store_);
    panel_ = std::make_unique<ControlPanel>(sleep_, loginItem_, store_, clock_);
    panel_->setScreenLock(&screenLock_);
    battery_ = std::make_unique<BatteryMenuItems>(batteryGuard, store_);
    thermal_ = std::make_unique<ThermalMenuItems>(store_);
    popover_ = std::make_unique<PopoverHost>();
    menuActions_ = std::make_unique<QuickMenu::Actions>(sleep_, store_);
    dialogs_ = std::make_unique<TrayDialogs>(store_);

    // The menu's commands that need the interface.
    connect(menuActions_.get(), &QuickMenu::Actions::lockScreenRequested, this, &TrayPresenter::lockScreen);
    connect(menuActions_.get(), &QuickMenu::Actions::editLockNoteRequested, this, &TrayPresenter::editNote);
    connect(menuActions_.get(), &QuickMenu::Actions::addAutoAwakeAppRequested, this, &TrayPresenter::addAutoAwakeApp);
    connect(menuActions_.get(), &QuickMenu::Actions::aboutRequested, this, &TrayPresenter::showAbout);
    connect(menuActions_.get(), &QuickMenu::Actions::quitRequested, this, &TrayPresenter::quit);
    connect(menuActions_.get(), &QuickMenu::Actions::installRuleRequested, panel_.get(), &ControlPanel::installRule);
    connect(menuActions_.get(), &QuickMenu::Actions::loginItemToggleRequested, this,
            [this] { loginItem_.setEnabled(!loginItem_.isEnabled()); });

    // The views read these objects themselves; nothing is copied into them.
    using QmlTypes::Instances;
    Instances::appearance = &appearance_;
    Instances::session = &sleep_;
    Instances::loginItem = &loginItem_;
    Instances::settings = settings_.get();
    Instances::panel = panel_.get();
    Instances::battery = battery_.get();
    Instances::thermal = thermal_.get();
    Instances::host = this;

    connect(&sleep_, &SleepManager::sessionChanged, icon_.get(), &StatusIcon::refresh);
    connect(&appearance_, &DesktopAppearance::darkChanged, this,
            [this] { icon_->setDarkPanel(appearance_.panelDark()); });
    connect(icon_.get(), &StatusIcon::imageChanged, this, &TrayPresenter::updateIcon);
    connect(icon_.get(), &StatusIcon::toolTipChanged, this, &TrayPresenter::updateIcon);
    // Locking puts the popover and the quick menu away: they hold the keyboard and pointer the
    // lock needs. (The panel shown as a window stays, behind the cover.)
    // They go as soon as a lock is asked for: the lock is done only once it holds both.
    connect(&screenLock_, &ScreenLock::isLockingChanged, this, [this] {
        if (!screenLock_.isLocking())
            return;
        if (!popover_->isWindow())
            popover_->close();
        if (quickMenu_)
            quickMenu_->close();
    });
    connect(&screenLock_, &ScreenLock::lockRefused, this, &TrayPresenter::showLockRefused);
    connect(popover_.get(), &PopoverHost::shown, this, [this] { panel_->setShown(true); });
    connect(popover_.get(), &PopoverHost::closed, this, [this](bool byPointer) {
        // Only a press can be the same click the tray reports next.
        if (byPointer)
            router_->popoverClosed(seconds());
        panel_->setShown(false);
    });
    connect(popover_.get(), &PopoverHost::pressedOutside, this, [this](const QPoint &at, Qt::MouseButton button) {
        // The popover's grab kept a right click on the X11 tray icon from the icon: open the
        // quick menu here, after the popover is gone. (The D-Bus tray never says where its
        // icon is, and there the host owns the click.)
        if (button == Qt::RightButton && tray_ && tray_->geometry().contains(at))
            QTimer::singleShot(0, this, [this, at] {
                if (quickMenu_)
                    quickMenu_->popup(at);
            });
    });
    connect(popover_.get(), &PopoverHost::windowClosed, this, [this] { this->quit(); });

    // The D-Bus tray passes where the click was.
    using B = TrayClickRouter::Button;
    connect(&trayItem_, &TrayItem::hostStateChanged, this, &TrayPresenter::chooseTray);
    connect(&trayItem_, &TrayItem::activated, this, [this](const QPoint &at) { clicked(B::left, at); });
    connect(&trayItem_, &TrayItem::secondaryActivated, this, [this](const QPoint &at) { clicked(B::middle, at); });
    connect(&trayItem_, &TrayItem::contextMenuRequested, this, [this](const QPoint &at) { clicked(B::right, at); });
    connect(&trayItem_, &TrayItem::menuAboutToShow, this, &TrayPresenter::refillQuickMenu);
    connect(&trayItem_, &TrayItem::menuItemChosen, this, [this](const QString &path) {
        if (const auto item = QuickMenu::itemAt(shownMenu_, path))
            menuActions_->perform(*item);
    });
}

TrayPresenter::~TrayPresenter() = default;

double TrayPresenter::seconds() const { return clock_.now().toMSecsSinceEpoch() / 1000.0; }

void TrayPresenter::start()
{
    if (graceTimer_ || graceOver_)
        return;
    // The menu is exported before the item registers: hosts read it as soon as they see the item.
    createMenu();
    updateIcon();
    // A tray host that starts with the session gets a moment to appear before the panel is
    // shown as a window instead.
    graceTimer_ = clock_.singleShot(trayGrace, this, [this] {
        graceOver_ = true;
        chooseTray();
    });
    trayItem_.start();
    chooseTray();
}

bool TrayPresenter::hasTray() const { return tray_ || trayItem_.hostState() == TrayItem::HostState::shown; }

void TrayPresenter::chooseTray()
{
    switch (trayItem_.hostState()) {
    case TrayItem::HostState::shown:
        started_ = true;
        if (tray_) {
            qCInfo(lcPopover) << "a D-Bus tray host appeared; the icon moves there";
            delete tray_;
            tray_ = nullptr;
        }
        return;
    case TrayItem::HostState::unknown:
    case TrayItem::HostState::pending:
        // A host is being asked; one that is slow to answer is waited for. (Qt's own tray must
        // not be touched meanwhile: it would ask the host again, and wait for the answer.)
        return;
    case TrayItem::HostState::none:
        break;
    }
    if (tray_)
        return;
    // An X11 tray (trayer, stalonetray, older panels): dock there at once.
    if (X11SystemTray::isRunning()) {
        qCInfo(lcPopover) << "an X11 system tray is running; docking at once";
        started_ = true;
        createX11Tray();
        return;
    }
    // Once the icon was in a tray, a tray that goes away usually comes back (a panel restarting):
    // the item registers again then.
    if (!graceOver_ || started_)
        return;
    started_ = true;
    qCInfo(lcPopover) << "no system tray; showing the panel as a window";
    showPanelWindowWhenUnlocked();
}

void TrayPresenter::createMenu()
{
    if (quickMenu_)
        return;
    // One menu, kept current at all times: D-Bus tray hosts read the exported layout when the
    // item registers and whenever it reports a change, and some never ask with AboutToShow
    // before they draw it. It is filled again when it is about to open too (the X11 tray pops
    // it up at the pointer; the login item may have changed outside the program).
    quickMenu_ = std::make_unique<QuickMenuWidget::Menu>();
    connect(quickMenu_.get(), &QMenu::aboutToShow, this, &TrayPresenter::refillQuickMenu);
    rebuildQuickMenu();
    const auto changed = [this] { scheduleQuickMenuRebuild(); };
    connect(&sleep_, &SleepManager::sessionChanged, this, changed);
    connect(&sleep_, &SleepManager::endDateChanged, this, changed);
    connect(&sleep_, &SleepManager::passwordlessReadyChanged, this, changed);
    connect(&store_, &SettingsStore::changed, this, changed);
    connect(&loginItem_, &LoginItem::isEnabledChanged, this, changed);
    connect(&batteryGuard_, &BatteryGuard::hasBatteryChanged, this, changed);
    connect(&screenLock_, &ScreenLock::routeChanged, this, changed);

    // On Wayland the menu is a window of its own, with no grab to close it on a click elsewhere:
    // it closes when the focus leaves it and its submenus, as the popover does.
    if (qtOnWayland()) {
        connect(quickMenu_.get(), &QMenu::aboutToHide, this, [this] { quickMenuHadFocus_ = false; });
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this] {
            // Decided once the focus has settled: opening a submenu may pass through no focus.
            QMetaObject::invokeMethod(this, &TrayPresenter::closeQuickMenuWithoutFocus, Qt::QueuedConnection);
        });
    }
}

void TrayPresenter::closeQuickMenuWithoutFocus()
{
    if (!quickMenu_ || !quickMenu_->isVisible())
        return;
    const QWindow *focused = QGuiApplication::focusWindow();
    bool inMenu = false;
    QList<QMenu *> menus = quickMenu_->findChildren<QMenu *>();
    menus.prepend(quickMenu_.get());
    for (const QMenu *menu : std::as_const(menus))
        inMenu = inMenu || (focused && menu->windowHandle() == focused);
    if (inMenu) {
        if (!quickMenuHadFocus_)
            qCDebug(lcPopover) << "the quick menu has the focus";
        quickMenuHadFocus_ = true;
    } else if (quickMenuHadFocus_) {
        qCInfo(lcPopover) << "closing the quick menu: it lost the focus";
        quickMenu_->close();
    }
}

void TrayPresenter::createX11Tray()
{
    tray_ = new QSystemTrayIcon(this);
    tray_->setContextMenu(quickMenu_.get());
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            clicked(TrayClickRouter::Button::left, {});
        else if (reason == QSystemTrayIcon::MiddleClick)
            clicked(TrayClickRouter::Button::middle, {});
        // The context menu is Qt's own there.
    });
    updateIcon();
    tray_->show();
}

void TrayPresenter::showPanelWindowWhenUnlocked()
{
    if (!screenLock_.isLocked()) {
        popover_->showAsWindow();
        return;
    }
    connect(
        &screenLock_, &ScreenLock::isLockedChanged, this, [this] { showPanelWindowWhenUnlocked(); },
        Qt::SingleShotConnection);
}

void TrayPresenter::updateIcon()
{
    // The tool tip's first line is its title, the status line its text.
    const QString tip = icon_->toolTip();
    trayItem_.setToolTip(tip.section(u'\n', 0, 0), tip.section(u'\n', 1));
    // Twice the size as well, for panels on high-density screens.
    trayItem_.setIcon({icon_->image(), icon_->image(2 * StatusIcon::iconSize)}, icon_->imageIsMask());
    if (!tray_)
        return;
    QPixmap pixmap = QPixmap::fromImage(icon_->image());
    QIcon icon(pixmap);
    // The idle snowflake is drawn in the panel's foreground colour already; it is still flagged
    // as a mask, so that a panel that tints its symbolic icons may tint it too.
    icon.setIsMask(icon_->imageIsMask());
    tray_->setIcon(icon);
    tray_->setToolTip(icon_->toolTip());
}

void TrayPresenter::clicked(TrayClickRouter::Button button, const QPoint &at)
{
    using A = TrayClickRouter::Action;
    switch (router_->route(button, seconds(), popover_->isShown())) {
    case A::openPopover:
        openPopover(at);
        break;
    case A::closePopover:
        popover_->close();
        break;
    case A::toggleSession:
        sleep_.toggle();
        break;
    case A::showQuickMenu:
        if (qtOnWayland()) {
            // Without a parent window it is a window of its own there: one of a fixed size, which
            // tiling compositors float instead of tiling it across the screen.
            refillQuickMenu();
            quickMenu_->setFixedSize(quickMenu_->sizeHint());
            // Pinned next to the click where the compositor allows it, as the popover is.
            if (menuSurface_ && !at.isNull()) {
                quickMenu_->winId(); // the platform window, to be set up before it shows
                QScreen *screen = PopoverHost::screenNear(at);
                menuSurface_->prepare(*quickMenu_->windowHandle(), at, screen ? screen->geometry() : QRect());
            }
        }
        quickMenu_->popup(at.isNull() ? QCursor::pos() : at); // refilled by aboutToShow
        break;
    case A::none:
        break;
    }
}

void TrayPresenter::refillQuickMenu()
{
    putPopoverAway();
    // The login item may have been changed outside the program since it was last read.
    loginItem_.refresh();
    if (holders_)
        holders_->refresh(); // the last list shows meanwhile
    rebuildQuickMenu();
}

void TrayPresenter::scheduleQuickMenuRebuild()
{
    // Later, once: a change may come from one of the menu's own actions, which must not be
    // deleted while it runs, and one command often changes several settings.
    if (menuRebuildPending_)
        return;
    menuRebuildPending_ = true;
    QTimer::singleShot(0, this, [this] {
        menuRebuildPending_ = false;
        rebuildQuickMenu();
    });
}

void TrayPresenter::rebuildQuickMenu()
{
    const QuickMenu::State state = menuState();
    const QList<QuickMenu::Item> items = QuickMenu::build(state);
    // Unchanged content keeps the exported layout (and its revision) as it is.
    if (QuickMenu::sameItems(items, shownMenu_) && !quickMenu_->isEmpty())
        return;
    shownMenu_ = items;
    trayItem_.setMenu(items);

    // The submenus of the last opening are children of the menu; clear() removes only actions.
    const auto submenus = quickMenu_->findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly);
    quickMenu_->clear();
    for (QMenu *submenu : submenus)
        submenu->deleteLater();
    const QPointer<QuickMenu::Actions> actions(menuActions_.get());
    QuickMenuWidget::fill(quickMenu_.get(), items, [actions](const QuickMenu::Item &item) {
        if (actions)
            actions->perform(item);
    });
}

void TrayPresenter::setHotKeys(const HotKeys *hotKeys)
{
    hotKeys_ = hotKeys;
    const auto changed = [this] {
        panel_->setLockShortcutWorks(QuickMenu::shortcutWorks(hotKeys_->status(HotKey::lockScreen)));
        if (quickMenu_) // before the tray exists, its first build reads the state
            scheduleQuickMenuRebuild();
    };
    connect(hotKeys_, &HotKeys::statusChanged, this, changed);
    changed();
}

void TrayPresenter::setIdleLockNote(const QString &note)
{
    if (note == idleLockNote_)
        return;
    idleLockNote_ = note;
    if (quickMenu_)
        scheduleQuickMenuRebuild();
}

QuickMenu::State TrayPresenter::menuState() const
{
    QuickMenu::State state = QuickMenu::State::read(sleep_, store_, clock_.now());
    if (hotKeys_) {
        state.lockShortcut = hotKeys_->status(HotKey::lockScreen);
        state.toggleShortcut = hotKeys_->status(HotKey::toggleKeepAwake);
        state.lockSuggestion = hotKeys_->suggestion(HotKey::lockScreen);
        state.toggleSuggestion = hotKeys_->suggestion(HotKey::toggleKeepAwake);
    }
    state.hasBattery = batteryGuard_.hasBattery();
    state.loginEnabled = loginItem_.isEnabled();
    state.canLock = screenLock_.canLock();
    state.ownLockView = screenLock_.route() == ScreenLock::Route::cover;
    state.lockUnavailableReason = screenLock_.lockUnavailableReason();
    state.idleLockNote = idleLockNote_;
    if (holders_)
        state.holders = holders_->holders();
    for (const QString &app : state.autoAwakeApps) {
        if (const QString name = DesktopEntries::nameOf(app); !name.isEmpty())
            state.autoAwakeAppNames.insert(app, name);
    }
    return state;
}

void TrayPresenter::setHolders(AwakeHolders *holders)
{
    holders_ = holders;
    connect(holders_, &AwakeHolders::changed, this, [this] {
        if (quickMenu_) // made once the tray starts
            scheduleQuickMenuRebuild();
    });
    // Opening the panel reads the list, so that its "More Options" menu opens with a fresh one.
    connect(popover_.get(), &PopoverHost::shown, holders_, &AwakeHolders::refresh);
    holders_->refresh();
}

void TrayPresenter::installRule() { panel_->installRule(); }

QVariantList TrayPresenter::moreOptions()
{
    moreOptions_ = QuickMenu::moreOptions(menuState());
    return QuickMenu::toVariant(moreOptions_);
}

void TrayPresenter::chooseMoreOption(const QString &path)
{
    if (const auto item = QuickMenu::itemAt(moreOptions_, path))
        menuActions_->perform(*item);
}

void TrayPresenter::openPopover(const QPoint &at)
{
    // The X11 tray says where its icon is, the D-Bus tray only where the click was; without
    // either the popover host decides (the pointer on X11).
    QRect anchor = tray_ ? tray_->geometry() : QRect();
    if (!anchor.isValid() || anchor.isEmpty())
        anchor = at.isNull() ? QRect() : QRect(at, QSize(1, 1));
    popover_->showAt(anchor, trayItem_.takeActivationToken());
}

void TrayPresenter::setPopoverAnchoring(EdgeAnchoring *anchoring)
{
    popover_->setAnchoring(anchoring);
    menuSurface_ = std::make_unique<PopoverSurface>(qtOnWayland(), anchoring);
}

void TrayPresenter::putPopoverAway()
{
    if (!popover_->isWindow())
        popover_->close();
}

void TrayPresenter::showPanel()
{
    if (!started_ || screenLock_.isLocked())
        return;
    if (!hasTray()) {
        popover_->showAsWindow();
        return;
    }
    if (!popover_->isShown())
        openPopover();
}

void TrayPresenter::lockScreen()
{
    putPopoverAway();
    // A refusal shows its alert through lockRefused.
    screenLock_.lock();
}

void TrayPresenter::showLockRefused(ScreenLock::Refusal reason)
{
    dialogs_->showLockRefused(reason, screenLock_.lockUnavailableReason());
}

void TrayPresenter::editNote()
{
    putPopoverAway();
    dialogs_->editNote();
}

void TrayPresenter::addAutoAwakeApp()
{
    putPopoverAway();
    dialogs_->addApplications([] {
        QList<AddApplicationDialog::Choice> choices;
        const QIcon fallback = QIcon::fromTheme(QStringLiteral("application-x-executable"));
        for (const DesktopEntries::Entry &entry : DesktopEntries::installed()) {
            QIcon icon = entry.icon.startsWith(u'/') ? QIcon(entry.icon) : QIcon::fromTheme(entry.icon);
            choices.append({entry.id, entry.name, icon.isNull() ? fallback : icon});
        }
        return choices;
    });
}

void TrayPresenter::showAbout()
{
    putPopoverAway();
    dialogs_->showAbout();
}

void TrayPresenter::quit() { emit quitRequested(); }
