/*
 * Serves the program's session-bus interface. Each exported slot first checks the caller (and any
 * duration), then hands the request to SleepManager, the lock request or the holders list.
 * Property reads go straight to SleepManager and AwakeHolders. Change signals from both are merged
 * into one queued announceChanges, which compares a fresh snapshot with the last announced one and
 * sends a single PropertiesChanged. Lock and RefreshKeptAwakeBy answer later through delayed
 * replies built from the saved request message.
 */
#include "DBusControlService.h"

#include "Engine/AwakeHolders.h"
#include "Engine/DurationText.h"
#include "Engine/Prefs.h"
#include "Engine/SleepManager.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDateTime>
#include <QLoggingCategory>
#include <QMetaEnum>

#include <cmath>
#include <unistd.h>

// Debug messages of this category stay off unless enabled; info and warnings, such as those in
// publish, are logged by default.
Q_LOGGING_CATEGORY(lcControl, "com.tarnwick.quillmoth.control", QtInfoMsg)

namespace {
// Custom error names are this prefix plus a short cause, e.g. errorPrefix + "NoSession" in Extend.
const QString errorPrefix = QStringLiteral("com.tarnwick.Quillmoth.Error.");

// An invalid date (no session, or no end) becomes an empty string. A valid one is converted to a
// fixed-offset time first, so the ISO text carries its UTC offset, e.g. ending in +02:00, rather
// than a bare local time.
QString isoDate(const QDateTime &date)
{
    return date.isValid() ? date.toOffsetFromUtc(date.offsetFromUtc()).toString(Qt::ISODate) : QString();
}
} // namespace

DBusControlService::DBusControlService(SleepManager &sleep, SettingsStore &settings, LockRequest lock,
                                       QDBusConnection bus, QObject *parent)
    : QObject(parent), sleep_(sleep), settings_(settings), lock_(std::move(lock)), bus_(std::move(bus))
{
    // Registers the list-of-maps type so KeptAwakeBy can be marshalled as an array of
    // dictionaries, both as a property and in RefreshKeptAwakeBy's reply.
    qDBusRegisterMetaType<QList<QVariantMap>>();
    // Several properties change in one transition; announce them together once it is over.
    for (auto changed :
         {&SleepManager::isActiveChanged, &SleepManager::startDateChanged, &SleepManager::endDateChanged,
          &SleepManager::lidStatusChanged, &SleepManager::assertionFailedChanged, &SleepManager::lastEndReasonChanged,
          &SleepManager::isAwakeChanged, &SleepManager::automaticHoldChanged}) {
        connect(&sleep_, changed, this, [this] {
            // The first change of a burst sets announcePending_ and queues one announceChanges.
            // Later changes in the same event-loop turn see true and return, so a transition
            // touching five properties still yields one signal.
            if (std::exchange(announcePending_, true))
                return;
            QMetaObject::invokeMethod(this, &DBusControlService::announceChanges, Qt::QueuedConnection);
        });
    }
    // Seeds the baseline so the first announcement reports only what changed after construction,
    // not every property.
    announced_ = snapshot();
}

DBusControlService::~DBusControlService()
{
    // Only a successful publish is undone here; a failed one already removed its export.
    if (published_) {
        bus_.unregisterObject(objectPath);
        bus_.unregisterService(serviceName);
    }
}

bool DBusControlService::publish()
{
    if (!bus_.isConnected()) {
        qCWarning(lcControl) << "No session bus: the command line cannot reach this program";
        return false;
    }
    // The object is exported before the name is claimed, so a failed claim can be rolled back with
    // unregisterObject, as below.
    if (!bus_.registerObject(objectPath, this,
                             QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties)) {
        qCWarning(lcControl).noquote() << "Cannot export" << objectPath << ":" << bus_.lastError().message();
        return false;
    }
    // When the name cannot be obtained, the export is undone and published_ stays false, so
    // announceChanges never sends a signal.
    if (!bus_.registerService(serviceName)) {
        qCWarning(lcControl).noquote() << "Cannot own" << serviceName << ":" << bus_.lastError().message();
        bus_.unregisterObject(objectPath);
        return false;
    }
    published_ = true;
    return true;
}

bool DBusControlService::askToShowPanel(QDBusConnection bus)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, QStringLiteral("ShowPanel"));
    // The copy that holds the lock is asked; the bus must not start yet another one for this.
    call.setAutoStartService(false);
    // Blocks for at most 1000 ms. An error reply or a timeout both count as no running copy.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 1000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void DBusControlService::ShowPanel()
{
    // A refused caller has already received AccessDenied inside callerAllowed, so nothing more is
    // sent.
    if (callerAllowed())
        emit showPanelRequested();
}

bool DBusControlService::active() const { return sleep_.isActive(); }

QString DBusControlService::startDate() const { return isoDate(sleep_.startDate()); }

QString DBusControlService::endDate() const { return isoDate(sleep_.endDate()); }

QString DBusControlService::status() const { return sleep_.statusDescription(QDateTime::currentDateTime()); }

QString DBusControlService::lidStatus() const
{
    // Exposes the enumerator's key name so scripts compare text rather than numbers. A value with
    // no key gives an empty string.
    return QString::fromLatin1(QMetaEnum::fromType<SleepManager::LidStatus>().valueToKey(int(sleep_.lidStatus())));
}

bool DBusControlService::awake() const { return sleep_.isAwake(); }

QString DBusControlService::automaticRule() const { return sleep_.automaticRule(); }

void DBusControlService::setHolders(AwakeHolders *holders)
{
    holders_ = holders;
    // Holder changes share the same merging flag as SleepManager's signals, so KeptAwakeBy is
    // announced in the same PropertiesChanged.
    connect(holders_, &AwakeHolders::changed, this, [this] {
        if (std::exchange(announcePending_, true))
            return;
        QMetaObject::invokeMethod(this, &DBusControlService::announceChanges, Qt::QueuedConnection);
    });
}

QList<QVariantMap> DBusControlService::keptAwakeBy() const
{
    QList<QVariantMap> list;
    // Without a holders list, the property is an empty array.
    if (!holders_)
        return list;
    for (const AwakeHolder &holder : holders_->holders()) {
        QStringList what;
        // what is a bit set, and each set bit adds its word in a fixed order. A holder blocking
        // sleep and lid gives [sleep, lid].
        if (holder.what & AwakeHolder::sleep)
            what << QStringLiteral("sleep");
        if (holder.what & AwakeHolder::idle)
            what << QStringLiteral("idle");
        if (holder.what & AwakeHolder::lid)
            what << QStringLiteral("lid");
        list.append({{QStringLiteral("who"), holder.who},
                     {QStringLiteral("why"), holder.why},
                     {QStringLiteral("what"), what},
                     {QStringLiteral("ours"), holder.ours}});
    }
    return list;
}

QList<QVariantMap> DBusControlService::RefreshKeptAwakeBy()
{
    // In-process calls, a missing holders list and refused callers get the current list at once.
    // Only an allowed bus call waits for a fresh read.
    if (!callerAllowed() || !holders_ || !calledFromDBus())
        return keptAwakeBy();
    // The empty list returned below is discarded; the real reply goes out when refreshed fires.
    setDelayedReply(true);
    // The single-shot connection answers each waiting request once. Two overlapping calls each add
    // a connection, and one refreshed answers both. The captured message copy stays valid after
    // this slot returns.
    connect(
        holders_, &AwakeHolders::refreshed, this,
        [this, request = message()] {
            QDBusMessage reply = request.createReply();
            reply << QVariant::fromValue(keptAwakeBy());
            bus_.send(reply);
        },
        Qt::SingleShotConnection);
    holders_->refresh();
    return {};
}

bool DBusControlService::callerAllowed()
{
    if (!calledFromDBus())
        return true;
    // A session bus can be configured to let other accounts in; the session is this user's.
    const auto uid = connection().interface()->serviceUid(message().service());
    if (uid.isValid() && uid.value() == ::getuid())
        return true;
    sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Only the account running Quillmoth may control it"));
    return false;
}

bool DBusControlService::validSeconds(double seconds)
{
    // Accepts only a finite positive count up to DurationText::maxSeconds. For example, 0, -5, NaN
    // and infinity all get InvalidArgs, while 3600 passes.
    if (std::isfinite(seconds) && seconds > 0 && seconds <= DurationText::maxSeconds)
        return true;
    sendErrorReply(QDBusError::InvalidArgs,
                   QStringLiteral("The duration must be more than 0 seconds and at most 366 days"));
    return false;
}

void DBusControlService::Start()
{
    if (callerAllowed())
        sleep_.start();
}

void DBusControlService::StartFor(double seconds)
{
    // Because of the short-circuit, validSeconds runs only for allowed callers, so a refused call
    // gets a single error reply.
    if (callerAllowed() && validSeconds(seconds))
        sleep_.activate(seconds);
}

void DBusControlService::StartUnlimited()
{
    if (callerAllowed())
        sleep_.activate(std::nullopt);
}

void DBusControlService::Stop()
{
    // With no session running, Stop quietly succeeds, unlike Extend, which reports NoSession.
    if (callerAllowed() && sleep_.isActive())
        sleep_.deactivate(SleepManager::EndReason::user());
}

void DBusControlService::Toggle()
{
    if (callerAllowed())
        sleep_.toggle();
}

void DBusControlService::Extend(double seconds)
{
    if (!callerAllowed() || !validSeconds(seconds))
        return;
    // Checked in order: no session gives NoSession, and a session without an end date gives
    // NoTimeLimit. An unlimited session is therefore never extended.
    if (!sleep_.isActive()) {
        sendErrorReply(errorPrefix + QStringLiteral("NoSession"), QStringLiteral("No session is running"));
        return;
    }
    if (!sleep_.endDate().isValid()) {
        sendErrorReply(errorPrefix + QStringLiteral("NoTimeLimit"),
                       QStringLiteral("The running session has no time limit"));
        return;
    }
    sleep_.extend(seconds);
}

void DBusControlService::Lock()
{
    if (!callerAllowed())
        return;
    const QString refused = errorPrefix + QStringLiteral("LockRefused");
    // An empty LockRequest means locking is not available here, so the error is sent at once.
    if (!lock_) {
        sendErrorReply(refused, QStringLiteral("Quillmoth couldn't lock the screen"));
        return;
    }
    // The slot's own return is not the answer. The reply is sent from the callback, possibly much
    // later, using the captured copy of this call's message so it reaches the right caller.
    setDelayedReply(true);
    lock_(this, [this, request = message(), refused](const QString &refusal) {
        // An empty refusal means the screen is locked and gets a plain method return. Otherwise
        // the caller gets LockRefused with the reason appended.
        bus_.send(refusal.isEmpty()
                      ? request.createReply()
                      : request.createErrorReply(
                          refused, QStringLiteral("Quillmoth couldn't lock the screen: %1").arg(refusal)));
    });
}

QVariantMap DBusControlService::snapshot() const
{
    // Keys equal the Q_PROPERTY names because this map is sent in PropertiesChanged as it is.
    return {
        {QStringLiteral("Active"), active()},
        {QStringLiteral("StartDate"), startDate()},
        {QStringLiteral("EndDate"), endDate()},
        {QStringLiteral("Status"), status()},
        {QStringLiteral("LidStatus"), lidStatus()},
        {QStringLiteral("Awake"), awake()},
        {QStringLiteral("AutomaticRule"), automaticRule()},
        {QStringLiteral("KeptAwakeBy"), QVariant::fromValue(keptAwakeBy())},
    };
}

void DBusControlService::announceChanges()
{
    // Cleared first, so a change raised while the snapshot is built queues a new announcement
    // instead of being lost.
    announcePending_ = false;
    const QVariantMap now = snapshot();
    QVariantMap changed;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        // A key missing from announced_ yields an invalid QVariant, which never equals a real
        // value, so it counts as changed.
        if (announced_.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    }
    // The baseline advances even while unpublished, so changes made before publish are never
    // announced.
    announced_ = now;
    if (changed.isEmpty() || !published_)
        return;
    QDBusMessage signal = QDBusMessage::createSignal(objectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // Follows the standard PropertiesChanged arguments: interface name, changed values, and an
    // empty list of invalidated names.
    signal << interfaceName << changed << QStringList();
    bus_.send(signal);
}
