#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QVariantMap>

#include <functional>

class AwakeHolders;
class SettingsStore;
class SleepManager;

// The running program's scripting interface on the session bus: service
// "com.tarnwick.Quillmoth", object "/com/tarnwick/Quillmoth", interface
// "com.tarnwick.Quillmoth". Every request goes through the same session operations as the
// panel and the menu. Only callers running as this user are served.
class DBusControlService : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.tarnwick.Quillmoth")
    Q_PROPERTY(bool Active READ active)
    Q_PROPERTY(QString StartDate READ startDate)
    Q_PROPERTY(QString EndDate READ endDate)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QString LidStatus READ lidStatus)
    // A session or an automatic rule keeps the machine awake; the rule that holds ("app:NAME",
    // "media"), empty when none.
    Q_PROPERTY(bool Awake READ awake)
    Q_PROPERTY(QString AutomaticRule READ automaticRule)
    // The programs that keep the computer awake as last read: {who, why, what: [sleep, idle,
    // lid], ours}. RefreshKeptAwakeBy reads them again.
    Q_PROPERTY(QList<QVariantMap> KeptAwakeBy READ keptAwakeBy)

public:
    static inline const QString serviceName = QStringLiteral("com.tarnwick.Quillmoth");
    static inline const QString objectPath = QStringLiteral("/com/tarnwick/Quillmoth");
    static inline const QString interfaceName = QStringLiteral("com.tarnwick.Quillmoth");

    // Locks the screen; `done` gets an empty text once locked, or why the lock was refused.
    using LockRequest = std::function<void(QObject *context, std::function<void(QString refusal)> done)>;

    DBusControlService(SleepManager &sleep, SettingsStore &settings, LockRequest lock, QDBusConnection bus,
                       QObject *parent = nullptr);
    ~DBusControlService() override;

    // Exports the object and claims the name. False (logged) when either fails.
    bool publish();
    // From a second copy of the program: asks the running one to bring its panel to the front.
    // Waits up to a second for the answer (the asking copy has nothing else to do); false when
    // no running copy answered.
    static bool askToShowPanel(QDBusConnection bus);

    bool active() const;
    QString startDate() const;
    QString endDate() const;
    QString status() const;
    QString lidStatus() const;
    bool awake() const;
    QString automaticRule() const;
    QList<QVariantMap> keptAwakeBy() const;
    // The list behind KeptAwakeBy (none: always empty).
    void setHolders(AwakeHolders *holders);

public slots:
    // Starts (or restarts) a session for the stored default length.
    void Start();
    // Starts (or restarts) a session of `seconds`.
    void StartFor(double seconds);
    // Starts (or restarts) a session with no time limit.
    void StartUnlimited();
    void Stop();
    // Stops the running session, or starts one for the stored default length.
    void Toggle();
    void Extend(double seconds);
    // Answers once the screen is locked (every display covered, keyboard and pointer held), or
    // with the error LockRefused and the reason.
    void Lock();
    // Brings the panel to the front (a second launch asks for it).
    void ShowPanel();
    // Reads the programs that keep the computer awake again and answers with the fresh list.
    QList<QVariantMap> RefreshKeptAwakeBy();

signals:
    void showPanelRequested();

private:
    bool callerAllowed();
    bool validSeconds(double seconds);
    QVariantMap snapshot() const;
    void announceChanges();

    SleepManager &sleep_;
    SettingsStore &settings_;
    LockRequest lock_;
    QDBusConnection bus_;
    QVariantMap announced_;
    bool announcePending_ = false;
    bool published_ = false;
    AwakeHolders *holders_ = nullptr;
};
