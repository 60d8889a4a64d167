#pragma once

#include "Engine/SleepManager.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <memory>
#include <optional>

class Clock;
class ClockTimer;
class LoginItem;
class ScreenLock;
class SettingsStore;

// The control panel's logic, read by the panel's view: the shown duration choice (with the
// slider's drag preview), the texts derived from the session, the settings and the login
// item, the session card's clock and ring, and the short "+15 min" pill after an extension.
// The view keeps no state of its own beyond what it draws.
class ControlPanel : public QObject
{
    Q_OBJECT
    // Duration choice: −1 minutes = no time limit.
    Q_PROPERTY(int shownMinutes READ shownMinutes NOTIFY choiceChanged)
    Q_PROPERTY(double sliderValue READ sliderValue NOTIFY choiceChanged)
    Q_PROPERTY(QString durationText READ durationText NOTIFY choiceChanged)
    Q_PROPERTY(QString durationAccessibleValue READ durationAccessibleValue NOTIFY choiceChanged)
    Q_PROPERTY(QString primaryTitle READ primaryTitle NOTIFY choiceChanged)
    Q_PROPERTY(QString primaryAccessibleLabel READ primaryAccessibleLabel NOTIFY choiceChanged)
    Q_PROPERTY(QString primaryHint READ primaryHint NOTIFY choiceChanged)
    Q_PROPERTY(QString lockToolTip READ lockToolTip NOTIFY rowsChanged)
    // Whether the Lock button works, and if not, why (a line the panel shows instead).
    Q_PROPERTY(bool canLock READ canLock NOTIFY rowsChanged)
    Q_PROPERTY(QString lockUnavailableReason READ lockUnavailableReason NOTIFY rowsChanged)
    // Rows of the options card.
    Q_PROPERTY(QString lidHint READ lidHint NOTIFY rowsChanged)
    Q_PROPERTY(QString lidText READ lidText NOTIFY rowsChanged)
    Q_PROPERTY(QString lidLinkText READ lidLinkText NOTIFY rowsChanged)
    Q_PROPERTY(QString lidLinkLabel READ lidLinkLabel NOTIFY rowsChanged)
    Q_PROPERTY(bool lidLinkEnabled READ lidLinkEnabled NOTIFY rowsChanged)
    Q_PROPERTY(QString displayHint READ displayHint NOTIFY rowsChanged)
    Q_PROPERTY(QString loginHint READ loginHint NOTIFY rowsChanged)
    Q_PROPERTY(QString loginText READ loginText NOTIFY rowsChanged)
    Q_PROPERTY(bool installingRule READ installingRule NOTIFY rowsChanged)
    // Session card, recomputed every second while shown.
    Q_PROPERTY(QString caption READ caption NOTIFY tick)
    Q_PROPERTY(QString clockText READ clockText NOTIFY tick)
    Q_PROPERTY(QString clockAccessibleValue READ clockAccessibleValue NOTIFY tick)
    // −1 = no end: the dotted ring.
    Q_PROPERTY(double progress READ progress NOTIFY tick)
    Q_PROPERTY(QString sinceText READ sinceText NOTIFY tick)
    Q_PROPERTY(QString statusText READ statusText NOTIFY tick)
    Q_PROPERTY(QString extensionFlash READ extensionFlash NOTIFY extensionFlashChanged)
    // The tables the view draws: the preset chips (minutes), the slider's last position (the
    // no-limit end, after one position per stop), and the extend buttons ({label, seconds}).
    Q_PROPERTY(QVariantList presets READ presets CONSTANT)
    Q_PROPERTY(int sliderEnd READ sliderEnd CONSTANT)
    Q_PROPERTY(QVariantList extensions READ extensions CONSTANT)
    // The key that quits, the one the menus show, in the portable form a QML Shortcut reads.
    Q_PROPERTY(QString quitKey READ quitKey CONSTANT)

public:
    static constexpr double flashSeconds = 1.5;

    ControlPanel(SleepManager &sleep, LoginItem &loginItem, SettingsStore &store, Clock &clock,
                 QObject *parent = nullptr);
    ~ControlPanel() override;

    // The screen lock whose route the Lock button follows; without one, Lock counts as
    // available with our own lock view.
    void setScreenLock(const ScreenLock *lock);

    // One row's detail line: a hint for assistive technology (empty = none), the text, and
    // an inline link (empty text = no link).
    struct DetailRow
    {
        QString hint, text, linkText, linkLabel;
        bool linkEnabled = true;
        bool operator==(const DetailRow &) const = default;
    };
    static DetailRow lidRow(bool lidClosed, SleepManager::LidStatus status, bool passwordlessReady,
                            bool installingRule);
    static DetailRow loginRow(bool hasError, bool isEnabled);

    // "1 hour, 30 minutes": durations spelled out for assistive technology.
    Q_INVOKABLE static QString spelledOut(double seconds);
    Q_INVOKABLE static QString chipLabel(int minutes);

    // Operations of the panel's controls.
    Q_INVOKABLE void choose(int minutes); // −1 = no time limit
    Q_INVOKABLE void beginDrag();
    // A slider move: previews during a drag, stores at once otherwise (keyboard, accessibility).
    Q_INVOKABLE void moveSlider(double position);
    Q_INVOKABLE void endDrag();
    Q_INVOKABLE void toggleKeepAwake();
    // Starts a session ending at the next local time "HH:MM" (today, or tomorrow once it has
    // passed), as `quillmoth start --until` does. Returns why the text is not a time, or an empty
    // text once the session has started.
    Q_INVOKABLE QString startUntil(const QString &time);
    Q_INVOKABLE void extend(double seconds, const QString &label);
    Q_INVOKABLE void installRule();
    Q_INVOKABLE void activateLidLink();
    // The panel was shown or hidden: refreshes the login item, runs the card's clock.
    Q_INVOKABLE void setShown(bool shown);

    int shownMinutes() const;
    double sliderValue() const;
    bool dragging() const { return draftPosition_.has_value(); }
    QString durationText() const;
    QString durationAccessibleValue() const;
    QString primaryTitle() const;
    QString primaryAccessibleLabel() const;
    QString primaryHint() const;
    QString lockToolTip() const;
    bool canLock() const;
    QString lockUnavailableReason() const;
    // Whether the lock shortcut works on this desktop now; the tool tip names it only then.
    void setLockShortcutWorks(bool works);
    QString lidHint() const { return lid().hint; }
    QString lidText() const { return lid().text; }
    QString lidLinkText() const { return lid().linkText; }
    QString lidLinkLabel() const { return lid().linkLabel; }
    bool lidLinkEnabled() const { return lid().linkEnabled; }
    QString displayHint() const;
    QString loginHint() const { return login().hint; }
    QString loginText() const { return login().text; }
    bool installingRule() const { return installingRule_; }

    double progressAt(const QDateTime &d) const;
    double clockSecondsAt(const QDateTime &d) const;
    QString caption() const;
    QString clockText() const;
    QString clockAccessibleValue() const;
    double progress() const;
    QString sinceText() const;
    QString statusText() const;
    QString extensionFlash() const { return extensionFlash_; }
    static QVariantList presets();
    static int sliderEnd();
    static QVariantList extensions();
    static QString quitKey();

signals:
    void choiceChanged();
    void rowsChanged();
    void tick();
    void extensionFlashChanged();

private:
    DetailRow lid() const;
    DetailRow login() const;
    std::optional<int> storedChoice() const;
    std::optional<int> shownChoice() const;
    void sessionChanged();
    void restartTicks();
    void setInstallingRule(bool on);
    // Emits a group's signal only when one of its values really changed.
    void recheck();
    QVariantList choiceSnapshot() const;
    QVariantList rowsSnapshot() const;

    SleepManager &sleep_;
    LoginItem &loginItem_;
    SettingsStore &store_;
    Clock &clock_;
    std::optional<double> draftPosition_;
    QString extensionFlash_;
    std::unique_ptr<ClockTimer> flashTimer_;
    std::unique_ptr<ClockTimer> tickTimer_;
    bool installingRule_ = false;
    bool lockShortcutWorks_ = true;
    bool shown_ = false;
    QPointer<const ScreenLock> screenLock_;
    QMetaObject::Connection lockWatch_;
    QVariantList choiceShown_;
    QVariantList rowsShown_;
};
