#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>

class Biometrics;
class Clock;
class ClockTimer;
class ScreenLock;
class SettingsStore;
class SleepManager;
class TouchIDUnlock;
class Wallpapers;

// What one display's lock view shows, and the little it does: the backdrop, the clock, the
// note, and on the key display the prompt (badge, name, password, hint) and the keep-awake
// status line. The QML view draws these properties and animates when the shake counters move.
//
// One model per cover window, made fresh each time the cover builds its windows, so the view
// state (a wrong password seen, the shakes, the fingerprint round) starts over with every lock.
class LockViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool showsPrompt READ showsPrompt CONSTANT)
    Q_PROPERTY(QString userName READ userName CONSTANT)
    Q_PROPERTY(BackdropState backdropState READ backdropState NOTIFY backdropChanged)
    // Changes whenever a new picture is ready, so the view reloads it.
    Q_PROPERTY(QUrl backdropSource READ backdropSource NOTIFY backdropChanged)
    Q_PROPERTY(QString dateText READ dateText NOTIFY nowChanged)
    Q_PROPERTY(QString timeText READ timeText NOTIFY nowChanged)
    // The note as the sticker shows it; empty means no sticker.
    Q_PROPERTY(QString noteText READ noteText NOTIFY noteTextChanged)
    Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged)
    Q_PROPERTY(bool wrong READ wrong NOTIFY wrongChanged)
    Q_PROPERTY(QString hint READ hint NOTIFY hintChanged)
    Q_PROPERTY(int shakes READ shakes NOTIFY shakesChanged)
    Q_PROPERTY(int badgeShakes READ badgeShakes NOTIFY badgeShakesChanged)
    Q_PROPERTY(bool missFlash READ missFlash NOTIFY missFlashChanged)
    // The badge: a fingerprint (listening or matched) or a padlock, and its accessible name.
    Q_PROPERTY(bool showsFingerprint READ showsFingerprint NOTIFY badgeChanged)
    Q_PROPERTY(bool succeeded READ succeeded NOTIFY badgeChanged)
    Q_PROPERTY(QString badgeLabel READ badgeLabel NOTIFY badgeChanged)
    Q_PROPERTY(QString footerText READ footerText NOTIFY footerChanged)
    Q_PROPERTY(bool sessionActive READ sessionActive NOTIFY footerChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)

public:
    enum class BackdropState { Loading, Ready, Unavailable };
    Q_ENUM(BackdropState)

    static constexpr double missFlashHold = 0.6;

    struct Inputs
    {
        ScreenLock &lock;
        SleepManager &sleep;
        SettingsStore &settings;
        Clock &clock;
        Wallpapers *wallpapers = nullptr; // none: the gradient
        Biometrics *biometrics = nullptr; // none: no fingerprint unlock
        QString screen = {};              // the display's name, to look its picture up
        QString userName = {};
        bool showsPrompt = false;
        bool listensForTouchID = true;
    };

    // The views' image source of the blurred pictures: this, the display's percent-encoded
    // name, "/" and a counter that makes each new picture a new URL.
    static inline const QString imageBase = QStringLiteral("image://wallpaper/");

    explicit LockViewModel(const Inputs &inputs, QObject *parent = nullptr);
    ~LockViewModel() override;

    bool showsPrompt() const { return showsPrompt_; }
    QString userName() const { return userName_; }
    BackdropState backdropState() const { return backdropState_; }
    QUrl backdropSource() const { return backdropSource_; }
    QString dateText() const;
    QString timeText() const;
    QString noteText() const { return noteText_; }
    bool checking() const;
    bool wrong() const { return wrong_; }
    QString hint() const { return hint_; }
    int shakes() const { return shakes_; }
    int badgeShakes() const { return badgeShakes_; }
    bool missFlash() const { return missFlash_; }
    bool showsFingerprint() const;
    bool succeeded() const;
    QString badgeLabel() const;
    QString footerText() const { return footerText_; }
    bool sessionActive() const { return sessionActive_; }
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool value);

    TouchIDUnlock *touchID() const { return touchID_.get(); }

    // The prompt came on screen: the field takes the focus, and the fingerprint round starts.
    void appear();
    // The prompt left the screen: the fingerprint round ends and the sensor is handed back.
    void disappear();

    // The password field takes at most this many characters: 4096 bytes of UTF-8 at most, the
    // most the password check accepts, and a key flood cannot grow the field without end.
    static constexpr int maxPasswordLength = 1024;
    Q_PROPERTY(int maxPasswordLength READ maxPasswordLengthValue CONSTANT)
    static int maxPasswordLengthValue() { return maxPasswordLength; }

    // Sends the typed password to the lock. False, and nothing happens, when the field is empty
    // or longer than the field allows, or a check (or the delay after a wrong password) is
    // running; the view clears the field when this returns true.
    Q_INVOKABLE bool submit(const QString &password);

    // The date as the lock's clock shows it: weekday, day and month in the locale's order.
    static QString dateLine(const QDateTime &when, const QLocale &locale);
    // The time of day: the locale's short time, without seconds.
    static QString timeLine(const QDateTime &when, const QLocale &locale);

signals:
    void backdropChanged();
    void nowChanged();
    void noteTextChanged();
    void checkingChanged();
    void wrongChanged();
    void hintChanged();
    void shakesChanged();
    void badgeShakesChanged();
    void missFlashChanged();
    void badgeChanged();
    void footerChanged();
    void reduceMotionChanged();
    // The password field should take the keyboard focus.
    void focusRequested();

private:
    void refreshBackdrop();
    void refreshNote();
    void refreshHint();
    void refreshFooter();
    void tick();
    void armMinuteTimer();
    void failedAttemptsChanged();
    void missesChanged();

    QPointer<ScreenLock> lock_;
    SleepManager &sleep_;
    SettingsStore &settings_;
    Clock &clock_;
    QPointer<Wallpapers> wallpapers_;
    Biometrics *biometrics_;
    const QString screen_;
    const QString userName_;
    const bool showsPrompt_;
    const bool listensForTouchID_;

    QDateTime now_;
    BackdropState backdropState_ = BackdropState::Unavailable;
    QUrl backdropSource_;
    QUrl shownPicture_;
    quint64 pictureCounter_ = 0;
    QString noteText_;
    bool wrong_ = false;
    QString hint_;
    int shakes_ = 0;
    int badgeShakes_ = 0;
    bool missFlash_ = false;
    QString footerText_;
    bool sessionActive_ = false;
    bool reduceMotion_ = false;
    qint64 lastMisses_ = 0;

    std::unique_ptr<TouchIDUnlock> touchID_;
    std::unique_ptr<ClockTimer> minuteTimer_;
    std::unique_ptr<ClockTimer> missFlashTimer_;
};
