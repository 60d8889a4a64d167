/*
 * Watches the thermal zone directories under a root directory and reports the hottest state across
 * them. startWatching runs discover on a thread-pool worker, reading every zone's trip points and
 * temperature; the Reading comes back through deliverLater to apply, which keeps the zones and
 * starts a repeating poll if any exist. Each poll re-reads only the temp files, with at most one
 * read in flight. A generation counter, bumped by start and stop, makes apply drop readings from
 * an earlier session.
 */
#include "ThermalZones.h"

#include "Engine/Callback.h"
#include "Engine/Clock.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QThreadPool>

#include <algorithm>

Q_LOGGING_CATEGORY(lcThermal, "com.tarnwick.quillmoth.thermal")

namespace {
constexpr double pollInterval = 5;
constexpr double pollTolerance = 1;
// Example: a passive trip at 90000 counts as fair from 80000; a zone with only a critical trip at
// 100000 counts as fair from 85000.
constexpr qint64 fairBelowPassive = 10000; // millidegrees
constexpr qint64 fairBelowCritical = 15000;

using Zone = ThermalZones::Zone;
using Reading = ThermalZones::Reading;

// The readers below run on a worker thread: no logging there, problems travel with the result.
QString readText(const QString &path, QStringList &problems)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Problems are appended as pairs, a tag (the path) then a message; apply logs them two at
        // a time.
        problems << path << QStringLiteral("Cannot read %1 (%2); ignoring it").arg(path, file.errorString());
        return QString();
    }
    // Thermal files are a single short line.
    const QByteArray data = file.read(64);
    // An empty file with no read error returns empty, which readInteger then reports as not a
    // temperature.
    if (data.isEmpty() && file.error() != QFileDevice::NoError)
        problems << path << QStringLiteral("Cannot read %1 (%2); ignoring it").arg(path, file.errorString());
    return QString::fromLatin1(data).trimmed();
}

std::optional<qint64> readInteger(const QString &path, QStringList &problems)
{
    // Tells whether readText already reported this file.
    const qsizetype before = problems.size();
    const QString text = readText(path, problems);
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok) {
        // Same tag as a failed read, so one bad file gives one line.
        if (problems.size() == before)
            problems << path
                     << QStringLiteral("%1 holds \"%2\", not a temperature; ignoring it").arg(path, text.left(32));
        return std::nullopt;
    }
    return value;
}

Zone readTrips(const QString &path, QStringList &problems)
{
    Zone zone{path, {}, {}, {}, {}};
    static const QRegularExpression tripType(QStringLiteral("^trip_point_(\\d+)_type$"));
    // The glob also matches names such as trip_point_x_type; the regex keeps only numbered ones.
    const QStringList trips = QDir(path).entryList({QStringLiteral("trip_point_*_type")}, QDir::Files);
    for (const QString &file : trips) {
        const QRegularExpressionMatch m = tripType.match(file);
        if (!m.hasMatch())
            continue;
        const QString type = readText(path + u'/' + file, problems);
        if (type.isEmpty())
            continue;
        const std::optional<qint64> at =
            readInteger(path + QStringLiteral("/trip_point_") + m.captured(1) + QStringLiteral("_temp"), problems);
        // Unreadable, empty or non-positive trip temperatures are skipped.
        if (!at || *at <= 0)
            continue;
        // A hot trip counts as critical for classify, but only critical trips set the fair margin.
        if (type == QLatin1String("critical") || type == QLatin1String("hot")) {
            zone.criticalTrips << *at;
            if (type == QLatin1String("critical"))
                zone.lowestCritical = std::min(zone.lowestCritical.value_or(*at), *at);
        } else if (type == QLatin1String("passive")) {
            zone.passiveTrips << *at;
            zone.lowestPassive = std::min(zone.lowestPassive.value_or(*at), *at);
        }
    }
    return zone;
}

// Example: passive 90000, critical 105000. 106000 gives critical, 92000 serious, 82000 fair, 70000
// nominal.
ThermalState classify(const Zone &zone, qint64 temp)
{
    if (std::any_of(zone.criticalTrips.begin(), zone.criticalTrips.end(), [&](qint64 at) { return temp >= at; }))
        return ThermalState::critical;
    if (std::any_of(zone.passiveTrips.begin(), zone.passiveTrips.end(), [&](qint64 at) { return temp >= at; }))
        return ThermalState::serious;
    // When a passive trip exists its margin decides, and the critical margin is never used.
    if (zone.lowestPassive ? temp >= *zone.lowestPassive - fairBelowPassive
                           : (zone.lowestCritical && temp >= *zone.lowestCritical - fairBelowCritical))
        return ThermalState::fair;
    return ThermalState::nominal;
}

// The state of the given zones from their `temp` files alone.
ThermalState readTemperatures(const QList<Zone> &zones, QStringList &problems)
{
    // No zones, or only unreadable temp files, leaves it nominal.
    ThermalState hottest = ThermalState::nominal;
    for (const Zone &zone : zones) {
        if (const std::optional<qint64> temp = readInteger(zone.path + QStringLiteral("/temp"), problems))
            hottest = std::max(hottest, classify(zone, *temp));
    }
    return hottest;
}

// At the start of a session: the zones, their trip points, and the state.
Reading discover(const QString &root)
{
    Reading reading;
    const QDir dir(root);
    const QStringList names = dir.entryList({QStringLiteral("thermal_zone*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names)
        reading.zones << readTrips(dir.filePath(name), reading.problems);
    reading.state = readTemperatures(reading.zones, reading.problems);
    return reading;
}
} // namespace

ThermalZones::ThermalZones(Clock &clock, QString root, QObject *parent)
    : ThermalStateSource(parent), clock_(clock), root_(std::move(root)), log_(lcThermal)
{}

ThermalZones::~ThermalZones() = default;

void ThermalZones::startWatching()
{
    // Bumping the generation makes any read still in flight land ignored.
    const quint64 generation = ++generation_;
    watching_ = true;
    hasReading_ = false;
    pollTimer_.reset();
    // Set during discovery, so a stray poll cannot start before zones are known.
    reading_ = true;
    auto done = deliverLater<Reading>(this, [this, generation](Reading r) { apply(generation, r, true); });
    // The worker gets a copy of the root and never touches this object.
    QThreadPool::globalInstance()->start([root = root_, done] { done(discover(root)); });
}

void ThermalZones::stopWatching()
{
    // An in-flight read is dropped on arrival, and the timer stops.
    ++generation_;
    watching_ = false;
    reading_ = false;
    pollTimer_.reset();
}

void ThermalZones::poll()
{
    if (reading_)
        return; // the last read has not come back yet: do not pile up blocked workers
    reading_ = true;
    const quint64 generation = generation_;
    auto done = deliverLater<Reading>(this, [this, generation](Reading r) { apply(generation, r, false); });
    // Copies zones_, so the worker never reads members.
    QThreadPool::globalInstance()->start([zones = zones_, done] {
        Reading reading;
        reading.zones = zones;
        reading.state = readTemperatures(zones, reading.problems);
        done(reading);
    });
}

void ThermalZones::apply(quint64 generation, const Reading &reading, bool first)
{
    if (generation != generation_)
        return; // watching stopped or restarted meanwhile
    reading_ = false;
    // Reads the problems in pairs; an odd trailing entry is ignored.
    for (qsizetype i = 0; i + 1 < reading.problems.size(); i += 2)
        log_.warn(reading.problems.at(i), reading.problems.at(i + 1));
    const bool differs = reading.state != state_;
    state_ = reading.state;
    // The first reading always emits changed, and the timer starts only if zones were found.
    if (first) {
        zones_ = reading.zones;
        hasReading_ = true;
        if (!zones_.isEmpty())
            pollTimer_ = clock_.repeating(pollInterval, pollTolerance, this, [this] { poll(); });
        emit changed();
        return;
    }
    // Later reads emit changed only on a new state, but pollFinished after every applied poll.
    if (differs)
        emit changed();
    emit pollFinished();
}
