/*
 * Turns the sleep manager's session, end-date and lid signals into desktop notifications, one at a
 * time. Each event either posts a notice kind or closes the shown one. post records the kind as
 * pending, and flush sends it only when not held and no show request is outstanding, rebuilding
 * its text through content so that a notice that no longer applies is dropped. The show callback
 * records the shown id and kind, carries out a close asked for meanwhile and flushes again, so a
 * later notice goes out with the shown id and takes its place. The ending-soon warning is a
 * wall-clock timer, re-armed on every session or end-date change and fired at most once per value
 * of the session counter.
 */
#include "SessionNotices.h"

#include "Engine/Clock.h"
#include "Engine/Prefs.h"
#include "Engine/SettingsStore.h"
#include "Engine/SleepManager.h"

#include <cmath>
#include <utility>

namespace {
// Action keys sent with the notices and matched in actionInvoked; a key counts only together with
// the kind of notice that offered it.
const QString extendKey = QStringLiteral("extend");
const QString stopKey = QStringLiteral("stop");
const QString retryKey = QStringLiteral("retry");
const QString skipPasswordKey = QStringLiteral("skip-password");
} // namespace

SessionNotices::SessionNotices(SleepManager &sleep, SettingsStore &settings, DesktopNotifications &notifications,
                               Clock &clock, QObject *parent)
    : QObject(parent), sleep_(sleep), settings_(settings), notifications_(notifications), clock_(clock)
{
    connect(&sleep_, &SleepManager::sessionChanged, this, &SessionNotices::sessionChanged);
    connect(&sleep_, &SleepManager::endDateChanged, this, &SessionNotices::endDateChanged);
    connect(&sleep_, &SleepManager::lidStatusChanged, this, &SessionNotices::lidStatusChanged);
    connect(&notifications_, &DesktopNotifications::actionInvoked, this, &SessionNotices::actionInvoked);
    // Forget the notification only when it is the one tracked; 0 stands for nothing shown, so it
    // never matches.
    connect(&notifications_, &DesktopNotifications::closed, this, [this](quint32 id) {
        if (id != 0 && id == shownId_) {
            shownId_ = 0;
            shownKind_ = Kind::none;
        }
    });
    // Switching notifications off drops the waiting notice and closes the shown one; switching
    // them on shows nothing after the fact.
    connect(&settings_, &SettingsStore::changed, this, [this](const QString &key) {
        if (key != Prefs::notificationsEnabled || enabled())
            return;
        pending_ = Kind::none;
        closeShown();
    });
    // Arms the warning for a session that is already running when this object is built.
    armWarning();
}

SessionNotices::~SessionNotices() = default;

// Read on every call, so a change of the setting applies to the next post and flush.
bool SessionNotices::enabled() const { return settings_.boolForKey(Prefs::notificationsEnabled); }

// Releasing the hold sends the notice that waited, if it still applies; holding only makes flush
// return early.
void SessionNotices::setHeld(bool held)
{
    held_ = held;
    flush();
}

std::optional<DesktopNotifications::Notice> SessionNotices::content(Kind kind) const
{
    using Notice = DesktopNotifications::Notice;
    const QDateTime now = clock_.now();
    switch (kind) {
    case Kind::none:
        break;
    case Kind::endingSoon: {
        if (!sleep_.isActive() || !sleep_.endDate().isValid())
            return std::nullopt;
        const double left = clock_.secondsUntil(sleep_.endDate());
        // Nothing once the end has passed or while more than warnBefore + 1 seconds (301) remain;
        // the extra second absorbs a timer that fires a little early.
        if (left <= 0 || left > warnBefore + 1)
            return std::nullopt;
        // The 0.01 margin keeps a timer that fires slightly early at the round figure: 300.4 s
        // left gives ceil(5.0067 - 0.01) = 5; 30 s left gives max(1, 1) = 1.
        const int minutes = std::max(1, int(std::ceil(left / 60.0 - 0.01)));
        return Notice{minutes == 1 ? tr("Keeping awake ends in 1 minute")
                                   : tr("Keeping awake ends in %n minutes", nullptr, minutes),
                      sleep_.statusDescription(now),
                      {{extendKey, tr("+15 min")}, {stopKey, tr("Stop Now")}}};
    }
    case Kind::ended: {
        const auto reason = sleep_.lastEndReason();
        // Only a stopped session whose last end was not the user's own choice gets an "ended"
        // notice.
        if (sleep_.isActive() || !reason || reason->kind == SleepManager::EndReason::Kind::user)
            return std::nullopt;
        // The status line's words: "Time's up…", "Stopped at 15% battery".
        return Notice{sleep_.statusDescription(now), tr("Quillmoth stopped keeping the computer awake."), {}};
    }
    case Kind::lidFailed:
        if (!sleep_.isActive() || sleep_.lidStatus() != SleepManager::LidStatus::failed)
            return std::nullopt;
        return Notice{tr("Lid-closed mode is off"),
                      tr("Quillmoth couldn't change the lid setting, so closing the lid puts the computer to sleep."),
                      {{retryKey, tr("Retry")}}};
    case Kind::lidNeedsPassword: {
        if (!sleep_.isActive() || sleep_.lidStatus() != SleepManager::LidStatus::cancelled)
            return std::nullopt;
        Notice notice{tr("Lid-closed mode needs your password"),
                      tr("The approval was cancelled, so closing the lid puts the computer to sleep."),
                      {{retryKey, tr("Retry")}}};
        // The skip option is offered only while the passwordless path is not yet set up.
        if (!sleep_.passwordlessReady())
            notice.actions.append({skipPasswordKey, tr("Skip Password Prompts…")});
        return notice;
    }
    }
    return std::nullopt;
}

// Each start bumps the session counter before arming, so a new session is warned once even if the
// one before it was.
void SessionNotices::sessionChanged()
{
    if (sleep_.isActive()) {
        ++session_;
        armWarning();
        return;
    }
    armWarning();
    // Whatever waited about the session that just ended is moot now.
    pending_ = Kind::none;
    // A non-user end replaces whatever is shown; a user stop closes the shown notice but leaves an
    // earlier "ended" notice in place.
    if (const auto reason = sleep_.lastEndReason(); reason && reason->kind != SleepManager::EndReason::Kind::user)
        post(Kind::ended);
    else if (shownKind_ != Kind::ended)
        closeShown();
}

// Extending the session far enough makes content return nothing for endingSoon, and the stale
// warning is closed.
void SessionNotices::endDateChanged()
{
    armWarning();
    // An extended session makes a shown "ends in 5 minutes" wrong.
    if (shownKind_ == Kind::endingSoon && !content(Kind::endingSoon))
        closeShown();
}

void SessionNotices::lidStatusChanged()
{
    switch (sleep_.lidStatus()) {
    case SleepManager::LidStatus::failed:
        post(Kind::lidFailed);
        break;
    case SleepManager::LidStatus::cancelled:
        post(Kind::lidNeedsPassword);
        break;
    case SleepManager::LidStatus::on:
    case SleepManager::LidStatus::off:
        if (shownKind_ == Kind::lidFailed || shownKind_ == Kind::lidNeedsPassword)
            closeShown();
        break;
    // An approval still underway leaves the shown notice as it is.
    case SleepManager::LidStatus::pending:
        break;
    }
}

// Resetting first keeps at most one timer alive. Example: a 60-minute session ending at 12:00 is
// warned at 11:55; unlimited sessions, sessions under 10 minutes and sessions already warned get
// no timer.
void SessionNotices::armWarning()
{
    warningTimer_.reset();
    const auto length = sleep_.sessionLength();
    if (!sleep_.isActive() || !length || *length < shortestWarned || warnedSession_ == session_)
        return;
    // A wall-clock date: a session whose warning time passed during a suspend warns on wake.
    warningTimer_ =
        clock_.atDate(sleep_.endDate().addMSecs(qint64(-warnBefore * 1000)), this, [this] { warningDue(); });
}

// Half a second of slack; a timer that fired earlier than that is simply re-armed.
void SessionNotices::warningDue()
{
    if (clock_.secondsUntil(sleep_.endDate()) > warnBefore + 0.5) {
        armWarning(); // fired early
        return;
    }
    warningTimer_.reset();
    // Marking the session as warned before posting stops a later end-date change, such as "+15
    // min", from warning again.
    warnedSession_ = session_;
    post(Kind::endingSoon);
}

// A newer post overwrites the pending kind, so only the latest one waits.
void SessionNotices::post(Kind kind)
{
    if (!enabled())
        return;
    pending_ = kind;
    flush();
}

void SessionNotices::flush()
{
    if (held_ || inFlight_ || pending_ == Kind::none)
        return;
    // Clearing pending before content means a notice that no longer applies is dropped, not
    // retried.
    const Kind kind = std::exchange(pending_, Kind::none);
    const auto notice = content(kind);
    if (!notice || !enabled())
        return;
    // One request at a time, so that the next one replaces this one instead of stacking.
    inFlight_ = true;
    notifications_.show(*notice, shownId_, this, [this, kind](quint32 id) {
        inFlight_ = false;
        shownId_ = id;
        // An id of 0 means nothing was shown, so no kind is tracked.
        shownKind_ = id != 0 ? kind : Kind::none;
        if (std::exchange(closeWhenShown_, false))
            closeShown();
        flush();
    });
}

// During a request the close is deferred to the show callback, which knows the id to close.
void SessionNotices::closeShown()
{
    if (inFlight_) {
        closeWhenShown_ = true;
        return;
    }
    if (shownId_ != 0)
        notifications_.close(shownId_);
    shownId_ = 0;
    shownKind_ = Kind::none;
}

void SessionNotices::actionInvoked(quint32 id, const QString &key)
{
    // Only actions from the tracked notification count, and only the keys that its kind offered.
    if (id == 0 || id != shownId_)
        return;
    if (shownKind_ == Kind::endingSoon && key == extendKey)
        sleep_.extend(extensionSeconds);
    else if (shownKind_ == Kind::endingSoon && key == stopKey)
        sleep_.deactivate(SleepManager::EndReason::user());
    else if ((shownKind_ == Kind::lidFailed || shownKind_ == Kind::lidNeedsPassword) && key == retryKey)
        sleep_.retryLidClosedMode();
    else if (shownKind_ == Kind::lidNeedsPassword && key == skipPasswordKey)
        emit installRuleRequested();
}
