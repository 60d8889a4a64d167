#include "AppDelegate.h"

#include "Engine/BatteryGuard.h"
#include "Engine/IniSettingsStore.h"
#include "Engine/Prefs.h"
#include "Engine/SleepManager.h"
#include "Engine/ThermalGuard.h"
#include "Lock/ScreenLock.h"
#include "MenuBar/LoginItem.h"
#include "MenuBar/StatusItemController.h"
#include "Platform/Linux/DesktopAppearance.h"
#include "Platform/Linux/XdgAutostart.h"
#include "TrayPresenter.h"
#include "Platform/Linux/AccountPassword.h"
#include "Platform/Linux/LinuxPowerManagement.h"
#include "Platform/Linux/SignalWatcher.h"
#include "Platform/Linux/SingleInstanceLock.h"
#include "Platform/Linux/SystemIdleClock.h"
#include "Platform/Linux/SystemLidControl.h"
#include "Platform/Linux/ThermalZones.h"
#include "Platform/Linux/UPowerReader.h"
#include "Platform/Linux/X11HotKeys.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcApp, "com.tarnwick.quillmoth.app", QtWarningMsg)

AppDelegate::AppDelegate() = default;

AppDelegate::~AppDelegate() = default;

bool AppDelegate::applicationDidFinishLaunching()
{
    // 1. Single instance: a second copy leaves at once, having created nothing.
    auto lock = std::make_unique<SingleInstanceLock>();
    if (!lock->tryAcquire()) {
        qCInfo(lcApp).noquote() << "Not starting:" << lock->error();
        return false;
    }
    instanceLock_ = std::move(lock);

    // 2. Settings and their defaults.
    defaults_ = std::make_unique<IniSettingsStore>(IniSettingsStore::defaultPath());
    Prefs::registerIn(*defaults_);

    // 3. The session (may start an owed lid restore and the passwordless check at once).
    power_ = std::make_unique<LinuxPowerManagement>(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
    lid_ = std::make_unique<SystemLidControl>(QDBusConnection::systemBus());
    sleep_ = std::make_unique<SleepManager>(*lid_, *defaults_, *power_, clock_);

    // 4. The screen lock, checking passwords with the account's PAM stack.
    password_ = std::make_unique<AccountPassword>(clock_);
    screenLock_ = std::make_unique<ScreenLock>(*password_, clock_);

    // Open at login: an autostart entry that runs this program.
    autostart_ = std::make_unique<XdgAutostart>(QCoreApplication::applicationFilePath());
    loginItem_ = std::make_unique<LoginItem>(*autostart_);
    loginItem_->refresh();

    // The status item: the global shortcuts, the idle lock and the session's change hook.
    statusItem_ = std::make_unique<StatusItemController>(*sleep_, *screenLock_, *defaults_, clock_,
                                                         std::make_unique<X11HotKeys>(),
                                                         std::make_unique<SystemIdleClock>());

    // The guards, which follow the session's start date.
    powerSources_ = std::make_unique<UPowerReader>(QDBusConnection::systemBus());
    batteryGuard_ = std::make_unique<BatteryGuard>(*sleep_, *powerSources_, *defaults_, clock_);
    thermalZones_ = std::make_unique<ThermalZones>(clock_);
    thermalGuard_ = std::make_unique<ThermalGuard>(*sleep_, *thermalZones_, *defaults_);

    // The tray icon and the panel; they reach the screen once the launch is done.
    appearance_ = std::make_unique<DesktopAppearance>(QDBusConnection::sessionBus());
    tray_ = std::make_unique<TrayPresenter>(*sleep_, *loginItem_, *defaults_, clock_, *statusItem_, *batteryGuard_,
                                            *appearance_, [this] { requestQuit(); });
    tray_->start();

    // Last: termination signals.
    handleTerminationSignals();

    // "Ready" once the loop has handled everything the launch queued.
    QTimer::singleShot(0, this, [] { qCDebug(lcApp) << "ready"; });
    return true;
}

void AppDelegate::handleTerminationSignals()
{
    signalWatcher_ = std::make_unique<SignalWatcher>();
    connect(signalWatcher_.get(), &SignalWatcher::terminationRequested, this, [this] {
        quittingFromSignal_ = true;
        requestQuit();
    });
}

bool AppDelegate::applicationShouldTerminate() const
{
    // A locked screen refuses an ordinary quit; a termination signal still ends it.
    if (!screenLock_)
        return true;
    return !(screenLock_->isLocked() && !quittingFromSignal_);
}

void AppDelegate::requestQuit()
{
    if (applicationShouldTerminate())
        QCoreApplication::quit();
}

void AppDelegate::applicationWillTerminate()
{
    if (terminated_)
        return;
    terminated_ = true;
    if (sleep_)
        sleep_->shutdown();
}
