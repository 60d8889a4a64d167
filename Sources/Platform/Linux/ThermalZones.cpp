/*
 * Rates the machine's thermal state by scanning the zone directories under the root, classifying
 * each zone from its temperature and trip points, and keeping the hottest result. thermalState()
 * rereads the files on every call. startWatching() records the current state and starts a
 * repeating clock timer whose poll() rereads it and emits changed() only when the state differs
 * from the last one seen. A file that cannot be read or parsed is logged once, and the trip or
 * zone it belongs to is skipped.
 */
#include "ThermalZones.h"

#include "Engine/Clock.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <algorithm>

Q_LOGGING_CATEGORY(lcThermal, "com.tarnwick.quillmoth.thermal")

namespace {
constexpr double pollInterval = 5;
constexpr double pollTolerance = 1;
constexpr qint64 fairBelowPassive = 10000; // millidegrees
constexpr qint64 fairBelowCritical = 15000;
} // namespace

ThermalZones::ThermalZones(Clock &clock, QString root, QObject *parent)
    : ThermalStateSource(parent), clock_(clock), root_(std::move(root))
{
}

ThermalZones::~ThermalZones() = default;

void ThermalZones::startWatching()
{
    // Seeding the last state before the timer starts means the first poll emits only if the state
    // has moved since watching began.
    lastSeen_ = thermalState();
    pollTimer_ = clock_.repeating(pollInterval, pollTolerance, this, [this] { poll(); });
}

void ThermalZones::stopWatching()
{
    // Dropping the timer ends polling, and isWatching() then reports false.
    pollTimer_.reset();
}

void ThermalZones::poll()
{
    const ThermalState now = thermalState();
    if (now == lastSeen_)
        return;
    lastSeen_ = now;
    emit changed();
}

ThermalState ThermalZones::thermalState()
{
    const QDir root(root_);
    // Starting at nominal makes an empty or unreadable root come out nominal.
    ThermalState hottest = ThermalState::nominal;
    const QStringList zones = root.entryList({QStringLiteral("thermal_zone*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &zone : zones)
        hottest = std::max(hottest, zoneState(root.filePath(zone)));
    return hottest;
}

ThermalState ThermalZones::zoneState(const QString &zone)
{
    const std::optional<qint64> temp = readInteger(zone + QStringLiteral("/temp"));
    if (!temp)
        return ThermalState::nominal;

    std::optional<qint64> lowestPassive;
    std::optional<qint64> lowestCritical;
    bool atCritical = false;
    bool atPassive = false;

    // The captured number pairs each _type file with its _temp file.
    static const QRegularExpression tripType(QStringLiteral("^trip_point_(\\d+)_type$"));
    const QStringList trips = QDir(zone).entryList({QStringLiteral("trip_point_*_type")}, QDir::Files);
    for (const QString &file : trips) {
        const QRegularExpressionMatch m = tripType.match(file);
        if (!m.hasMatch())
            continue;
        const QString type = readText(zone + u'/' + file);
        if (type.isEmpty())
            continue;
        const std::optional<qint64> at =
            readInteger(zone + QStringLiteral("/trip_point_") + m.captured(1) + QStringLiteral("_temp"));
        if (!at || *at <= 0)
            continue;
        // A "hot" trip only counts once it is reached; the fair margin uses only "critical" trips,
        // and other trip types are ignored.
        if (type == QLatin1String("critical") || type == QLatin1String("hot")) {
            atCritical = atCritical || *temp >= *at;
            if (type == QLatin1String("critical"))
                lowestCritical = std::min(lowestCritical.value_or(*at), *at);
        } else if (type == QLatin1String("passive")) {
            atPassive = atPassive || *temp >= *at;
            lowestPassive = std::min(lowestPassive.value_or(*at), *at);
        }
    }

    if (atCritical)
        return ThermalState::critical;
    if (atPassive)
        return ThermalState::serious;
    // Example: with the lowest passive trip at 85000, a temperature of 76000 is fair and 74000 is
    // nominal. With no passive trip and a critical trip at 100000, fair starts at 85000.
    if (lowestPassive ? *temp >= *lowestPassive - fairBelowPassive
                      : (lowestCritical && *temp >= *lowestCritical - fairBelowCritical))
        return ThermalState::fair;
    return ThermalState::nominal;
}

QString ThermalZones::readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        logOnce(path, QStringLiteral("Cannot read %1 (%2); ignoring it").arg(path, file.errorString()));
        return QString();
    }
    // Thermal files are a single short line.
    const QByteArray data = file.read(64);
    // An empty file is not logged here; readInteger then reports it as not a temperature.
    if (data.isEmpty() && file.error() != QFileDevice::NoError)
        logOnce(path, QStringLiteral("Cannot read %1 (%2); ignoring it").arg(path, file.errorString()));
    return QString::fromLatin1(data).trimmed();
}

std::optional<qint64> ThermalZones::readInteger(const QString &path)
{
    const QString text = readText(path);
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // After a failed read the path is already in the logged set, so this second message stays
    // silent.
    if (!ok) {
        // Same tag as a failed read, so one bad file gives one line.
        logOnce(path, QStringLiteral("%1 holds \"%2\", not a temperature; ignoring it").arg(path, text.left(32)));
        return std::nullopt;
    }
    return value;
}

void ThermalZones::logOnce(const QString &tag, const QString &message)
{
    // Tags are never removed, so a file that recovers and fails again is not reported again.
    if (logged_.contains(tag))
        return;
    logged_.insert(tag);
    qCWarning(lcThermal).noquote() << message;
}
