#pragma once

#include "Platform/Linux/LinuxClock.h"

#include <QObject>

#include <memory>

class AwakeHolders;
class Biometrics;
class DesktopAwakeHolders;
class FreedesktopNotifications;
class SessionNotices;
class DesktopPictures;
class DesktopScreenLock;
class EdgeAnchoring;
class LockCover;
class LockCoverPlatform;
class LockViews;
class Wallpapers;
class X11LockGuardCover;
class AutoAwake;
class BatteryGuard;
class MprisWatcher;
class ProcProcessWatcher;
class DBusControlService;
class DesktopAppearance;
class LoginItem;
class StatusNotifierItem;
class TrayPresenter;
class XdgAutostart;
class IniSettingsStore;
class LinuxPowerManagement;
class LockTriggers;
class PamPasswordCheck;
class ScreenLock;
class SignalWatcher;
class SingleInstanceLock;
class SleepManager;
class IdleClock;
class LogindLidControl;
class ThermalGuard;
class ThermalZones;
class UPowerReader;
class HotKeyRegistering;

// Builds the object graph once at launch, turns termination signals into an orderly quit,
// and gives the session the chance to undo its system changes before the process ends.
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    // `guardSocket` >= 0: the lock guard restarted us while the screen was locked; it holds
    // the screen on that socket and we lock again at once.
    explicit AppDelegate(int guardSocket = -1);
    ~AppDelegate() override;

    // The launch sequence. False when the program must not start: then nothing was created, and
    // launchError() is empty when another copy runs, or says why the lock could not be used.
    bool applicationDidFinishLaunching();
    QString launchError() const { return launchError_; }
    // Asks to quit; refused while the screen is locked unless a termination signal asked.
    void requestQuit();
    bool applicationShouldTerminate() const;
    // Runs the session's shutdown, once.
    void applicationWillTerminate();

    SleepManager *sleep() const { return sleep_.get(); }
    BatteryGuard *batteryGuard() const { return batteryGuard_.get(); }
    ThermalGuard *thermalGuard() const { return thermalGuard_.get(); }
    ScreenLock *screenLock() const { return screenLock_.get(); }

private:
    void handleTerminationSignals();

    std::unique_ptr<SingleInstanceLock> instanceLock_;
    LinuxClock clock_;
    std::unique_ptr<IniSettingsStore> settings_;
    std::unique_ptr<LinuxPowerManagement> power_;
    std::unique_ptr<LogindLidControl> lid_;
    std::unique_ptr<SleepManager> sleep_;
    std::unique_ptr<PamPasswordCheck> password_;
    std::unique_ptr<ScreenLock> screenLock_;
    std::unique_ptr<DesktopAppearance> appearance_;
    std::unique_ptr<DesktopPictures> desktopPictures_;
    std::unique_ptr<Wallpapers> wallpapers_;
    std::unique_ptr<Biometrics> biometrics_;
    std::unique_ptr<LockViews> lockViews_;
    // The platform half outlives the cover: the cover's views sit inside it.
    std::unique_ptr<DesktopScreenLock> desktopLock_;
    std::unique_ptr<LockCoverPlatform> coverPlatform_;
    std::unique_ptr<LockCover> cover_;
    std::unique_ptr<HotKeyRegistering> hotKeyRegistrar_;
    std::unique_ptr<IdleClock> idleClock_;
    std::unique_ptr<LockTriggers> lockTriggers_;
    std::unique_ptr<UPowerReader> powerSources_;
    std::unique_ptr<BatteryGuard> batteryGuard_;
    std::unique_ptr<ThermalZones> thermalZones_;
    std::unique_ptr<ThermalGuard> thermalGuard_;
    std::unique_ptr<ProcProcessWatcher> processes_;
    std::unique_ptr<MprisWatcher> media_;
    std::unique_ptr<AutoAwake> autoAwake_;
    std::unique_ptr<DBusControlService> control_;
    std::unique_ptr<XdgAutostart> autostart_;
    std::unique_ptr<LoginItem> loginItem_;
    std::unique_ptr<EdgeAnchoring> popoverAnchoring_;
    std::unique_ptr<StatusNotifierItem> trayItem_;
    std::unique_ptr<TrayPresenter> tray_;
    std::unique_ptr<DesktopAwakeHolders> holderSource_;
    std::unique_ptr<AwakeHolders> holders_;
    std::unique_ptr<FreedesktopNotifications> notifications_;
    std::unique_ptr<SessionNotices> notices_;
    std::unique_ptr<SignalWatcher> signalWatcher_;
    int guardSocket_ = -1;
    bool quittingFromSignal_ = false;
    bool terminated_ = false;
    QString launchError_;
};
