#include "AppDelegate.h"

#include "Engine/AutoAwake.h"
#include "Engine/AwakeHolders.h"
#include "Engine/BatteryGuard.h"
#include "Engine/Prefs.h"
#include "Engine/SleepManager.h"
#include "Engine/ThermalGuard.h"
#include "Lock/Blur.h"
#include "Lock/Host/LockViews.h"
#include "Lock/IdleLock.h"
#include "Lock/LockCover.h"
#include "Lock/LockTriggers.h"
#include "Lock/ScreenLock.h"
#include "Lock/Wallpapers.h"
#include "Platform/Linux/Apps/ProcProcessWatcher.h"
#include "Platform/Linux/Auth/FprintdBiometrics.h"
#include "Platform/Linux/Auth/PamPasswordCheck.h"
#include "Platform/Linux/DBusControlService.h"
#include "Platform/Linux/Desktop/DesktopAppearance.h"
#include "Platform/Linux/Desktop/DesktopPictures.h"
#include "Platform/Linux/Desktop/DesktopScreenLock.h"
#include "Platform/Linux/Desktop/FreedesktopNotifications.h"
#include "Platform/Linux/Desktop/MutterIdleClock.h"
#include "Platform/Linux/Desktop/XdgAutostart.h"
#include "Platform/Linux/GraphicalSession.h"
#include "Platform/Linux/Holders/DesktopAwakeHolders.h"
#include "Platform/Linux/IniSettingsStore.h"
#include "Platform/Linux/Lid/LogindLidControl.h"
#include "Platform/Linux/LockGuard/LockGuardLink.h"
#include "Platform/Linux/LockRoute.h"
#include "Platform/Linux/Media/MprisWatcher.h"
#include "Platform/Linux/Power/LinuxPowerManagement.h"
#include "Platform/Linux/Power/ThermalZones.h"
#include "Platform/Linux/Power/UPowerReader.h"
#include "Platform/Linux/Shortcuts/HotKeyRoute.h"
#include "Platform/Linux/SignalWatcher.h"
#include "Platform/Linux/SingleInstanceLock.h"
#include "Platform/Linux/Tray/StatusNotifierItem.h"
#include "Platform/Linux/UserAccount.h"
#include "Platform/Linux/Wayland/WaylandIdleClock.h"
#include "Platform/Linux/X11/X11IdleClock.h"
#include "Platform/Linux/X11/X11LockGuardCover.h"
#ifdef QUILLMOTH_SESSION_LOCK
#include "Platform/Linux/Wayland/SessionLockCover.h"
#endif
#ifdef QUILLMOTH_LAYER_SHELL
#include "Platform/Linux/Wayland/LayerShellAnchoring.h"
#endif
#include "Tray/EdgeAnchoring.h"
#include "Tray/Host/TrayPresenter.h"
#include "Tray/LoginItem.h"
#include "Tray/SessionNotices.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <malloc.h>

Q_LOGGING_CATEGORY(lcApp, "com.tarnwick.quillmoth.app", QtWarningMsg)

namespace {
// The account's full name: the first field of its GECOS entry, else its login name.
QString fullUserName()
{
    const auto account = UserAccount::current();
    if (!account)
        return QString();
    const QString full = QString::fromUtf8(account->gecos.split(',').value(0)).trimmed();
    return full.isEmpty() ? QString::fromUtf8(account->loginName) : full;
}
} // namespace

AppDelegate::AppDelegate(int guardSocket) : guardSocket_(guardSocket) {}

AppDelegate::~AppDelegate() = default;

bool AppDelegate::applicationDidFinishLaunching()
{
    // 1. Single instance: a second copy leaves at once, having created nothing.
    auto lock = std::make_unique<SingleInstanceLock>();
    auto result = lock->tryAcquire();
    // Restarted by the lock guard right after the last copy died: the kernel may still be
    // closing that copy's files, so give its lock a moment to come free.
    for (int i = 0; result == SingleInstanceLock::Result::heldElsewhere && guardSocket_ >= 0 && i < 200; ++i) {
        QThread::msleep(10);
        result = lock->tryAcquire();
    }
    switch (result) {
    case SingleInstanceLock::Result::acquired:
        break;
    case SingleInstanceLock::Result::heldElsewhere:
        qCInfo(lcApp).noquote() << "Not starting:" << lock->error();
        // Launched again (from the applications menu, say): the running copy shows its panel.
        if (guardSocket_ < 0 && !DBusControlService::askToShowPanel(QDBusConnection::sessionBus()))
            qCInfo(lcApp) << "The running copy did not answer the request to show its panel";
        return false;
    case SingleInstanceLock::Result::failed:
        launchError_ = QStringLiteral("the single-instance lock is unusable (%1)").arg(lock->error());
        return false;
    }
    instanceLock_ = std::move(lock);

    // 2. Settings and their defaults.
    settings_ = std::make_unique<IniSettingsStore>(IniSettingsStore::defaultPath());
    Prefs::registerIn(*settings_);

    // 3. The session (may start an owed lid restore and the passwordless check at once).
    power_ =
        std::make_unique<LinuxPowerManagement>(clock_, QDBusConnection::systemBus(), QDBusConnection::sessionBus());
    lid_ = std::make_unique<LogindLidControl>(QDBusConnection::systemBus());
    lid_->setDesktopStep(
        std::make_unique<DesktopLidSetting>(QDBusConnection::systemBus(), QDBusConnection::sessionBus()));
    sleep_ = std::make_unique<SleepManager>(*lid_, *settings_, *power_, clock_);

    // 4. The screen lock, checking passwords with the account's PAM stack.
    password_ = std::make_unique<PamPasswordCheck>(clock_);
    screenLock_ = std::make_unique<ScreenLock>(*password_, clock_);

    // What the lock views show: the blurred desktop pictures (prepared now, so the first lock
    // finds them ready), fingerprint unlock through fprintd, and the desktop's motion wish.
    appearance_ = std::make_unique<DesktopAppearance>(QDBusConnection::sessionBus());
    desktopPictures_ = std::make_unique<DesktopPictures>();
    wallpapers_ = std::make_unique<Wallpapers>(
        *desktopPictures_,
        [] {
            QStringList names;
            for (QScreen *screen : QGuiApplication::screens())
                names << screen->name();
            return names;
        },
        [](const QString &path) {
            // Only a regular file is read: a FIFO would block the worker for good.
            QFile file;
            QImage blurred = DesktopPictures::openRegularFile(file, path) ? Blur::blurredPicture(&file) : QImage();
            // Decoding and blurring a large picture leaves tens of megabytes of freed heap in
            // the worker's arena, which glibc would otherwise keep for the life of the process.
            malloc_trim(0);
            return blurred;
        });
    wallpapers_->prepare();
    biometrics_ = std::make_unique<FprintdBiometrics>(QDBusConnection::systemBus());
    lockViews_ = std::make_unique<LockViews>(LockViews::Shared{
        .lock = *screenLock_,
        .sleep = *sleep_,
        .settings = *settings_,
        .clock = clock_,
        .wallpapers = *wallpapers_,
        .biometrics = biometrics_.get(),
        .userName = fullUserName(),
        .appearance = *appearance_,
    });

    // How the screen is locked: our own cover where it can hold the screen, else the desktop's
    // lock screen (asked now, answered later), else not at all.
    desktopLock_ =
        std::make_unique<DesktopScreenLock>(QDBusConnection::sessionBus(), QDBusConnection::systemBus(), clock_);
    screenLock_->setDesktopLock(desktopLock_.get());
    desktopLock_->probe();

    // Our own cover, one view per display on it (the choice is LockRoute's). The lock guard
    // restarts this program locked if it dies while locked: beside the compositor's lock, or
    // holding the X11 cover itself.
    const LockRoute::OwnCover ownCover = LockRoute::ownCover();
    LockGuardLink *guardLink = nullptr;
#ifdef QUILLMOTH_SESSION_LOCK
    if (ownCover == LockRoute::OwnCover::compositor) {
        auto sessionLock = std::make_unique<SessionLockCover>(guardSocket_);
        guardLink = &sessionLock->guardLink();
        connect(sleep_.get(), &SleepManager::sessionChanged, sessionLock.get(),
                [cover = sessionLock.get(), sleep = sleep_.get()] { cover->setIdleInhibited(sleep->isActive()); });
        coverPlatform_ = std::move(sessionLock);
    }
#endif
    if (!coverPlatform_) {
        auto guardCover =
            std::make_unique<X11LockGuardCover>(LockGuardLink::defaultGuardPath(), QString(), guardSocket_);
        guardLink = &guardCover->guardLink();
        coverPlatform_ = std::move(guardCover);
    }
    cover_ =
        std::make_unique<LockCover>(*coverPlatform_, clock_,
                                    [views = QPointer<LockViews>(lockViews_.get())](
                                        const LockDisplay &display, bool isKey) -> std::unique_ptr<LockContentView> {
                                        if (!views)
                                            return nullptr;
                                        return views->make(display, isKey);
                                    });
    // The count of wrong passwords outlives this program in the guard, so a restart while
    // locked keeps the growing delay between tries.
    connect(screenLock_.get(), &ScreenLock::failedAttemptsChanged, guardLink,
            [this, guardLink] { guardLink->keepFailures(screenLock_->failedAttempts()); });
    connect(guardLink, &LockGuardLink::failuresResumed, screenLock_.get(), &ScreenLock::resumeFailures);
    const std::optional<ScreenLock::CoverAbsence> absence =
        LockRoute::absence(ownCover, cover_->canCover(), guardSocket_ >= 0);
    if (absence) {
        qCInfo(lcApp) << "No lock cover of our own:" << *absence
                      << "- the desktop's lock screen is used if there is one";
        screenLock_->setCover(nullptr, *absence);
    } else {
        screenLock_->setCover(cover_.get());
    }

    // Open at login: an autostart entry that runs this program.
    autostart_ = std::make_unique<XdgAutostart>(QCoreApplication::applicationFilePath());
    loginItem_ = std::make_unique<LoginItem>(*autostart_);
    loginItem_->refresh();

    // The shortcuts and the idle lock, which follow the session, the settings and the screen
    // lock's cover.
    // In a Wayland session the desktop's own shortcut and idle services, since X11 sees only
    // X11 windows there.
    hotKeyRegistrar_ =
        HotKeyRoute::forThisSession(QCoreApplication::applicationFilePath(), QDBusConnection::sessionBus(), clock_);
    if (!GraphicalSession::isWaylandSession())
        idleClock_ = std::make_unique<X11IdleClock>();
    else if (GraphicalSession::desktopIs(QStringLiteral("GNOME")))
        idleClock_ = std::make_unique<MutterIdleClock>(clock_, QDBusConnection::sessionBus());
    else
        idleClock_ = std::make_unique<WaylandIdleClock>(clock_);
    lockTriggers_ =
        std::make_unique<LockTriggers>(*sleep_, *screenLock_, *settings_, clock_, *hotKeyRegistrar_, *idleClock_);

    // The guards, which follow the session's start date.
    powerSources_ = std::make_unique<UPowerReader>(QDBusConnection::systemBus());
    batteryGuard_ = std::make_unique<BatteryGuard>(*sleep_, *powerSources_, *settings_, clock_);
    thermalZones_ = std::make_unique<ThermalZones>(clock_);
    thermalGuard_ = std::make_unique<ThermalGuard>(*sleep_, *thermalZones_, *settings_);

    // Keeping awake by itself while the user's rules hold; nothing is watched without a rule.
    processes_ = std::make_unique<ProcProcessWatcher>(clock_);
    media_ = std::make_unique<MprisWatcher>(QDBusConnection::sessionBus());
    autoAwake_ = std::make_unique<AutoAwake>(*sleep_, *settings_, *processes_, *media_, *powerSources_);

    // Control from scripts and the command line, on the session bus.
    control_ = std::make_unique<DBusControlService>(
        *sleep_, *settings_,
        [this](QObject *context, std::function<void(QString)> done) {
            screenLock_->lock(context, [this, done = std::move(done)](std::optional<ScreenLock::Refusal> refusal) {
                if (!refusal)
                    return done(QString());
                switch (*refusal) {
                case ScreenLock::Refusal::noAccount:
                    return done(QStringLiteral("there is no user account to check a password against"));
                case ScreenLock::Refusal::cannotCover:
                    return done(QStringLiteral("the screen cannot be covered or the keyboard and pointer cannot be "
                                               "taken (another application may be holding them)"));
                case ScreenLock::Refusal::desktopDidNotLock:
                    return done(QStringLiteral("the desktop's lock screen did not come up (the desktop refused, or "
                                               "did not report it active within %1 s)")
                                    .arg(DesktopScreenLock::confirmSeconds));
                case ScreenLock::Refusal::unavailable:
                    return done(screenLock_->lockUnavailableReason());
                }
            });
        },
        QDBusConnection::sessionBus());
    control_->publish();

    // The tray icon and the panel; they reach the screen once the launch is done.
    trayItem_ = std::make_unique<StatusNotifierItem>(QDBusConnection::sessionBus());
    tray_ = std::make_unique<TrayPresenter>(*sleep_, *loginItem_, *settings_, clock_, *screenLock_, *batteryGuard_,
                                            *appearance_, *trayItem_);
#ifdef QUILLMOTH_LAYER_SHELL
    // On compositors with layer surfaces the popover opens pinned next to the tray icon.
    popoverAnchoring_ = std::make_unique<LayerShellAnchoring>();
    tray_->setPopoverAnchoring(popoverAnchoring_.get());
#endif
    connect(tray_.get(), &TrayPresenter::quitRequested, this, &AppDelegate::requestQuit);
    connect(lockTriggers_.get(), &LockTriggers::lockScreenPressed, tray_.get(), &TrayPresenter::lockScreen);
    tray_->setHotKeys(&lockTriggers_->hotKeys());
    connect(control_.get(), &DBusControlService::showPanelRequested, tray_.get(), &TrayPresenter::showPanel);
    // "Lock When Idle" says so where the idle time stands still while the compositor's idle
    // inhibitor keeps the computer awake (known once the compositor answered and a session held it).
    const auto idleLockNote = [this] {
        tray_->setIdleLockNote(idleClock_->pausedByIdleInhibitors() && power_->holdsCompositorInhibitor()
                                   ? IdleLock::pausedNote()
                                   : QString());
    };
    connect(power_.get(), &LinuxPowerManagement::desktopRouteChanged, tray_.get(), idleLockNote);
    if (auto *waylandIdle = dynamic_cast<WaylandIdleClock *>(idleClock_.get()))
        connect(waylandIdle, &WaylandIdleClock::ready, tray_.get(), idleLockNote);
    idleLockNote();
    tray_->start();

    // Who else keeps the computer awake, for the menus and the control interface; and the
    // notifications about the session, held while the screen is locked.
    holderSource_ = std::make_unique<DesktopAwakeHolders>(QDBusConnection::systemBus(), QDBusConnection::sessionBus(),
                                                          QCoreApplication::applicationPid());
    holders_ = std::make_unique<AwakeHolders>(*holderSource_);
    control_->setHolders(holders_.get());
    tray_->setHolders(holders_.get());
    notifications_ = std::make_unique<FreedesktopNotifications>(QDBusConnection::sessionBus());
    notices_ = std::make_unique<SessionNotices>(*sleep_, *settings_, *notifications_, clock_);
    connect(screenLock_.get(), &ScreenLock::isLockedChanged, notices_.get(),
            [this] { notices_->setHeld(screenLock_->isLocked()); });
    connect(notices_.get(), &SessionNotices::installRuleRequested, tray_.get(), &TrayPresenter::installRule);

    // Last: termination signals.
    handleTerminationSignals();

    // Restarted by the lock guard: the screen is still covered; show the lock view again.
    if (guardSocket_ >= 0)
        screenLock_->lock();

    // "Ready" once the loop has handled everything the launch queued.
    QTimer::singleShot(0, this, [] { qCDebug(lcApp) << "ready"; });
    return true;
}

void AppDelegate::handleTerminationSignals()
{
    signalWatcher_ = std::make_unique<SignalWatcher>();
    // A termination signal ends the loop directly: quit() first asks every window to close, and
    // one that ignores it would leave the process running against the signal.
    connect(signalWatcher_.get(), &SignalWatcher::terminationRequested, this, [this] {
        quittingFromSignal_ = true;
        QCoreApplication::exit(0);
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
