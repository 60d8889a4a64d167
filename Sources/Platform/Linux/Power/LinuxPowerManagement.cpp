#include "LinuxPowerManagement.h"

#include "Engine/Callback.h"
#include "Platform/Linux/DBusCall.h"
#include "X11ScreenSaverSuspender.h"

#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>

#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace {
const QString login1Service = QStringLiteral("org.freedesktop.login1");
const QString login1Path = QStringLiteral("/org/freedesktop/login1");
const QString login1Manager = QStringLiteral("org.freedesktop.login1.Manager");

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString gnomeService = QStringLiteral("org.gnome.SessionManager");
const QString powerManagementService = QStringLiteral("org.freedesktop.PowerManagement");
const QString screenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");

const QString appName = QStringLiteral("Quillmoth");
const QString appId = QStringLiteral("com.tarnwick.quillmoth");

constexpr uint inhibitSuspend = 4;
constexpr uint inhibitIdle = 8;
} // namespace

struct LinuxPowerManagement::Acquisition
{
    AssertionType type;
    QString name;
    Settled settled;
    int outstanding = 0;
    bool failed = false;
    bool released = false; // released before it settled

    int logindFd = -1;
    QString portalHandle;
    std::optional<uint> gnomeCookie;
    std::optional<uint> powerManagementCookie;
    std::optional<uint> screenSaverCookie;
    bool x11Held = false;
};

LinuxPowerManagement::LinuxPowerManagement(QDBusConnection systemBus, QDBusConnection sessionBus,
                                           const QString &x11Display, QObject *parent)
    : PowerManagement(parent), system_(std::move(systemBus)), session_(std::move(sessionBus)),
      x11_(std::make_unique<X11ScreenSaverSuspender>(x11Display))
{
    if (system_.isConnected())
        system_.connect(login1Service, login1Path, login1Manager, QStringLiteral("PrepareForSleep"), this,
                        SLOT(onPrepareForSleep(bool)));
}

LinuxPowerManagement::~LinuxPowerManagement()
{
    for (auto &[id, a] : acquisitions_)
        handBack(*a);
}

void LinuxPowerManagement::onPrepareForSleep(bool start)
{
    if (!start)
        emit systemDidWake();
}

PowerManagement::AssertionID LinuxPowerManagement::createAssertion(AssertionType type, const QString &name,
                                                                   QObject *context, Settled settled)
{
    const AssertionID id = nextId_++;
    auto acquisition = std::make_unique<Acquisition>();
    acquisition->type = type;
    acquisition->name = name;
    acquisition->settled = deliverLater<AssertionID, bool>(context, std::move(settled));
    Acquisition &a = *acquisition;
    acquisitions_[id] = std::move(acquisition);

    // The logind lock: the one part every assertion needs.
    a.outstanding++;
    QDBusMessage inhibit =
        QDBusMessage::createMethodCall(login1Service, login1Path, login1Manager, QStringLiteral("Inhibit"));
    inhibit << QStringLiteral("idle") << appName << name << QStringLiteral("block");
    asyncCall(system_, inhibit, this, [this, id](const QDBusMessage &reply) {
        auto it = acquisitions_.find(id);
        if (it == acquisitions_.end())
            return;
        Acquisition &a = *it->second;
        const QList<QVariant> args = reply.arguments();
        if (reply.type() == QDBusMessage::ReplyMessage && args.size() == 1
            && args[0].canConvert<QDBusUnixFileDescriptor>()) {
            const auto fd = args[0].value<QDBusUnixFileDescriptor>();
            // The message owns its copy; keep one of our own for as long as the lock is held.
            a.logindFd = fd.isValid() ? ::fcntl(fd.fileDescriptor(), F_DUPFD_CLOEXEC, 0) : -1;
        }
        if (a.logindFd < 0)
            a.failed = true;
        stepDone(id);
    });

    // Which desktop services run decides which desktop inhibitions to take.
    a.outstanding++;
    if (!session_.isConnected()) {
        QMetaObject::invokeMethod(
            this, [this, id] { startDesktop(id, {}); }, Qt::QueuedConnection);
    } else {
        QDBusMessage list = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
        asyncCall(session_, list, this, [this, id](const QDBusMessage &reply) {
            QStringList names;
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                names = reply.arguments().constFirst().toStringList();
            startDesktop(id, names);
        });
    }
    return id;
}

void LinuxPowerManagement::startDesktop(AssertionID id, const QStringList &names)
{
    auto it = acquisitions_.find(id);
    if (it == acquisitions_.end())
        return;
    Acquisition &a = *it->second;
    const bool display = a.type == AssertionType::preventUserIdleDisplaySleep;

    // One desktop call; `keep` stores what the reply hands us and says whether it is valid.
    auto take = [this, id, &a](const QDBusMessage &message, std::function<bool(Acquisition &, const QVariant &)> keep) {
        a.outstanding++;
        asyncCall(session_, message, this, [this, id, keep = std::move(keep)](const QDBusMessage &reply) {
            auto it = acquisitions_.find(id);
            if (it == acquisitions_.end())
                return;
            Acquisition &a = *it->second;
            const bool ok = reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1
                            && keep(a, reply.arguments().constFirst());
            if (!ok)
                a.failed = true;
            stepDone(id);
        });
    };
    auto cookie = [](std::optional<uint> Acquisition::*field) {
        return [field](Acquisition &a, const QVariant &v) {
            if (v.metaType() != QMetaType::fromType<uint>())
                return false;
            a.*field = v.toUInt();
            return true;
        };
    };
    const uint flags = inhibitSuspend | (display ? inhibitIdle : 0);

    if (names.contains(portalService)) {
        QDBusMessage m =
            QDBusMessage::createMethodCall(portalService, QStringLiteral("/org/freedesktop/portal/desktop"),
                                           QStringLiteral("org.freedesktop.portal.Inhibit"), QStringLiteral("Inhibit"));
        m << QString() << flags << QVariantMap{{QStringLiteral("reason"), a.name}};
        take(m, [](Acquisition &a, const QVariant &v) {
            const QString handle = v.value<QDBusObjectPath>().path();
            a.portalHandle = handle;
            return !handle.isEmpty();
        });
    } else if (names.contains(gnomeService)) {
        QDBusMessage m = QDBusMessage::createMethodCall(gnomeService, QStringLiteral("/org/gnome/SessionManager"),
                                                        gnomeService, QStringLiteral("Inhibit"));
        m << appId << uint(0) << a.name << flags;
        take(m, cookie(&Acquisition::gnomeCookie));
    } else {
        if (names.contains(powerManagementService)) {
            QDBusMessage m = QDBusMessage::createMethodCall(
                powerManagementService, QStringLiteral("/org/freedesktop/PowerManagement/Inhibit"),
                QStringLiteral("org.freedesktop.PowerManagement.Inhibit"), QStringLiteral("Inhibit"));
            m << appName << a.name;
            take(m, cookie(&Acquisition::powerManagementCookie));
        }
        if (display && names.contains(screenSaverService)) {
            QDBusMessage m =
                QDBusMessage::createMethodCall(screenSaverService, QStringLiteral("/org/freedesktop/ScreenSaver"),
                                               screenSaverService, QStringLiteral("Inhibit"));
            m << appName << a.name;
            take(m, cookie(&Acquisition::screenSaverCookie));
        }
    }
    stepDone(id); // the service lookup itself
}

void LinuxPowerManagement::stepDone(AssertionID id)
{
    auto it = acquisitions_.find(id);
    if (it == acquisitions_.end())
        return;
    Acquisition &a = *it->second;
    if (--a.outstanding > 0)
        return;
    if (a.released || a.failed) {
        handBack(a);
        Settled settled = std::move(a.settled);
        const bool tell = !a.released;
        acquisitions_.erase(it);
        if (tell)
            settled(id, false);
        return;
    }
    if (a.type == AssertionType::preventUserIdleDisplaySleep && x11_->available()) {
        x11_->hold();
        a.x11Held = true;
    }
    Settled settled = a.settled;
    settled(id, true);
}

void LinuxPowerManagement::releaseAssertion(AssertionID id)
{
    auto it = acquisitions_.find(id);
    if (it == acquisitions_.end())
        return;
    Acquisition &a = *it->second;
    if (a.outstanding > 0) {
        a.released = true; // hand back the rest as the replies come in
        return;
    }
    handBack(a);
    acquisitions_.erase(it);
}

void LinuxPowerManagement::handBack(Acquisition &a)
{
    if (a.logindFd >= 0)
        ::close(std::exchange(a.logindFd, -1));
    if (!a.portalHandle.isEmpty())
        fireAndForget(session_, QDBusMessage::createMethodCall(portalService, std::exchange(a.portalHandle, {}),
                                                               QStringLiteral("org.freedesktop.portal.Request"),
                                                               QStringLiteral("Close")));
    if (a.gnomeCookie) {
        QDBusMessage m = QDBusMessage::createMethodCall(gnomeService, QStringLiteral("/org/gnome/SessionManager"),
                                                        gnomeService, QStringLiteral("Uninhibit"));
        m << *std::exchange(a.gnomeCookie, std::nullopt);
        fireAndForget(session_, m);
    }
    if (a.powerManagementCookie) {
        QDBusMessage m = QDBusMessage::createMethodCall(
            powerManagementService, QStringLiteral("/org/freedesktop/PowerManagement/Inhibit"),
            QStringLiteral("org.freedesktop.PowerManagement.Inhibit"), QStringLiteral("UnInhibit"));
        m << *std::exchange(a.powerManagementCookie, std::nullopt);
        fireAndForget(session_, m);
    }
    if (a.screenSaverCookie) {
        QDBusMessage m =
            QDBusMessage::createMethodCall(screenSaverService, QStringLiteral("/org/freedesktop/ScreenSaver"),
                                           screenSaverService, QStringLiteral("UnInhibit"));
        m << *std::exchange(a.screenSaverCookie, std::nullopt);
        fireAndForget(session_, m);
    }
    if (a.x11Held) {
        a.x11Held = false;
        x11_->release();
    }
}
