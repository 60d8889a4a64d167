/*
 * Chooses how to lock the desktop session and carries out lock requests. probe() asks the GNOME
 * and freedesktop screen savers on the session bus, and logind's session on the system bus,
 * whether each can report a lock state. settle() records each answer in probes_, from which
 * availability() and kind() are derived and availabilityChanged is emitted. lock() sends Lock
 * through the chosen kind and then waits for confirmation from polling, from ActiveChanged or
 * PropertiesChanged signals, or gives up at a deadline; finish() answers every queued caller at
 * once. Generation counters make replies to superseded probes or finished locks harmless.
 */
#include "DesktopScreenLock.h"

#include "Engine/Callback.h"
#include "Engine/Clock.h"
#include "Engine/LogOnce.h"
#include "Platform/Linux/DBusCall.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDesktopLock, "com.tarnwick.quillmoth.desktoplock", QtInfoMsg)

namespace {
const LogOnce logOnce(lcDesktopLock);

struct Service
{
    QString name, path, interface;
};

// The screen-saver services, by Kind.
const Service &service(DesktopScreenLock::Kind kind)
{
    static const Service gnome{QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("/org/gnome/ScreenSaver"),
                               QStringLiteral("org.gnome.ScreenSaver")};
    static const Service freedesktop{QStringLiteral("org.freedesktop.ScreenSaver"),
                                     QStringLiteral("/org/freedesktop/ScreenSaver"),
                                     QStringLiteral("org.freedesktop.ScreenSaver")};
    // Any kind other than gnome maps to the freedesktop service; only the two screen-saver kinds
    // are passed here.
    return kind == DesktopScreenLock::Kind::gnome ? gnome : freedesktop;
}

const QString login1 = QStringLiteral("org.freedesktop.login1");
const QString login1Session = QStringLiteral("org.freedesktop.login1.Session");
const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");

QString kindName(DesktopScreenLock::Kind kind)
{
    switch (kind) {
    case DesktopScreenLock::Kind::gnome:
        return QStringLiteral("GNOME Shell's screen shield");
    case DesktopScreenLock::Kind::screenSaver:
        return QStringLiteral("org.freedesktop.ScreenSaver");
    case DesktopScreenLock::Kind::logind:
        return QStringLiteral("logind's session lock");
    case DesktopScreenLock::Kind::none:
        break;
    }
    return QStringLiteral("none");
}

// A boolean answer, also inside a variant (a property); nothing for anything else.
std::optional<bool> boolAnswer(const QDBusMessage &reply)
{
    // Error and empty replies give nothing. Properties.Get wraps its value in a variant, which is
    // unwrapped first.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    QVariant value = reply.arguments().constFirst();
    if (value.canConvert<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    // Only a real bool counts: an integer 1 or the string "true" gives nothing.
    if (value.metaType() != QMetaType::fromType<bool>())
        return std::nullopt;
    return value.toBool();
}
} // namespace

DesktopScreenLock::DesktopScreenLock(QDBusConnection sessionBus, QDBusConnection systemBus, Clock &clock,
                                     QString sessionId, QObject *parent)
    : DesktopLocking(parent), session_(std::move(sessionBus)), system_(std::move(systemBus)), clock_(clock),
      sessionId_(std::move(sessionId))
{
    for (const Kind kind : {Kind::gnome, Kind::screenSaver}) {
        const Service &s = service(kind);
        // The subscription is made by name, so it holds even before the service is running.
        session_.connect(s.name, s.path, s.interface, QStringLiteral("ActiveChanged"), this, SLOT(activeChanged(bool)));
        // A locker that starts after us (a slow session start) is asked again when it appears.
        auto *watcher = new QDBusServiceWatcher(s.name, session_, QDBusServiceWatcher::WatchForRegistration, this);
        connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, [this, kind] {
            // Only a kind that settled on no is asked again; a pending probe or a yes stands.
            if (probes_[size_t(kind)] == Probe::no)
                probeScreenSaver(kind);
        });
    }
}

DesktopScreenLock::~DesktopScreenLock() = default;

void DesktopScreenLock::probe()
{
    probeScreenSaver(Kind::gnome);
    probeScreenSaver(Kind::screenSaver);
    probeLogind();
}

void DesktopScreenLock::probeScreenSaver(Kind kind)
{
    const Service &s = service(kind);
    // Without a session bus the kind settles on no at once.
    if (!session_.isConnected())
        return settle(kind, Probe::no);
    // Asked again (the service appeared later), the last answer stands until the new one comes.
    const quint64 generation = ++probeGeneration_[size_t(kind)];
    asyncCall(
        session_, QDBusMessage::createMethodCall(s.name, s.path, s.interface, QStringLiteral("GetActive")), this,
        [this, kind, generation](const QDBusMessage &reply) {
            // A reply to an earlier probe of the same kind is dropped once a newer probe has been
            // sent.
            if (generation != probeGeneration_[size_t(kind)])
                return;
            // Only a service with a lock screen behind it knows whether it is active; a proxy
            // that merely forwards inhibitions answers with an error.
            if (reply.type() == QDBusMessage::ReplyMessage && !boolAnswer(reply))
                logOnce.warn(QStringLiteral("probe-%1").arg(int(kind)),
                             QStringLiteral("%1 answered GetActive with something other than a boolean; not using it")
                                 .arg(kindName(kind)));
            // An error reply, such as a service that is not there, settles no without a warning.
            settle(kind, boolAnswer(reply) ? Probe::yes : Probe::no);
        },
        probeTimeoutMs);
}

void DesktopScreenLock::probeLogind()
{
    if (!system_.isConnected())
        return settle(Kind::logind, Probe::no);
    const quint64 generation = ++probeGeneration_[size_t(Kind::logind)];
    QDBusMessage call =
        QDBusMessage::createMethodCall(login1, QStringLiteral("/org/freedesktop/login1"),
                                       QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("GetSession"));
    // "auto" asks logind for the session of the calling process.
    call << (sessionId_.isEmpty() ? QStringLiteral("auto") : sessionId_);
    asyncCall(
        system_, call, this,
        [this, generation](const QDBusMessage &reply) {
            if (generation != probeGeneration_[size_t(Kind::logind)])
                return;
            const QVariant path = reply.arguments().value(0);
            if (reply.type() != QDBusMessage::ReplyMessage || !path.canConvert<QDBusObjectPath>()
                || path.value<QDBusObjectPath>().path().isEmpty()) {
                // A plain error, such as no logind or an unknown session, settles no silently;
                // only an odd successful reply is warned about.
                if (reply.type() != QDBusMessage::ErrorMessage)
                    logOnce.warn(QStringLiteral("probe-logind"),
                                 QStringLiteral("logind's GetSession answered without a session path"));
                return settle(Kind::logind, Probe::no);
            }
            // The path is kept even if the hint check below fails; lock() and askActive() use it
            // only when logind has settled yes.
            sessionPath_ = path.value<QDBusObjectPath>().path();
            // The session must be there and say whether it is locked: that is how a lock is seen.
            QDBusMessage get = QDBusMessage::createMethodCall(login1, sessionPath_, properties, QStringLiteral("Get"));
            get << login1Session << QStringLiteral("LockedHint");
            asyncCall(
                system_, get, this,
                [this, generation](const QDBusMessage &hint) {
                    if (generation != probeGeneration_[size_t(Kind::logind)])
                        return;
                    if (!boolAnswer(hint))
                        return settle(Kind::logind, Probe::no);
                    // The change subscription is made only after the session has shown that it
                    // reports LockedHint.
                    system_.connect(login1, sessionPath_, properties, QStringLiteral("PropertiesChanged"), this,
                                    SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
                    settle(Kind::logind, Probe::yes);
                },
                probeTimeoutMs);
        },
        probeTimeoutMs);
}

void DesktopScreenLock::settle(Kind kind, Probe result)
{
    // A probe that settles while an earlier one is still pending changes nothing visible. The log
    // and the signal follow only a real change of kind or availability.
    const Availability before = availability();
    const Kind kindBefore = this->kind();
    probes_[size_t(kind)] = result;
    if (this->kind() != kindBefore && availability() == Availability::available)
        qCInfo(lcDesktopLock).noquote() << "Locking through" << kindName(this->kind());
    else if (availability() == Availability::unavailable && before != Availability::unavailable)
        qCInfo(lcDesktopLock) << "The desktop offers no lock screen";
    if (availability() != before)
        emit availabilityChanged();
}

DesktopLocking::Availability DesktopScreenLock::availability() const
{
    // In probes_ order, the first entry that is not no decides: a pending one means probing even
    // if a later one said yes.
    for (const Probe p : probes_) {
        if (p == Probe::pending)
            return Availability::probing;
        if (p == Probe::yes)
            return Availability::available;
    }
    return Availability::unavailable;
}

DesktopScreenLock::Kind DesktopScreenLock::kind() const
{
    // Uses the same scan as availability(), so a pending earlier probe yields none rather than a
    // later yes; the index is the Kind.
    for (size_t i = 0; i < probes_.size(); ++i) {
        if (probes_[i] == Probe::pending)
            return Kind::none;
        if (probes_[i] == Probe::yes)
            return Kind(i);
    }
    return Kind::none;
}

void DesktopScreenLock::lock(QObject *context, std::function<void(bool locked)> done)
{
    // Every caller is queued, and finish() answers all of them together.
    waiters_.push_back(deliverLater<bool>(context, std::move(done)));
    if (locking_ != Kind::none)
        return; // the lock in flight answers this request too
    const Kind kind = this->kind();
    // finish() runs right away here and answers this caller with false.
    if (kind == Kind::none)
        return finish(false, QStringLiteral("the desktop offers no lock screen"));
    locking_ = kind;
    const quint64 generation = ++generation_;
    QDBusMessage call;
    // logind locks the session found at probe time, on the system bus; the screen savers are
    // called on the session bus.
    if (kind == Kind::logind) {
        call = QDBusMessage::createMethodCall(login1, sessionPath_, login1Session, QStringLiteral("Lock"));
    } else {
        const Service &s = service(kind);
        call = QDBusMessage::createMethodCall(s.name, s.path, s.interface, QStringLiteral("Lock"));
    }
    asyncCall(
        kind == Kind::logind ? system_ : session_, call, this,
        [this, generation](const QDBusMessage &reply) {
            // A reply that arrives after finish(), or belongs to an earlier lock, is ignored.
            if (generation == generation_ && locking_ != Kind::none)
                lockReplied(reply);
        },
        int(confirmSeconds * 1000));
    // Whichever comes first, confirmation or this deadline, finishes the lock, and finish() then
    // drops the other.
    deadline_ = clock_.singleShot(confirmSeconds, this, [this] {
        finish(false, QStringLiteral("%1 did not report the lock screen active within %2 s")
                          .arg(kindName(locking_))
                          .arg(confirmSeconds));
    });
}

void DesktopScreenLock::lockReplied(const QDBusMessage &reply)
{
    // An error reply fails the lock at once.
    if (reply.type() == QDBusMessage::ErrorMessage)
        return finish(false, QStringLiteral("%1 refused to lock: %2 (%3)")
                                 .arg(kindName(locking_), reply.errorMessage(), reply.errorName()));
    // Some lock screens come up only after their fade; ask until they say so (or signal it).
    askActive();
    // A successful Lock reply does not yet mean the screen is locked. Confirmation comes from this
    // poll or from ActiveChanged or PropertiesChanged; otherwise the deadline fails the lock.
    poll_ = clock_.repeating(pollSeconds, 0.1, this, [this] { askActive(); });
}

void DesktopScreenLock::askActive()
{
    QDBusMessage call;
    if (locking_ == Kind::logind) {
        call = QDBusMessage::createMethodCall(login1, sessionPath_, properties, QStringLiteral("Get"));
        call << login1Session << QStringLiteral("LockedHint");
    } else {
        const Service &s = service(locking_);
        call = QDBusMessage::createMethodCall(s.name, s.path, s.interface, QStringLiteral("GetActive"));
    }
    // The generation at send time is captured, so an answer arriving after finish() is dropped.
    const quint64 generation = generation_;
    asyncCall(locking_ == Kind::logind ? system_ : session_, call, this, [this, generation](const QDBusMessage &reply) {
        if (generation != generation_ || locking_ == Kind::none)
            return;
        const auto active = boolAnswer(reply);
        if (!active && reply.type() == QDBusMessage::ReplyMessage)
            logOnce.warn(
                QStringLiteral("active-%1").arg(int(locking_)),
                QStringLiteral("%1 reported its state as something other than a boolean").arg(kindName(locking_)));
        // A false, missing or non-boolean answer just waits for the next poll or for the deadline.
        if (active.value_or(false))
            finish(true);
    });
}

void DesktopScreenLock::activeChanged(bool active)
{
    // ActiveChanged from either screen-saver service counts only while locking through a screen
    // saver. It is ignored when idle or when locking through logind, and a false never fails the
    // lock.
    if (active && (locking_ == Kind::gnome || locking_ == Kind::screenSaver))
        finish(true);
}

void DesktopScreenLock::sessionPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                                 const QStringList &invalidated)
{
    if (locking_ != Kind::logind || interface != login1Session)
        return;
    // A LockedHint of true confirms at once. When the property is only invalidated, its value is
    // not in the signal, so it is asked for.
    if (changed.value(QStringLiteral("LockedHint")).toBool())
        finish(true);
    else if (invalidated.contains(QStringLiteral("LockedHint")))
        askActive();
}

void DesktopScreenLock::finish(bool locked, const QString &why)
{
    if (!why.isEmpty())
        qCWarning(lcDesktopLock).noquote() << "The desktop did not lock:" << why;
    else if (locked)
        qCInfo(lcDesktopLock).noquote() << "Locked through" << kindName(locking_);
    // The log above still reads locking_, so it is cleared only afterwards; bumping the generation
    // makes every reply still in flight ignored.
    locking_ = Kind::none;
    ++generation_;
    deadline_.reset();
    poll_.reset();
    // The queue is taken before anyone is answered, so a callback that calls lock() again starts a
    // new request with its own queue.
    const auto waiters = std::exchange(waiters_, {});
    for (const auto &answer : waiters)
        answer(locked);
}
