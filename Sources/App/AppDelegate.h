#pragma once

#include "Engine/Clock.h"

#include <QObject>

#include <memory>

class AccountPassword;
class BatteryGuard;
class DesktopAppearance;
class LoginItem;
class TrayPresenter;
class XdgAutostart;
class IniSettingsStore;
class LinuxPowerManagement;
class ScreenLock;
class StatusItemController;
class SignalWatcher;
class SingleInstanceLock;
class SleepManager;
class SystemLidControl;
class ThermalGuard;
class ThermalZones;
class UPowerReader;

// Builds the object graph once at launch, turns termination signals into an orderly quit,
// and gives the session the chance to undo its system changes before the process ends.
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    AppDelegate();
    ~AppDelegate() override;

    // The launch sequence. False when another copy already runs: then nothing was created.
    bool applicationDidFinishLaunching();
    // Asks to quit; refused while the screen is locked unless a termination signal asked.
    void requestQuit();
    bool applicationShouldTerminate() const;
    // Runs the session's shutdown, once.
    void applicationWillTerminate();

    SleepManager *sleep() const { return sleep_.get(); }
    BatteryGuard *batteryGuard() const { return batteryGuard_.get(); }
    ThermalGuard *thermalGuard() const { return thermalGuard_.get(); }

private:
    void handleTerminationSignals();

    std::unique_ptr<SingleInstanceLock> instanceLock_;
    SystemClock clock_;
    std::unique_ptr<IniSettingsStore> defaults_;
    std::unique_ptr<LinuxPowerManagement> power_;
    std::unique_ptr<SystemLidControl> lid_;
    std::unique_ptr<SleepManager> sleep_;
    std::unique_ptr<AccountPassword> password_;
    std::unique_ptr<ScreenLock> screenLock_;
    std::unique_ptr<StatusItemController> statusItem_;
    std::unique_ptr<UPowerReader> powerSources_;
    std::unique_ptr<BatteryGuard> batteryGuard_;
    std::unique_ptr<ThermalZones> thermalZones_;
    std::unique_ptr<ThermalGuard> thermalGuard_;
    std::unique_ptr<XdgAutostart> autostart_;
    std::unique_ptr<LoginItem> loginItem_;
    std::unique_ptr<DesktopAppearance> appearance_;
    std::unique_ptr<TrayPresenter> tray_;
    std::unique_ptr<SignalWatcher> signalWatcher_;
    bool quittingFromSignal_ = false;
    bool terminated_ = false;
};
