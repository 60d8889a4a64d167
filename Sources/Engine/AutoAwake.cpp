/*
 * Turns the auto-awake rules stored in the settings into the session's automatic hold. The
 * constructor connects to the settings, the process watcher, the media watcher and the power
 * reader, then calls reload. reload parses the rules, starts or stops only the watchers whose rule
 * changed, and ends in evaluate. evaluate picks one running application or playing media and hands
 * that hold to SleepManager, or clears the hold. When SleepManager reports that an automatic hold
 * stopped, holdStopped marks every condition active at that moment as quiet; evaluate lets a quiet
 * condition hold again only after it has ended.
 */
#include "AutoAwake.h"

#include "LogOnce.h"
#include "MediaWatching.h"
#include "PowerSourceReader.h"
#include "Prefs.h"
#include "ProcessWatching.h"
#include "SettingsStore.h"
#include "SleepManager.h"

#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcAutoAwake, "com.tarnwick.quillmoth.autoawake", QtInfoMsg)

namespace {
const LogOnce &log()
{
    static const LogOnce once(lcAutoAwake);
    return once;
}
} // namespace

AutoAwake::AutoAwake(SleepManager &sleep, SettingsStore &settings, ProcessWatching &processes, MediaWatching &media,
                     PowerSourceReader &power, QObject *parent)
    : QObject(parent), sleep_(sleep), settings_(settings), processes_(processes), mediaWatcher_(media), power_(power)
{
    connect(&settings_, &SettingsStore::changed, this, &AutoAwake::settingChanged);
    connect(&processes_, &ProcessWatching::changed, this, &AutoAwake::evaluate);
    connect(&mediaWatcher_, &MediaWatching::changed, this, &AutoAwake::evaluate);
    connect(&power_, &PowerSourceReader::changed, this, &AutoAwake::evaluate);
    connect(&power_, &PowerSourceReader::ready, this, &AutoAwake::evaluate);
    connect(&sleep_, &SleepManager::automaticHoldStopped, this, &AutoAwake::holdStopped);
    reload();
}

AutoAwake::~AutoAwake() = default;

bool AutoAwake::isValidName(const QString &name)
{
    // An executable's file name or an application id: no path, no spaces, no list separator.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._+@-]{0,254}$"));
    return pattern.match(name).hasMatch();
}

QStringList AutoAwake::parseApps(const QString &text, QStringList *rejected)
{
    QStringList apps;
    // Empty parts are skipped, and a repeated name keeps only its first place. For example " vlc,
    // ,vlc,my app" gives apps [vlc] and rejected ["my app"].
    for (const QString &part : text.split(u',', Qt::SkipEmptyParts)) {
        const QString name = part.trimmed();
        if (name.isEmpty() || apps.contains(name))
            continue;
        if (isValidName(name))
            apps << name;
        else if (rejected)
            *rejected << name;
    }
    return apps;
}

void AutoAwake::settingChanged(const QString &key)
{
    // Every key starting with "autoAwake" reloads, including the keep-display-on keys, which only
    // evaluate reads.
    if (key.startsWith(QLatin1String("autoAwake")))
        reload();
}

void AutoAwake::reload()
{
    QStringList rejected;
    const QStringList apps = parseApps(settings_.stringForKey(Prefs::autoAwakeApps).value_or(QString()), &rejected);
    for (const QString &name : rejected)
        log().warn(QStringLiteral("app:") + name,
                   QStringLiteral("Settings: \"%1\" in %2 is not an application name; skipped")
                       .arg(name, Prefs::autoAwakeApps));
    const bool media = settings_.boolForKey(Prefs::autoAwakeMedia);
    const bool onlyOnAC = settings_.boolForKey(Prefs::autoAwakeOnlyOnAC);
    appsKeepDisplayOn_ = settings_.boolForKey(Prefs::autoAwakeAppsKeepDisplayOn);
    mediaKeepDisplayOn_ = settings_.boolForKey(Prefs::autoAwakeMediaKeepDisplayOn);

    // This is computed before the fields are overwritten. The keep-display-on flags do not count,
    // because they are not exposed as properties.
    const bool changed = apps != apps_ || media != media_ || onlyOnAC != onlyOnAC_;
    if (apps != apps_)
        processes_.watch(apps);
    if (media != media_)
        mediaWatcher_.setWatching(media);
    apps_ = apps;
    media_ = media;
    onlyOnAC_ = onlyOnAC;
    if (changed)
        emit rulesChanged();
    evaluate();
}

void AutoAwake::evaluate()
{
    // With no application rules, the process list is never asked for.
    const QStringList running = apps_.isEmpty() ? QStringList() : processes_.running();
    const bool playing = media_ && mediaWatcher_.isPlaying();
    // A quiet condition wakes up again once it has ended.
    quietApps_.intersect(QSet<QString>(running.cbegin(), running.cend()));
    if (!playing)
        quietMedia_ = false;

    QString app;
    // The first running name that is not quiet wins, in the order running() returns.
    for (const QString &name : running) {
        if (!quietApps_.contains(name)) {
            app = name;
            break;
        }
    }
    const bool mediaHolds = playing && !quietMedia_;
    const auto reading = power_.read();
    // A missing power reading counts as external power, so onlyOnAC blocks nothing when the power
    // state is unknown.
    const bool onAC = !reading || !reading->onBattery;
    if ((app.isEmpty() && !mediaHolds) || (onlyOnAC_ && !onAC)) {
        sleep_.setAutomaticHold(std::nullopt);
        return;
    }
    SleepManager::AutomaticHold hold;
    // An application rule takes precedence over media in the rule name and description. The
    // display still stays on if media also holds and asks for it.
    if (!app.isEmpty()) {
        hold.rule = QStringLiteral("app:") + app;
        hold.description = tr("Awake while %1 runs").arg(processes_.displayName(app));
        hold.keepDisplayOn = appsKeepDisplayOn_ || (mediaHolds && mediaKeepDisplayOn_);
    } else {
        hold.rule = QStringLiteral("media");
        hold.description = tr("Awake while media plays");
        hold.keepDisplayOn = mediaKeepDisplayOn_;
    }
    sleep_.setAutomaticHold(hold);
}

void AutoAwake::holdStopped()
{
    // Everything running or playing at the stop becomes quiet. evaluate then clears the hold
    // unless some other condition still holds.
    const QStringList running = apps_.isEmpty() ? QStringList() : processes_.running();
    quietApps_ = QSet<QString>(running.cbegin(), running.cend());
    quietMedia_ = media_ && mediaWatcher_.isPlaying();
    evaluate();
}

namespace {
QStringList storedApps(SettingsStore &settings)
{
    return AutoAwake::parseApps(settings.stringForKey(Prefs::autoAwakeApps).value_or(QString()));
}
} // namespace

// The stored text is parsed again, so invalid names already stored are dropped when the list is
// written back.
void AutoAwake::addApp(SettingsStore &settings, const QString &name)
{
    const QString trimmed = name.trimmed();
    QStringList apps = storedApps(settings);
    if (!isValidName(trimmed) || apps.contains(trimmed))
        return;
    settings.setString(Prefs::autoAwakeApps, (apps << trimmed).join(u','));
}

void AutoAwake::removeApp(SettingsStore &settings, const QString &name)
{
    QStringList apps = storedApps(settings);
    // Matching is exact and untrimmed; the settings are written only when something was removed.
    if (apps.removeAll(name) > 0)
        settings.setString(Prefs::autoAwakeApps, apps.join(u','));
}

QString AutoAwake::displayName(const QString &name) const { return processes_.displayName(name); }

// Both setters only write the setting; the object's own state follows through settingChanged and
// reload.
void AutoAwake::setMedia(bool on) { settings_.setBool(Prefs::autoAwakeMedia, on); }

void AutoAwake::setOnlyOnAC(bool on) { settings_.setBool(Prefs::autoAwakeOnlyOnAC, on); }
