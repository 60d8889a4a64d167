#include "AppDelegate.h"

#include "Engine/BatteryGuard.h"
#include "Engine/Prefs.h"
#include "Engine/SleepManager.h"
#include "Engine/ThermalGuard.h"
#include "Lock/Blur.h"
#include "Lock/Host/LockViews.h"
#include "Lock/LockCover.h"
#include "Lock/LockTriggers.h"
#include "Lock/ScreenLock.h"
#include "Lock/Wallpapers.h"
#include "Platform/Linux/Auth/FprintdBiometrics.h"
#include "Platform/Linux/Auth/PamPasswordCheck.h"
#include "Platform/Linux/DBusControlService.h"
#include "Platform/Linux/Desktop/DesktopAppearance.h"
#include "Platform/Linux/Desktop/DesktopPictures.h"
#include "Platform/Linux/Desktop/XdgAutostart.h"
#include "Platform/Linux/IniSettingsStore.h"
#include "Platform/Linux/Lid/LogindLidControl.h"
#include "Platform/Linux/Power/LinuxPowerManagement.h"
#include "Platform/Linux/Power/ThermalZones.h"
#include "Platform/Linux/Power/UPowerReader.h"
#include "Platform/Linux/SignalWatcher.h"
#include "Platform/Linux/SingleInstanceLock.h"
#include "Platform/Linux/Tray/StatusNotifierItem.h"
#include "Platform/Linux/UserAccount.h"
#include "Platform/Linux/X11/X11HotKeys.h"
#include "Platform/Linux/X11/X11IdleClock.h"
#include "Platform/Linux/X11/X11LockGuardCover.h"
#include "Tray/Host/TrayPresenter.h"
#include "Tray/LoginItem.h"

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
    power_ = std::make_unique<LinuxPowerManagement>(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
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

    // The lock cover: one view per display on the guard's cover. Without X11 no cover is
    // attached, and the lock triggers stay off.
    coverPlatform_ =
        std::make_unique<X11LockGuardCover>(X11LockGuardCover::defaultGuardPath(), QString(), guardSocket_);
    cover_ =
        std::make_unique<LockCover>(*coverPlatform_, clock_,
                                    [views = QPointer<LockViews>(lockViews_.get())](
                                        const LockDisplay &display, bool isKey) -> std::unique_ptr<LockContentView> {
                                        if (!views)
                                            return nullptr;
                                        return views->make(display, isKey);
                                    });
    if (cover_->canCover())
        screenLock_->setCover(cover_.get());
    else
        qCWarning(lcApp) << "Screen locking is off: there is no X11 display to cover";

    // Open at login: an autostart entry that runs this program.
    autostart_ = std::make_unique<XdgAutostart>(QCoreApplication::applicationFilePath());
    loginItem_ = std::make_unique<LoginItem>(*autostart_);
    loginItem_->refresh();

    // The shortcuts and the idle lock, which follow the session, the settings and the screen
    // lock's cover.
    hotKeyRegistrar_ = std::make_unique<X11HotKeys>();
    idleClock_ = std::make_unique<X11IdleClock>();
    lockTriggers_ =
        std::make_unique<LockTriggers>(*sleep_, *screenLock_, *settings_, clock_, *hotKeyRegistrar_, *idleClock_);

    // The guards, which follow the session's start date.
    powerSources_ = std::make_unique<UPowerReader>(QDBusConnection::systemBus());
    batteryGuard_ = std::make_unique<BatteryGuard>(*sleep_, *powerSources_, *settings_, clock_);
    thermalZones_ = std::make_unique<ThermalZones>(clock_);
    thermalGuard_ = std::make_unique<ThermalGuard>(*sleep_, *thermalZones_, *settings_);

    // Control from scripts and the command line, on the session bus.
    control_ = std::make_unique<DBusControlService>(
        *sleep_, *settings_,
        [this](QObject *context, std::function<void(QString)> done) {
            screenLock_->lock(context, [done = std::move(done)](std::optional<ScreenLock::Refusal> refusal) {
                if (!refusal)
                    done(QString());
                else if (*refusal == ScreenLock::Refusal::noAccount)
                    done(QStringLiteral("there is no user account to check a password against"));
                else
                    done(QStringLiteral("the screen cannot be covered or the keyboard and pointer cannot be taken "
                                        "(another application may be holding them)"));
            });
        },
        QDBusConnection::sessionBus());
    control_->publish();

    // The tray icon and the panel; they reach the screen once the launch is done.
    trayItem_ = std::make_unique<StatusNotifierItem>(QDBusConnection::sessionBus());
    tray_ = std::make_unique<TrayPresenter>(*sleep_, *loginItem_, *settings_, clock_, *screenLock_, *batteryGuard_,
                                            *appearance_, *trayItem_);
    connect(tray_.get(), &TrayPresenter::quitRequested, this, &AppDelegate::requestQuit);
    connect(lockTriggers_.get(), &LockTriggers::lockScreenPressed, tray_.get(), &TrayPresenter::lockScreen);
    connect(control_.get(), &DBusControlService::showPanelRequested, tray_.get(), &TrayPresenter::showPanel);
    tray_->start();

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
