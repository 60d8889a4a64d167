/*
 * Holds what one display's lock view shows: the clock, the date, the backdrop, the note and, when
 * it shows a prompt, the hint, the footer and the password and fingerprint state. A minute timer
 * keeps now_ current and refreshes the footer. Wallpaper, settings, lock and session signals feed
 * the refresh methods, each of which emits only when its value changed. appear() starts
 * fingerprint matching and disappear() stops it; submit() hands a password to the ScreenLock.
 * Shakes and the miss flash are counters and flags for the view's animations.
 */
#include "Lock/LockViewModel.h"

#include "Engine/Clock.h"
#include "Engine/Format.h"
#include "Engine/Observable.h"
#include "Engine/Prefs.h"
#include "Engine/SettingsStore.h"
#include "Engine/SleepManager.h"
#include "Lock/LockNote.h"
#include "Lock/ScreenLock.h"
#include "Lock/TouchIDUnlock.h"
#include "Lock/Wallpapers.h"

#include <QLocale>
#include <QRegularExpression>

LockViewModel::LockViewModel(const Inputs &inputs, QObject *parent)
    : QObject(parent), lock_(&inputs.lock), sleep_(inputs.sleep), settings_(inputs.settings), clock_(inputs.clock),
      wallpapers_(inputs.wallpapers), biometrics_(inputs.biometrics), screen_(inputs.screen),
      userName_(inputs.userName), showsPrompt_(inputs.showsPrompt), listensForTouchID_(inputs.listensForTouchID)
{
    now_ = clock_.now();
    armMinuteTimer();
    refreshBackdrop();
    refreshNote();
    if (wallpapers_)
        connect(wallpapers_, &Wallpapers::entriesChanged, this, &LockViewModel::refreshBackdrop);
    connect(&settings_, &SettingsStore::changed, this, [this](const QString &key) {
        if (key == Prefs::lockScreenNote)
            refreshNote();
    });
    // A view without a prompt has only the clock, the date, the backdrop and the note; nothing
    // below is wired for it.
    if (!showsPrompt_)
        return;

    ScreenLock *lock = lock_;
    connect(lock, &ScreenLock::isCheckingChanged, this, [this] {
        emit checkingChanged();
        refreshHint();
        // Focus returns to the field after every check and after every delay.
        if (!checking())
            emit focusRequested();
    });
    connect(lock, &ScreenLock::failedAttemptsChanged, this, &LockViewModel::failedAttemptsChanged);
    connect(&sleep_, &SleepManager::sessionChanged, this, &LockViewModel::refreshFooter);
    // A view made during the delay after a wrong password (the program was restarted while
    // locked, or the displays changed) says why typing is not taken yet.
    wrong_ = lock->failedAttempts() > 0 && lock->isChecking();
    // Runs once here because the signals above fire only on later changes.
    refreshHint();
    refreshFooter();
}

LockViewModel::~LockViewModel() { disappear(); }

QString LockViewModel::dateText() const { return dateLine(now_, QLocale()); }

QString LockViewModel::timeText() const { return timeLine(now_, QLocale()); }

QString LockViewModel::timeLine(const QDateTime &when, const QLocale &locale)
{
    // A clock that moves once a minute shows no seconds.
    return Format::shortTime(when.toLocalTime().time(), locale);
}

bool LockViewModel::checking() const { return lock_ && lock_->isChecking(); }

// After a match the fingerprint stays shown even if the reader is no longer available.
bool LockViewModel::showsFingerprint() const { return touchID_ && (touchID_->succeeded() || touchID_->available()); }

bool LockViewModel::succeeded() const { return touchID_ && touchID_->succeeded(); }

QString LockViewModel::badgeLabel() const
{
    if (succeeded())
        return tr("Unlocked");
    if (touchID_ && touchID_->available())
        return tr("Fingerprint");
    return tr("Locked");
}

void LockViewModel::setReduceMotion(bool value)
{
    assignIfChanged(this, reduceMotion_, value, &LockViewModel::reduceMotionChanged);
}

void LockViewModel::appear()
{
    if (!showsPrompt_)
        return;
    emit focusRequested();
    // A model makes its TouchIDUnlock at most once, and only when it shows a prompt, listens for
    // fingerprints and has a biometrics source.
    if (!listensForTouchID_ || !biometrics_ || touchID_)
        return;
    touchID_ = std::make_unique<TouchIDUnlock>(*biometrics_, clock_);
    // Captures the lock pointer, not this, and checks it before unlocking.
    connect(touchID_.get(), &TouchIDUnlock::matched, this, [lock = lock_] {
        if (lock)
            lock->unlockWithTouchID();
    });
    connect(touchID_.get(), &TouchIDUnlock::availableChanged, this, [this] {
        emit badgeChanged();
        refreshHint();
    });
    connect(touchID_.get(), &TouchIDUnlock::succeededChanged, this, &LockViewModel::badgeChanged);
    connect(touchID_.get(), &TouchIDUnlock::noteChanged, this, &LockViewModel::refreshHint);
    connect(touchID_.get(), &TouchIDUnlock::missesChanged, this, &LockViewModel::missesChanged);
    touchID_->start();
}

void LockViewModel::disappear()
{
    if (!touchID_)
        return;
    touchID_->stop();
    // The model stays (its misses and note no longer change), so the badge keeps its look
    // for the moment the view is still on screen.
}

bool LockViewModel::submit(const QString &password)
{
    // Returns false for an empty or overlong password, no lock, or a check already running; true
    // means the attempt was handed over.
    if (password.isEmpty() || password.size() > maxPasswordLength || !lock_ || lock_->isChecking())
        return false;
    lock_->attempt(password);
    return true;
}

QString LockViewModel::dateLine(const QDateTime &when, const QLocale &locale)
{
    // The locale's long date without the year, so the fields keep the locale's order.
    QString format = locale.dateFormat(QLocale::LongFormat);
    // Removes the year with the punctuation around it: "dddd, MMMM d, yyyy" loses ", yyyy" and
    // becomes "dddd, MMMM d".
    static const QRegularExpression year(QStringLiteral("[\\s,./-]*\\by+\\b[\\s.年]*|\\by+\\b[\\s,./-]*"));
    format.remove(year);
    format = format.trimmed();
    // Drops separators the removal left at the end.
    while (!format.isEmpty() && QStringLiteral(",.-/").contains(format.back()))
        format.chop(1);
    // A format without both a weekday name and a month name, such as a numeric one, falls back to
    // a fixed pattern.
    if (!format.contains(QLatin1String("dddd")) || !format.contains(QLatin1String("MMMM")))
        format = QStringLiteral("dddd d MMMM");
    return locale.toString(when.toLocalTime().date(), format);
}

void LockViewModel::refreshBackdrop()
{
    BackdropState state = BackdropState::Unavailable;
    if (wallpapers_) {
        switch (wallpapers_->stateFor(screen_)) {
        case Wallpapers::State::Loading:
            state = BackdropState::Loading;
            break;
        case Wallpapers::State::Ready:
            // A ready entry with no image counts as unavailable.
            state = wallpapers_->imageFor(screen_).isNull() ? BackdropState::Unavailable : BackdropState::Ready;
            break;
        case Wallpapers::State::Unavailable:
            break;
        }
    }
    QUrl source;
    if (state == BackdropState::Ready) {
        // A new URL whenever the picture may have changed, so the view asks for it again.
        const QUrl picture = wallpapers_->pictureFor(screen_);
        // The counter grows on entering Ready or on a new picture, so the URL changes: screen
        // "DP-1" at counter 3 gives imageBase followed by "DP-1/3".
        if (backdropState_ != BackdropState::Ready || shownPicture_ != picture)
            ++pictureCounter_;
        shownPicture_ = picture;
        source = QUrl(imageBase + QString::fromLatin1(QUrl::toPercentEncoding(screen_)) + u'/'
                      + QString::number(pictureCounter_));
    }
    // Emits only when the state or the URL changed.
    if (state == backdropState_ && source == backdropSource_)
        return;
    backdropState_ = state;
    backdropSource_ = source;
    emit backdropChanged();
}

void LockViewModel::refreshNote()
{
    const QString stored = settings_.stringForKey(Prefs::lockScreenNote).value_or(QString());
    // Passing the stored note through toStore shows it trimmed and cut to the limit, whatever was
    // stored.
    assignIfChanged(this, noteText_, LockNote::toStore(stored), &LockViewModel::noteTextChanged);
}

void LockViewModel::refreshHint()
{
    QString hint;
    // The checks run in order: a wrong password wins, and after more than 2 failures a running
    // check means a delay, so the user is told to wait.
    if (wrong_ && checking() && lock_->failedAttempts() > 2)
        hint = tr("Wrong password. Wait a moment");
    else if (wrong_)
        hint = tr("Wrong password");
    else if (touchID_ && !touchID_->note().isEmpty())
        hint = touchID_->note();
    else if (touchID_ && touchID_->available() && touchID_->misses() > 0)
        hint = tr("Fingerprint not recognised. Try again");
    else if (touchID_ && touchID_->available())
        hint = tr("Scan your finger or enter your password");
    else
        hint = tr("Enter your password to unlock");
    assignIfChanged(this, hint_, hint, &LockViewModel::hintChanged);
}

void LockViewModel::refreshFooter()
{
    if (!showsPrompt_)
        return;
    // Both assignments signal the same footerChanged, so one refresh can emit it twice.
    assignIfChanged(this, footerText_, sleep_.statusDescription(now_), &LockViewModel::footerChanged);
    assignIfChanged(this, sessionActive_, sleep_.isActive(), &LockViewModel::footerChanged);
}

void LockViewModel::tick()
{
    now_ = clock_.now();
    emit nowChanged();
    refreshFooter();
    armMinuteTimer();
}

void LockViewModel::armMinuteTimer()
{
    // The next minute boundary of the wall clock; an early firing just re-arms.
    const QDateTime now = clock_.now();
    // At 10:41:37.500 adding 23 s gives 10:42:00.500, and setTime then drops the milliseconds to
    // give 10:42:00.000.
    QDateTime next = now.addSecs(60 - now.time().second());
    next.setTime(QTime(next.time().hour(), next.time().minute()));
    minuteTimer_ = clock_.atDate(next, this, [this] { tick(); });
}

void LockViewModel::failedAttemptsChanged()
{
    // A reset to zero failures leaves wrong_ and the hint as they are.
    if (!lock_ || lock_->failedAttempts() < 1)
        return;
    assignIfChanged(this, wrong_, true, &LockViewModel::wrongChanged);
    refreshHint();
    // With reduced motion the wrong state and the hint still change, but no shake is counted.
    if (!reduceMotion_) {
        ++shakes_;
        emit shakesChanged();
    }
}

void LockViewModel::missesChanged()
{
    refreshHint();
    const qint64 misses = touchID_ ? touchID_->misses() : 0;
    // Only a new miss count flashes; a repeated signal just refreshes the hint, and a drop to zero
    // only records the count.
    if (misses == lastMisses_)
        return;
    lastMisses_ = misses;
    if (misses < 1)
        return;
    assignIfChanged(this, missFlash_, true, &LockViewModel::missFlashChanged);
    // The flash clears after missFlashHold; a new miss sets a new timer.
    missFlashTimer_ = clock_.singleShot(
        missFlashHold, this, [this] { assignIfChanged(this, missFlash_, false, &LockViewModel::missFlashChanged); });
    if (!reduceMotion_) {
        ++badgeShakes_;
        emit badgeShakesChanged();
    }
}
