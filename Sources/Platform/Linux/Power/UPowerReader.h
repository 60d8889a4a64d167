#pragma once

#include "Engine/LogOnce.h"
#include "Engine/PowerSourceReader.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

class QDBusServiceWatcher;

// Battery readings from UPower on the system bus.
//
// The reading is taken from the first device, in the daemon's enumeration order, that is a
// battery (type 2) supplying the system, present, with a full energy above zero and an energy
// that is not negative; the charge is its energy over its full energy, and "on battery" is the daemon's own flag.
// The reading is kept up to date from the daemon's signals, and nothing is polled: property
// changes of the daemon and of the chosen device carry their new values and are applied as
// they come; devices added or removed, the daemon coming and going, or a chosen device that
// stops qualifying make the reader ask the daemon again.
class UPowerReader : public PowerSourceReader
{
    Q_OBJECT
public:
    explicit UPowerReader(QDBusConnection systemBus, QObject *parent = nullptr);
    ~UPowerReader() override;

    std::optional<PowerState> read() const override { return reading_; }
    bool isReady() const override { return ready_; }

    // The object path of the device the reading comes from, empty when none.
    QString devicePath() const { return devicePath_; }

    // The reading of one device's properties together with the daemon's "on battery" flag,
    // or nothing when the device does not qualify or a property has the wrong type.
    static std::optional<PowerState> readingOf(const QVariantMap &device, bool onBattery);

private slots:
    void daemonPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);
    void devicePropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);
    void devicesChanged(const QDBusMessage &signal);

private:
    struct Refresh;
    void refresh();
    void gotDevices(qint64 generation, const QDBusMessage &reply);
    void complete(qint64 generation, std::optional<PowerState> reading, const QString &device,
                  const QVariantMap &properties, std::optional<bool> onBattery);
    void apply(std::optional<PowerState> reading);
    void followDevice(const QString &path);
    void subscribe(bool on);

    QDBusConnection bus_;
    QDBusServiceWatcher *serviceWatcher_ = nullptr;
    std::optional<PowerState> reading_;
    QString devicePath_;
    // The chosen device's properties and the daemon's flag, as last read or signalled.
    QVariantMap device_;
    std::optional<bool> onBattery_;
    bool refreshing_ = false;
    bool ready_ = false;
    qint64 generation_ = 0;
    LogOnce log_;
};
