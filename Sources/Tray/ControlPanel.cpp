/*
 * Turns the sleep manager's session, the settings store, the login item and an optional screen
 * lock into values and operations a panel view binds to. All change sources funnel into recheck(),
 * which rebuilds two snapshots (the duration choice and the detail rows). It emits choiceChanged
 * or rowsChanged only when that snapshot differs from the last one. While dragged, the slider
 * keeps a draft position that overrides the stored choice until endDrag() writes it through
 * choose(). Session timing runs on the injected clock: restartTicks() emits tick on whole seconds
 * since the session started while the panel is shown, and extend() raises a short-lived flash
 * label.
 */
#include "ControlPanel.h"

#include "Engine/Clock.h"
#include "Engine/DurationText.h"
#include "Engine/Format.h"
#include "Engine/Prefs.h"
#include "Engine/SettingsStore.h"
#include "Lock/ScreenLock.h"
#include "Tray/LoginItem.h"
#include "Tray/QuickMenu.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

using LidStatus = SleepManager::LidStatus;

ControlPanel::ControlPanel(SleepManager &sleep, LoginItem &loginItem, SettingsStore &store, Clock &clock,
                           QObject *parent)
    : QObject(parent), sleep_(sleep), loginItem_(loginItem), store_(store), clock_(clock)
{
    // Every settings key triggers a recheck; unrelated keys leave both snapshots equal and so emit
    // nothing.
    connect(&store_, &SettingsStore::changed, this, &ControlPanel::recheck);
    // Session changes also restart the tick timer, because whether it runs and where its seconds
    // fall depend on the session.
    connect(&sleep_, &SleepManager::isActiveChanged, this, &ControlPanel::sessionChanged);
    connect(&sleep_, &SleepManager::endDateChanged, this, &ControlPanel::sessionChanged);
    connect(&sleep_, &SleepManager::automaticHoldChanged, this, &ControlPanel::sessionChanged);
    connect(&sleep_, &SleepManager::lidStatusChanged, this, &ControlPanel::recheck);
    connect(&sleep_, &SleepManager::passwordlessReadyChanged, this, &ControlPanel::recheck);
    connect(&sleep_.power(), &PowerManagement::desktopCaveatChanged, this, &ControlPanel::recheck);
    connect(&loginItem_, &LoginItem::isEnabledChanged, this, &ControlPanel::recheck);
    connect(&loginItem_, &LoginItem::lastErrorChanged, this, &ControlPanel::recheck);
    // Baselines for recheck(), taken after the connections so the first recheck reports only real
    // changes.
    choiceShown_ = choiceSnapshot();
    rowsShown_ = rowsSnapshot();
}

ControlPanel::~ControlPanel() = default;

void ControlPanel::setScreenLock(const ScreenLock *lock)
{
    // Drops the watch on the previous lock before following a new one; screenLock_ is a QPointer,
    // so a destroyed lock reads as null here.
    disconnect(lockWatch_);
    screenLock_ = lock;
    if (screenLock_)
        lockWatch_ = connect(screenLock_, &ScreenLock::routeChanged, this, &ControlPanel::recheck);
    // canLock, the tool tip and the unavailable reason all depend on the lock, so the rows are
    // rechecked at once.
    recheck();
}

// ---- texts and tables

QString ControlPanel::spelledOut(double seconds)
{
    // Rounds to whole seconds and clamps negatives to 0. For example, 5430.4 becomes 5430, giving
    // h=1, m=30, s=30 → "1 hour, 30 minutes, 30 seconds".
    const qint64 total = std::max<qint64>(0, qint64(std::round(seconds)));
    const qint64 h = total / 3600, m = total / 60 % 60, s = total % 60;
    QStringList parts;
    if (h)
        parts << (h == 1 ? tr("1 hour") : tr("%n hours", nullptr, int(h)));
    if (m)
        parts << (m == 1 ? tr("1 minute") : tr("%n minutes", nullptr, int(m)));
    // Seconds appear when nonzero or when nothing else did, so 0 gives "0 seconds" and 3600 gives
    // just "1 hour".
    if (s || parts.isEmpty())
        parts << (s == 1 ? tr("1 second") : tr("%n seconds", nullptr, int(s)));
    return parts.join(tr(", ", "between the parts of a duration"));
}

QString ControlPanel::chipLabel(int minutes) { return Format::compact(minutes); }

QVariantList ControlPanel::presets()
{
    QVariantList list;
    for (const int minutes : Prefs::presets)
        list << minutes;
    return list;
}

QString ControlPanel::quitKey()
{
    return QuickMenu::keySequence(QuickMenu::Shortcut::quit).toString(QKeySequence::PortableText);
}

int ControlPanel::sliderEnd() { return int(Prefs::stops.size()); }

QVariantList ControlPanel::extensions()
{
    QVariantList list;
    // The label uses whole minutes (seconds / 60), while the entry keeps the exact seconds that
    // extend() receives.
    for (const int seconds : Prefs::extensionSteps)
        list << QVariantMap{{QStringLiteral("label"), u'+' + Format::duration(seconds / 60)},
                            {QStringLiteral("seconds"), seconds}};
    return list;
}

ControlPanel::DetailRow ControlPanel::lidRow(bool lidClosed, LidStatus status, bool passwordlessReady,
                                             bool installingRule)
{
    const QString sleeps = tr("Sleeps when you close the lid");
    const QString runs = tr("Keeps running when you close the lid");
    const QString retry = tr("Retry lid-closed mode");
    // lid() passes the keep-awake-with-lid-closed setting here; when it is off, the row just says
    // the machine sleeps, whatever the status.
    if (!lidClosed)
        return {sleeps, sleeps, {}, {}, true};
    // A pending, cancelled or failed change outranks the normal text; cancelled and failed offer a
    // retry link.
    switch (status) {
    case LidStatus::pending:
        return {{}, tr("Waiting for approval…"), {}, {}, true};
    case LidStatus::cancelled:
        return {{}, tr("Approval cancelled"), tr("Retry"), retry, true};
    case LidStatus::failed:
        return {{}, tr("Couldn't change setting"), tr("Retry"), retry, true};
    case LidStatus::off:
    case LidStatus::on:
        break;
    }
    // Off and on fall through: with the setting on, only passwordless readiness decides between
    // "keeps running" and "needs password".
    if (passwordlessReady)
        return {runs, runs, {}, {}, true};
    // While the rule is being installed, the link reads "Setting up…" and is disabled, which is
    // the only case where linkEnabled is false.
    return {{},
            tr("Needs password"),
            installingRule ? tr("Setting up…") : tr("Skip prompts"),
            tr("Skip password prompts"),
            !installingRule};
}

ControlPanel::DetailRow ControlPanel::loginRow(bool hasError, bool isEnabled)
{
    // An autostart error outranks the enabled state.
    const QString text = hasError    ? tr("Couldn't change autostart")
                         : isEnabled ? tr("Starts when you log in")
                                     : tr("Off");
    return {text, text, {}, {}, true};
}

ControlPanel::DetailRow ControlPanel::lid() const
{
    return lidRow(store_.boolForKey(Prefs::keepAwakeWithLidClosed), sleep_.lidStatus(), sleep_.passwordlessReady(),
                  installingRule_);
}

ControlPanel::DetailRow ControlPanel::login() const
{
    return loginRow(!loginItem_.lastError().isEmpty(), loginItem_.isEnabled());
}

QString ControlPanel::displayHint() const
{
    // During a session, a desktop that may not see the assertion outweighs the display hint.
    if (sleep_.isActive() && !sleep_.power().desktopCaveat().isEmpty())
        return tr("This desktop may not honour keep-awake");
    return store_.boolForKey(Prefs::keepDisplayOn) ? tr("Screen stays lit while awake")
                                                   : tr("Screen can sleep while awake");
}

QString ControlPanel::lockToolTip() const
{
    // When locking is impossible, the tip gives the lock's reason, or a plain title if it offers
    // none.
    if (!canLock()) {
        const QString why = lockUnavailableReason();
        return why.isEmpty() ? tr("Lock Screen") : why;
    }
    // The shortcut is named only when shortcuts are enabled and the desktop reports it works.
    const bool shortcut = store_.boolForKey(Prefs::keyboardShortcutsEnabled) && lockShortcutWorks_;
    const QString keys = QuickMenu::shortcutText(QuickMenu::Shortcut::lockScreen);
    if (screenLock_ && screenLock_->route() == ScreenLock::Route::desktop)
        return shortcut ? tr("Lock Screen with the desktop's lock screen (%1). The computer stays awake underneath")
                              .arg(keys)
                        : tr("Lock Screen with the desktop's lock screen. The computer stays awake underneath");
    return shortcut ? tr("Lock Screen (%1). The computer stays awake underneath").arg(keys)
                    : tr("Lock Screen. The computer stays awake underneath");
}

// Without a lock object, locking counts as available.
bool ControlPanel::canLock() const { return !screenLock_ || screenLock_->canLock(); }

QString ControlPanel::lockUnavailableReason() const
{
    return screenLock_ ? screenLock_->lockUnavailableReason() : QString();
}

void ControlPanel::setLockShortcutWorks(bool works)
{
    lockShortcutWorks_ = works;
    recheck();
}

// ---- the duration choice

std::optional<int> ControlPanel::storedChoice() const
{
    // nullopt stands for no time limit; otherwise the stored minutes are snapped to a selectable
    // value.
    if (store_.boolForKey(Prefs::noTimeout))
        return std::nullopt;
    return Prefs::snap(store_.doubleForKey(Prefs::timerMinutes));
}

std::optional<int> ControlPanel::shownChoice() const
{
    // A drag preview takes precedence over the stored settings.
    if (draftPosition_)
        return Prefs::choice(*draftPosition_);
    return storedChoice();
}

int ControlPanel::shownMinutes() const { return shownChoice().value_or(-1); }

double ControlPanel::sliderValue() const
{
    if (draftPosition_)
        return *draftPosition_;
    // Derived from both stored values, so a no-limit choice maps to the slider's no-limit end.
    return Prefs::sliderPosition(store_.doubleForKey(Prefs::timerMinutes), store_.boolForKey(Prefs::noTimeout));
}

QString ControlPanel::durationText() const
{
    const auto shown = shownChoice();
    return shown ? Format::duration(*shown) : tr("No time limit");
}

QString ControlPanel::durationAccessibleValue() const
{
    const auto shown = shownChoice();
    // Shown minutes are converted to seconds for spelledOut.
    return shown ? spelledOut(*shown * 60.0) : tr("No time limit");
}

QString ControlPanel::primaryTitle() const
{
    if (sleep_.isActive())
        return tr("Stop Keeping Awake");
    const auto shown = shownChoice();
    return shown ? tr("Keep Awake for %1").arg(Format::duration(*shown)) : tr("Keep Awake (No Time Limit)");
}

QString ControlPanel::primaryAccessibleLabel() const
{
    return sleep_.isActive() ? tr("Stop Keeping Awake") : tr("Keep Awake");
}

QString ControlPanel::primaryHint() const
{
    // No hint while a session runs; the button then only stops it.
    if (sleep_.isActive())
        return {};
    // The hint follows the stored choice, the title the shown one.
    if (store_.boolForKey(Prefs::noTimeout))
        return tr("Keeps the computer awake until you turn it off");
    return tr("Keeps the computer awake for %1")
        .arg(spelledOut(Prefs::snap(store_.doubleForKey(Prefs::timerMinutes)) * 60.0));
}

void ControlPanel::choose(int minutes)
{
    // Negative means no limit: only noTimeout is set, and timerMinutes is kept so that leaving
    // no-limit later restores the last duration.
    if (minutes < 0) {
        if (!store_.boolForKey(Prefs::noTimeout))
            store_.setBool(Prefs::noTimeout, true);
        return;
    }
    // Each key is written only when its value differs, so picking the current choice emits no
    // store change.
    if (store_.doubleForKey(Prefs::timerMinutes) != double(minutes))
        store_.setDouble(Prefs::timerMinutes, minutes);
    if (store_.boolForKey(Prefs::noTimeout))
        store_.setBool(Prefs::noTimeout, false);
}

void ControlPanel::beginDrag()
{
    // The draft starts from the current position, so the preview does not jump when a drag begins.
    draftPosition_ = sliderValue();
    recheck();
}

void ControlPanel::moveSlider(double position)
{
    // During a drag, only the preview moves; nothing is stored until endDrag().
    if (draftPosition_) {
        draftPosition_ = position;
        recheck();
        return;
    }
    // Outside a drag, the position's choice is stored at once; no choice (the no-limit end)
    // becomes −1.
    choose(Prefs::choice(position).value_or(-1));
}

void ControlPanel::endDrag()
{
    if (!draftPosition_)
        return;
    const auto choice = Prefs::choice(*draftPosition_);
    // The draft is cleared before storing so that the recheck triggered by the store's signal
    // already sees stored values.
    draftPosition_.reset();
    choose(choice.value_or(-1));
    // If the choice equals what is stored, choose() writes nothing and no signal fires, yet the
    // draft was cleared, so the view still needs this recheck.
    recheck();
}

// ---- operations

void ControlPanel::toggleKeepAwake() { sleep_.toggle(); }

QString ControlPanel::startUntil(const QString &time)
{
    // The text is parsed against the injected clock's now; a parse failure returns its error for
    // the view and starts nothing.
    const DurationText::Parsed until = DurationText::parseUntil(time, clock_.now());
    if (!until.ok)
        return until.error;
    sleep_.activate(until.seconds);
    return {};
}

void ControlPanel::extend(double seconds, const QString &label)
{
    sleep_.extend(seconds);
    // The flash signal fires only when the label changes; a repeated extension of the same size
    // just restarts the timer below.
    if (extensionFlash_ != label) {
        extensionFlash_ = label;
        emit extensionFlashChanged();
    }
    // The pill stays until `flashSeconds` after the latest extension.
    flashTimer_ = clock_.singleShot(flashSeconds, this, [this] {
        flashTimer_.reset();
        extensionFlash_.clear();
        emit extensionFlashChanged();
    });
}

void ControlPanel::setInstallingRule(bool on)
{
    // The flag shows in the lid row and the rows snapshot, so the rows are rechecked.
    installingRule_ = on;
    recheck();
}

void ControlPanel::installRule()
{
    // One password prompt at a time: asking again while it is up (from the menu or the panel)
    // would queue a second one behind it.
    if (installingRule_)
        return;
    setInstallingRule(true);
    // The completion clears the flag, re-enabling the lid link; this object is passed as the
    // callback's context.
    sleep_.installPasswordless(this, [this] { setInstallingRule(false); });
}

void ControlPanel::activateLidLink()
{
    const auto status = sleep_.lidStatus();
    // After a cancelled or failed attempt, the link retries lid-closed mode; otherwise it installs
    // the passwordless rule unless an install is already running.
    if (status == LidStatus::cancelled || status == LidStatus::failed)
        sleep_.retryLidClosedMode();
    else if (!installingRule_)
        installRule();
}

void ControlPanel::setShown(bool shown)
{
    shown_ = shown;
    // The login item is refreshed on each showing, so its row reflects any change made elsewhere.
    if (shown)
        loginItem_.refresh();
    // Restarting stops the ticks when hidden and starts them when shown during a session; the tick
    // then refreshes the card immediately.
    restartTicks();
    emit tick();
}

// ---- change tracking

void ControlPanel::sessionChanged()
{
    restartTicks();
    recheck();
    emit tick();
}

QVariantList ControlPanel::choiceSnapshot() const
{
    // Holds every value behind the choiceChanged properties; any difference between two snapshots
    // means the view must redraw.
    return {shownMinutes(), sliderValue(), primaryTitle(), primaryAccessibleLabel(), primaryHint()};
}

QVariantList ControlPanel::rowsSnapshot() const
{
    // The login row's linkEnabled is left out because loginRow always sets it to true.
    const DetailRow l = lid(), g = login();
    return {l.hint,
            l.text,
            l.linkText,
            l.linkLabel,
            l.linkEnabled,
            g.hint,
            g.text,
            g.linkText,
            g.linkLabel,
            displayHint(),
            lockToolTip(),
            canLock(),
            lockUnavailableReason(),
            installingRule_};
}

void ControlPanel::recheck()
{
    // Each group is compared separately, so a row change does not redraw the duration choice, and
    // the reverse holds too.
    if (auto now = choiceSnapshot(); now != choiceShown_) {
        choiceShown_ = now;
        emit choiceChanged();
    }
    if (auto now = rowsSnapshot(); now != rowsShown_) {
        rowsShown_ = now;
        emit rowsChanged();
    }
}

// ---- the session card

void ControlPanel::restartTicks()
{
    // Any old timer is dropped first; ticks run only while shown and during a session.
    tickTimer_.reset();
    if (!shown_ || !sleep_.isActive())
        return;
    // Ticks fall on whole seconds after the session's start, so the clock turns in step.
    const QDateTime start = sleep_.startDate().isValid() ? sleep_.startDate() : clock_.now();
    const qint64 sinceStart = start.msecsTo(clock_.now());
    // This is the milliseconds to the next whole second since start. For example, 2300 ms since
    // start gives 700 ms, and −300 ms (a start in the future) gives 300 ms. An exact multiple
    // waits a full 1000 ms.
    const qint64 toNext = 1000 - ((sinceStart % 1000) + 1000) % 1000;
    // The aligning single shot emits the first tick, then hands over to a one-second repeating
    // timer.
    tickTimer_ = clock_.singleShot(toNext / 1000.0, this, [this] {
        emit tick();
        tickTimer_ = clock_.repeating(1.0, 0.0, this, [this] { emit tick(); });
    });
}

double ControlPanel::progressAt(const QDateTime &d) const
{
    // With no end date, the ring is full; progress() itself reports −1 for that case instead of
    // calling this.
    if (!sleep_.endDate().isValid())
        return 1;
    const auto length = sleep_.sessionLength();
    // A missing or non-positive length would divide by zero, so the ring is shown as full.
    if (!length || *length <= 0)
        return 1;
    const double remaining = d.msecsTo(sleep_.endDate()) / 1000.0;
    // For example, a length of 3600 s with 900 s remaining gives 0.25; past the end, remaining
    // turns negative and clamps to 0.
    return std::clamp(remaining / *length, 0.0, 1.0);
}

double ControlPanel::clockSecondsAt(const QDateTime &d) const
{
    // A countdown to the end date, which turns negative once the end has passed. Otherwise the
    // time elapsed since start is used, or 0 without either date.
    if (sleep_.endDate().isValid())
        return d.msecsTo(sleep_.endDate()) / 1000.0;
    if (!sleep_.startDate().isValid())
        return 0;
    return sleep_.startDate().msecsTo(d) / 1000.0;
}

QString ControlPanel::caption() const { return sleep_.endDate().isValid() ? tr("Remaining") : tr("Awake for"); }

QString ControlPanel::clockText() const
{
    // The second argument tells the formatter whether the seconds count down.
    return Format::clock(clockSecondsAt(clock_.now()), sleep_.endDate().isValid());
}

QString ControlPanel::clockAccessibleValue() const { return spelledOut(clockSecondsAt(clock_.now())); }

double ControlPanel::progress() const { return sleep_.endDate().isValid() ? progressAt(clock_.now()) : -1; }

QString ControlPanel::sinceText() const
{
    // A session without a start date reads as starting now.
    const QDateTime start = sleep_.startDate().isValid() ? sleep_.startDate() : clock_.now();
    return tr("Since %1").arg(Format::shortTime(start.toLocalTime().time()));
}

QString ControlPanel::statusText() const { return sleep_.statusDescription(clock_.now()); }
