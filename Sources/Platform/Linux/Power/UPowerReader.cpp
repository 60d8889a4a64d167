/*
 * Keeps a battery reading from the UPower daemon on the system bus, driven by its signals.
 * refresh() takes a new generation and asks for the device list; gotDevices() then sends one
 * GetAll for the daemon and one per device, and a shared Refresh counts the replies down so the
 * choice is made only once all have come back. complete() drops any result whose generation is no
 * longer current; otherwise it follows the chosen device's PropertiesChanged, stores its
 * properties and the OnBattery flag, and hands the reading to apply(). Later property signals
 * patch that stored copy directly, unless a refresh is still pending or the stored state is
 * unusable, in which case they start another refresh.
 */
#include "UPowerReader.h"

#include "Platform/Linux/DBusCall.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QLoggingCategory>

#include <cmath>
#include <memory>
#include <vector>

Q_LOGGING_CATEGORY(lcUPower, "com.tarnwick.quillmoth.power")

namespace {
const QString service = QStringLiteral("org.freedesktop.UPower");
const QString daemonPath = QStringLiteral("/org/freedesktop/UPower");
const QString daemonInterface = QStringLiteral("org.freedesktop.UPower");
const QString deviceInterface = QStringLiteral("org.freedesktop.UPower.Device");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// The only Type value readingOf accepts; a device with any other Type never gives a reading.
constexpr uint batteryType = 2;

// Device properties that decide the reading; changes of any other (rates, times, icons) are ignored.
const QStringList deviceKeys{QStringLiteral("Type"), QStringLiteral("PowerSupply"), QStringLiteral("IsPresent"),
                             QStringLiteral("Energy"), QStringLiteral("EnergyFull")};

// True when any of `keys` either came with a new value or was invalidated (changed without a value
// carried), so churn in unrelated properties is ignored.
bool touches(const QVariantMap &changed, const QStringList &invalidated, const QStringList &keys)
{
    for (const QString &key : keys)
        if (changed.contains(key) || invalidated.contains(key))
            return true;
    return false;
}

// Compares exact metatype ids with no conversion, so a Type that arrives as a signed int fails
// even when its value is 2.
bool isType(const QVariant &value, QMetaType::Type type) { return value.metaType().id() == type; }

// The a{sv} of a GetAll reply, or nothing when the reply is an error or has another shape.
std::optional<QVariantMap> propertiesOf(const QDBusMessage &reply)
{
    // Checking the signature before qdbus_cast keeps a reply of another shape from being cast; an
    // error or odd reply becomes nullopt, which the counting callback treats as an unreadable
    // daemon or device.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("a{sv}"))
        return std::nullopt;
    return qdbus_cast<QVariantMap>(reply.arguments().constFirst());
}
} // namespace

// What one refresh has gathered so far: the daemon's flag and each device's properties, in
// the daemon's enumeration order.
struct UPowerReader::Refresh
{
    // Carried through to complete(), which drops the result when a newer refresh has begun since.
    qint64 generation = 0;
    QStringList paths;
    // Indexed like `paths`; each slot is filled by its own GetAll reply, so replies may arrive in
    // any order.
    std::vector<std::optional<QVariantMap>> devices;
    std::optional<QVariantMap> daemon;
    // Replies still awaited: one per device plus one for the daemon.
    int outstanding = 0;
};

UPowerReader::UPowerReader(QDBusConnection systemBus, QObject *parent)
    : PowerSourceReader(parent), bus_(systemBus), log_(lcUPower)
{
    serviceWatcher_ = new QDBusServiceWatcher(service, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(serviceWatcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                // An empty new owner means the name was released.
                if (newOwner.isEmpty()) {
                    // Gone: whatever was asked of the old daemon no longer counts.
                    complete(++generation_, std::nullopt, QString(), {}, std::nullopt);
                } else {
                    refresh();
                }
            });
    // Subscribing before the first refresh means a change that arrives while that answer is under
    // way is still seen; refreshing_ is then true, so it starts a fresh refresh.
    subscribe(true);
    refresh();
}

UPowerReader::~UPowerReader() = default;

void UPowerReader::subscribe(bool on)
{
    // Connect and disconnect take identical arguments, so turning off names exactly the
    // connections made when turning on.
    const auto apply = [&](const QString &interface, const QString &name, const QString &signature, const char *slot) {
        if (on)
            bus_.connect(service, daemonPath, interface, name, signature, this, slot);
        else
            bus_.disconnect(service, daemonPath, interface, name, signature, this, slot);
    };
    apply(daemonInterface, QStringLiteral("DeviceAdded"), QStringLiteral("o"), SLOT(devicesChanged(QDBusMessage)));
    apply(daemonInterface, QStringLiteral("DeviceRemoved"), QStringLiteral("o"), SLOT(devicesChanged(QDBusMessage)));
    apply(propertiesInterface, QStringLiteral("PropertiesChanged"), QStringLiteral("sa{sv}as"),
          SLOT(daemonPropertiesChanged(QString, QVariantMap, QStringList)));
}

void UPowerReader::followDevice(const QString &path)
{
    // An unchanged path needs no resubscription; otherwise the old device's subscription goes
    // before the new one is made, and an empty path leaves none.
    if (path == devicePath_)
        return;
    const char *slot = SLOT(devicePropertiesChanged(QString, QVariantMap, QStringList));
    if (!devicePath_.isEmpty())
        bus_.disconnect(service, devicePath_, propertiesInterface, QStringLiteral("PropertiesChanged"),
                        QStringLiteral("sa{sv}as"), this, slot);
    devicePath_ = path;
    if (!devicePath_.isEmpty())
        bus_.connect(service, devicePath_, propertiesInterface, QStringLiteral("PropertiesChanged"),
                     QStringLiteral("sa{sv}as"), this, slot);
}

void UPowerReader::daemonPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                           const QStringList &invalidated)
{
    if (interface != daemonInterface || !touches(changed, invalidated, {QStringLiteral("OnBattery")}))
        return;
    const QVariant onBattery = changed.value(QStringLiteral("OnBattery"));
    // The signal carries the new value; ask again only when it does not, when the last answer
    // was unusable, or when an answer still under way may be older than this change.
    if (refreshing_ || !onBattery_ || !isType(onBattery, QMetaType::Bool)) {
        refresh();
        return;
    }
    onBattery_ = onBattery.toBool();
    // With no chosen device the reading is nothing whatever the flag says, so only the stored flag
    // changes.
    if (!devicePath_.isEmpty())
        apply(readingOf(device_, *onBattery_));
}

void UPowerReader::devicePropertiesChanged(const QString &interface, const QVariantMap &changed,
                                           const QStringList &invalidated)
{
    if (interface != deviceInterface || !touches(changed, invalidated, deviceKeys))
        return;
    // The first touches() call checks only invalidated keys: one whose new value is not carried
    // cannot be patched in.
    if (refreshing_ || !onBattery_ || touches({}, invalidated, deviceKeys)) {
        refresh();
        return;
    }
    // Merging into the stored copy keeps the last values of properties this signal did not
    // mention.
    for (auto it = changed.begin(); it != changed.end(); ++it)
        device_.insert(it.key(), it.value());
    const std::optional<PowerState> reading = readingOf(device_, *onBattery_);
    if (!reading) {
        // This device no longer counts; another one may.
        refresh();
        return;
    }
    apply(reading);
}

// The added or removed path is not used; the whole list is read again.
void UPowerReader::devicesChanged(const QDBusMessage &) { refresh(); }

void UPowerReader::refresh()
{
    // Each refresh gets a new generation, and every reply tagged with an older one is dropped.
    // refreshing_ stays true until complete() accepts a result.
    const qint64 generation = ++generation_;
    refreshing_ = true;
    asyncCall(bus_,
              QDBusMessage::createMethodCall(service, daemonPath, daemonInterface, QStringLiteral("EnumerateDevices")),
              this, [this, generation](const QDBusMessage &reply) { gotDevices(generation, reply); });
}

void UPowerReader::gotDevices(qint64 generation, const QDBusMessage &reply)
{
    if (generation != generation_)
        return; // a newer refresh is under way
    if (reply.type() != QDBusMessage::ReplyMessage) {
        // No daemon is the ordinary case on machines without UPower; anything else is worth a line.
        if (reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
            && reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
            log_.warn(QStringLiteral("enumerate"),
                      QStringLiteral("UPower did not list its devices (%1: %2); no battery reading")
                          .arg(reply.errorName(), reply.errorMessage()));
        // The generation is still current here, so complete() clears the stored state and the
        // reading becomes nothing.
        complete(generation, std::nullopt, QString(), {}, std::nullopt);
        return;
    }
    if (reply.signature() != QLatin1String("ao")) {
        log_.warn(QStringLiteral("enumerate-shape"),
                  QStringLiteral("UPower listed its devices as \"%1\" instead of \"ao\"; no battery reading")
                      .arg(reply.signature()));
        complete(generation, std::nullopt, QString(), {}, std::nullopt);
        return;
    }
    const auto paths = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().constFirst());
    // No devices means no reading and no further calls.
    if (paths.isEmpty()) {
        complete(generation, std::nullopt, QString(), {}, std::nullopt);
        return;
    }

    auto state = std::make_shared<Refresh>();
    state->generation = generation;
    for (const QDBusObjectPath &p : paths)
        state->paths << p.path();
    state->devices.resize(size_t(paths.size()));
    // For example, three devices give 4; the last of the four replies to arrive makes the choice.
    state->outstanding = int(paths.size()) + 1;

    // The callbacks share `state` by pointer, so it outlives this function; each reply decrements
    // the count, and only the final one goes past the return.
    const auto finished = [this, state] {
        if (--state->outstanding > 0)
            return;
        std::optional<PowerState> reading;
        QString device;
        QVariantMap properties;
        std::optional<bool> daemonOnBattery;
        const QVariant onBattery = state->daemon ? state->daemon->value(QStringLiteral("OnBattery")) : QVariant();
        if (!state->daemon) {
            log_.warn(QStringLiteral("daemon"),
                      QStringLiteral("UPower's properties could not be read; no battery reading"));
        } else if (!isType(onBattery, QMetaType::Bool)) {
            log_.warn(QStringLiteral("onbattery"),
                      QStringLiteral("UPower's OnBattery is missing or not a boolean; no battery reading"));
        } else {
            daemonOnBattery = onBattery.toBool();
            // The first qualifying device in enumeration order wins; the loop stops as soon as a
            // reading exists.
            for (size_t i = 0; i < state->devices.size() && !reading; ++i) {
                // A device whose GetAll failed or had another shape is skipped without a warning.
                if (!state->devices[i])
                    continue;
                reading = readingOf(*state->devices[i], onBattery.toBool());
                if (reading) {
                    device = state->paths.at(qsizetype(i));
                    properties = *state->devices[i];
                } else {
                    // Only diagnostics: a key that is present with the wrong type is logged, with
                    // Type expected as uint, both energies as double and the rest as bool. A
                    // missing key, or a well-typed device that is not a battery, is skipped
                    // silently.
                    for (const QString &key : deviceKeys) {
                        const QVariant v = state->devices[i]->value(key);
                        const auto expected = key == QLatin1String("Type")              ? QMetaType::UInt
                                              : key.startsWith(QLatin1String("Energy")) ? QMetaType::Double
                                                                                        : QMetaType::Bool;
                        if (v.isValid() && !isType(v, expected))
                            log_.warn(QStringLiteral("type:") + key,
                                      QStringLiteral("UPower device %1 has %2 of the wrong type; device skipped")
                                          .arg(state->paths.at(qsizetype(i)), key));
                    }
                }
            }
        }
        // complete() still checks the generation, so a refresh started while these replies were
        // out discards this result.
        complete(state->generation, reading, device, properties, daemonOnBattery);
    };

    // A Properties.GetAll(interface) call on `path`.
    const auto getAll = [this](const QString &path, const QString &interface) {
        QDBusMessage m = QDBusMessage::createMethodCall(service, path, propertiesInterface, QStringLiteral("GetAll"));
        m << interface;
        return m;
    };
    asyncCall(bus_, getAll(daemonPath, daemonInterface), this, [state, finished](const QDBusMessage &r) {
        state->daemon = propertiesOf(r);
        finished();
    });
    // `i` is captured by value, so each reply writes its own device's slot.
    for (size_t i = 0; i < state->devices.size(); ++i) {
        asyncCall(bus_, getAll(state->paths.at(qsizetype(i)), deviceInterface), this,
                  [state, finished, i](const QDBusMessage &r) {
                      state->devices[i] = propertiesOf(r);
                      finished();
                  });
    }
}

// Checks run in order, and the first failure returns nothing: battery type, supplying the system,
// present, usable energy, usable full energy.
std::optional<PowerState> UPowerReader::readingOf(const QVariantMap &device, bool onBattery)
{
    const QVariant type = device.value(QStringLiteral("Type"));
    if (!isType(type, QMetaType::UInt) || type.toUInt() != batteryType)
        return std::nullopt;
    const QVariant supply = device.value(QStringLiteral("PowerSupply"));
    if (!isType(supply, QMetaType::Bool) || !supply.toBool())
        return std::nullopt;
    const QVariant present = device.value(QStringLiteral("IsPresent"));
    if (!isType(present, QMetaType::Bool) || !present.toBool())
        return std::nullopt;
    // A negative energy is a bad reading, not an empty battery.
    const QVariant energy = device.value(QStringLiteral("Energy"));
    // NaN and infinities are rejected here; an energy of exactly 0 is accepted as an empty
    // battery.
    if (!isType(energy, QMetaType::Double) || !std::isfinite(energy.toDouble()) || energy.toDouble() < 0)
        return std::nullopt;
    const QVariant full = device.value(QStringLiteral("EnergyFull"));
    // Written as !(full > 0) so that a NaN full energy is rejected as well as zero and negatives.
    if (!isType(full, QMetaType::Double) || !std::isfinite(full.toDouble()) || !(full.toDouble() > 0))
        return std::nullopt;

    // Multiplication first, then division; halves round away from zero.
    const double percent = std::round(energy.toDouble() * 100.0 / full.toDouble());
    // Keeps qint64(percent) inside qint64's range, whose maximum is near 9.22e18; a huge ratio
    // from a tiny full energy is rejected instead of converted.
    if (!std::isfinite(percent) || std::fabs(percent) > 9.0e18)
        return std::nullopt;
    return PowerState{qint64(percent), onBattery};
}

void UPowerReader::complete(qint64 generation, std::optional<PowerState> reading, const QString &device,
                            const QVariantMap &properties, std::optional<bool> onBattery)
{
    // A result from a superseded refresh changes nothing.
    if (generation != generation_)
        return;
    refreshing_ = false;
    followDevice(device);
    device_ = properties;
    onBattery_ = onBattery;
    apply(reading);
}

void UPowerReader::apply(std::optional<PowerState> reading)
{
    // Optionals compare equal when both are empty, so losing a reading that never existed is no
    // change.
    const bool differs = reading != reading_;
    reading_ = reading;
    // The first accepted result always emits ready(), even when it is nothing; after that,
    // changed() is emitted only when the reading differs.
    if (!ready_) {
        ready_ = true;
        emit ready();
    } else if (differs) {
        emit changed();
    }
}
