#pragma once

#include <QObject>
#include <QSet>
#include <QStringList>

class MediaWatching;
class PowerSourceReader;
class ProcessWatching;
class SettingsStore;
class SleepManager;

// Keeps the machine awake by itself while the user's rules say so: while one of the chosen
// applications runs, while media plays, optionally only on external power. The rules live in the
// settings (one key per kind); their hold goes to the session as its automatic hold, beside any
// session the user starts.
//
// A safety stop (low battery, unplugged, hot) ends the hold; a rule that held then stays quiet
// until its condition ends and begins again, so it never fights a guard.
//
// Nothing is watched for a rule that is not set: with no rules, no timer and no watcher runs.
class AutoAwake : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList apps READ apps NOTIFY rulesChanged)
    Q_PROPERTY(bool media READ media WRITE setMedia NOTIFY rulesChanged)
    Q_PROPERTY(bool onlyOnAC READ onlyOnAC WRITE setOnlyOnAC NOTIFY rulesChanged)

public:
    AutoAwake(SleepManager &sleep, SettingsStore &settings, ProcessWatching &processes, MediaWatching &media,
              PowerSourceReader &power, QObject *parent = nullptr);
    ~AutoAwake() override;

    // The application rules: executable names or ".desktop" ids, as stored.
    QStringList apps() const { return apps_; }
    bool media() const { return media_; }
    bool onlyOnAC() const { return onlyOnAC_; }

    // Adds or removes an application rule in the settings (a name that cannot be one is ignored).
    static void addApp(SettingsStore &settings, const QString &name);
    static void removeApp(SettingsStore &settings, const QString &name);
    QString displayName(const QString &name) const;
    void setMedia(bool on);
    void setOnlyOnAC(bool on);

    // The application rules of a stored "autoAwakeApps" text: names separated by commas. Names
    // that cannot be an executable or an application id are left out and listed in `rejected`.
    static QStringList parseApps(const QString &text, QStringList *rejected = nullptr);
    static bool isValidName(const QString &name);

signals:
    void rulesChanged();

private:
    void settingChanged(const QString &key);
    void reload();
    void evaluate();
    void holdStopped();

    SleepManager &sleep_;
    SettingsStore &settings_;
    ProcessWatching &processes_;
    MediaWatching &mediaWatcher_;
    PowerSourceReader &power_;
    QStringList apps_;
    bool media_ = false;
    bool onlyOnAC_ = false;
    bool appsKeepDisplayOn_ = false;
    bool mediaKeepDisplayOn_ = true;
    // Conditions a safety stop ended, not held again until they end.
    QSet<QString> quietApps_;
    bool quietMedia_ = false;
};
