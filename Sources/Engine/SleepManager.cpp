#include "SleepManager.h"

#include "Callback.h"
#include "Clock.h"
#include "Format.h"
#include "SettingsStore.h"

#include <QLocale>
#include <QPointer>

#include <utility>

// One change of the session, from one consistent state to the next. Property signals and
// `sessionChanged` are held until the outermost transition ends; requests that observers make
// meanwhile (a settings write inside a transition reaches the guards synchronously) run after
// it, each as a transition of its own.
class SleepManager::Transition
{
public:
    explicit Transition(SleepManager &m) : m_(m)
    {
        if (m_.transitions_++ == 0)
            m_.notes_.hold();
    }
    ~Transition()
    {
        if (m_.transitions_ == 1)
            m_.notes_.release();
        if (--m_.transitions_ > 0)
            return;
        while (!m_.deferred_.empty()) {
            auto request = std::move(m_.deferred_.front());
            m_.deferred_.erase(m_.deferred_.begin());
            request();
        }
    }
    Transition(const Transition &) = delete;
    Transition &operator=(const Transition &) = delete;

private:
    SleepManager &m_;
};

SleepManager::SleepManager(LidControl &lid, SettingsStore &settings, PowerManagement &power, Clock &clock,
                           QObject *parent)
    : QObject(parent), lid_(lid), power_(power), clock_(clock), prefs_(settings),
      lidClosedSetting_(settings.boolForKey(Prefs::keepAwakeWithLidClosed)),
      keepDisplayOnSetting_(settings.boolForKey(Prefs::keepDisplayOn))
{
    // A machine that slept through the end time ends the session when it wakes; otherwise the
    // expiry is armed again for the wall-clock time that is left.
    connect(&power_, &PowerManagement::systemDidWake, this, &SleepManager::expiryCheck);
    // The lid and display options reach a running session however they change: the panel, the
    // quick menu, the command line or a hand edit of the settings file. Each real change is
    // applied once.
    connect(&settings, &SettingsStore::changed, this, &SleepManager::settingChanged);

    // A previous run that ended without restoring the lid action still owes it.
    if (prefs_.store().boolForKey(Prefs::lidSleepDisabledByApp))
        requestLid(false, false);
    refreshPasswordless();
}

SleepManager::~SleepManager() = default;

bool SleepManager::deferred(std::function<void()> request)
{
    if (transitions_ == 0)
        return false;
    deferred_.push_back(std::move(request));
    return true;
}

std::optional<double> SleepManager::sessionLength() const
{
    if (!startDate_.isValid() || !endDate_.isValid())
        return std::nullopt;
    return startDate_.msecsTo(endDate_) / 1000.0;
}

void SleepManager::activate(std::optional<double> duration)
{
    if (deferred([this, duration] { activate(duration); }))
        return;
    Transition transition(*this);
    const QDateTime now = clock_.now();
    notes_.assign(startDate_, now, &SleepManager::startDateChanged);
    setLastEndReason(std::nullopt);
    setExpiry(duration ? now.addMSecs(qint64(*duration * 1000.0)) : QDateTime());
    const bool wasActive = isActive_;
    notes_.assign(isActive_, true, &SleepManager::isActiveChanged);
    holdAssertion();
    // Linux has no counterpart of the process activity that keeps a timer-driven program from
    // being throttled, so nothing is held for it.
    updateAwake();

    if (prefs_.store().boolForKey(Prefs::keepAwakeWithLidClosed) && !(wasActive && lidStatus_ == LidStatus::on))
        requestLid(true, false);

    notes_.post(&SleepManager::sessionChanged);
}

void SleepManager::deactivate(EndReason reason)
{
    if (deferred([this, reason] { deactivate(reason); }))
        return;
    const bool safetyStop =
        reason.kind != EndReason::Kind::user && reason.kind != EndReason::Kind::timer && automaticHold_;
    if (!isActive_ && !safetyStop)
        return;
    Transition transition(*this);
    setLastEndReason(reason);
    if (safetyStop) {
        notes_.assign(automaticHold_, std::nullopt, &SleepManager::automaticHoldChanged);
        automaticSince_ = QDateTime();
        notes_.post(&SleepManager::automaticHoldStopped);
    }
    if (isActive_) {
        notes_.assign(isActive_, false, &SleepManager::isActiveChanged);
        notes_.assign(startDate_, QDateTime(), &SleepManager::startDateChanged);
        setExpiry(QDateTime());
        requestLid(false, true);
    }
    fitAssertion();
    updateAwake();
    notes_.post(&SleepManager::sessionChanged);
}

void SleepManager::setAutomaticHold(std::optional<AutomaticHold> hold)
{
    if (deferred([this, hold] { setAutomaticHold(hold); }))
        return;
    if (hold == automaticHold_)
        return;
    Transition transition(*this);
    const bool hadHold = automaticHold_.has_value();
    notes_.assign(automaticHold_, std::move(hold), &SleepManager::automaticHoldChanged);
    if (automaticHold_ && !hadHold) {
        automaticSince_ = clock_.now();
        // Holding again after a hold of its own begins afresh.
        setLastEndReason(std::nullopt);
    } else if (!automaticHold_) {
        automaticSince_ = QDateTime();
    }
    fitAssertion();
    updateAwake();
    notes_.post(&SleepManager::sessionChanged);
}

void SleepManager::fitAssertion()
{
    // One assertion while anything holds, of the kind the holders want together; a hold that
    // outlives the session keeps it when the kind stays.
    if (!isActive_ && !automaticHold_)
        releaseAssertions();
    else if (assertionID_ == 0 || assertionDisplay_ != wantsDisplay())
        holdAssertion();
}

bool SleepManager::wantsDisplay() const
{
    return (isActive_ && prefs_.store().boolForKey(Prefs::keepDisplayOn))
           || (automaticHold_ && automaticHold_->keepDisplayOn);
}

void SleepManager::updateAwake()
{
    notes_.assign(isAwake_, isActive_ || automaticHold_.has_value(), &SleepManager::isAwakeChanged);
    notes_.assign(awakeSince_, isActive_ ? startDate_ : automaticSince_, &SleepManager::awakeSinceChanged);
}

void SleepManager::extend(double by)
{
    if (deferred([this, by] { extend(by); }))
        return;
    if (!isActive_ || !endDate_.isValid())
        return;
    Transition transition(*this);
    const QDateTime base = std::max(clock_.now(), endDate_);
    setExpiry(base.addMSecs(qint64(by * 1000.0)));
}

void SleepManager::setExpiry(const QDateTime &date)
{
    expiryTimer_.reset();
    notes_.assign(endDate_, date, &SleepManager::endDateChanged);
    if (date.isValid())
        armExpiry();
}

void SleepManager::armExpiry()
{
    // A wall-clock timer: the session ends at its end date even when the machine slept or the
    // clock was set meanwhile.
    expiryTimer_ = clock_.atDate(endDate_, this, [this] { expiryCheck(); });
}

void SleepManager::expiryCheck()
{
    if (!endDate_.isValid())
        return;
    if (clock_.secondsUntil(endDate_) <= 0.5) {
        deactivate(EndReason::timer());
        return;
    }
    // Woken before the end, or fired early: the end date stays in charge.
    armExpiry();
}

void SleepManager::holdAssertion()
{
    if (assertionID_ != 0)
        superseded_.push_back(assertionID_);
    assertionDisplay_ = wantsDisplay();
    const AssertionType type =
        assertionDisplay_ ? AssertionType::preventUserIdleDisplaySleep : AssertionType::preventUserIdleSystemSleep;
    assertionID_ =
        power_.createAssertion(type, assertionName(), this,
                               [this](PowerManagement::AssertionID id, bool held) { assertionSettled(id, held); });
}

void SleepManager::assertionSettled(PowerManagement::AssertionID id, bool held)
{
    if (id != assertionID_)
        return; // replaced or released meanwhile
    for (const auto old : std::exchange(superseded_, {}))
        power_.releaseAssertion(old);
    if (!held)
        assertionID_ = 0;
    notes_.assign(assertionFailed_, !held, &SleepManager::assertionFailedChanged);
}

void SleepManager::releaseAssertions()
{
    for (const auto old : std::exchange(superseded_, {}))
        power_.releaseAssertion(old);
    if (assertionID_ != 0)
        power_.releaseAssertion(std::exchange(assertionID_, 0));
}

void SleepManager::start() { activate(prefs_.duration()); }

void SleepManager::toggle()
{
    if (isActive_)
        deactivate(EndReason::user());
    else
        start();
}

void SleepManager::refreshAssertion()
{
    if (deferred([this] { refreshAssertion(); }))
        return;
    if (isActive_)
        holdAssertion();
}

QString SleepManager::statusDescription(const QDateTime &now) const
{
    if (isActive_) {
        if (assertionFailed_)
            return tr("The system refused to stay awake");
        if (!endDate_.isValid())
            return tr("Awake until you turn it off");
        const QLocale locale;
        const QDateTime end = endDate_.toLocalTime();
        const QDate today = now.toLocalTime().date();
        const QString time = Format::shortTime(end.time(), locale);
        if (end.date() == today)
            return tr("Awake until %1").arg(time);
        const QDate tomorrow = now.toLocalTime().addDays(1).date();
        if (end.date() == (tomorrow.isValid() ? tomorrow : today))
            return tr("Awake until tomorrow %1").arg(time);
        //: %1 is the short weekday name, %2 the time
        return tr("Awake until %1 %2").arg(locale.dayName(end.date().dayOfWeek(), QLocale::ShortFormat), time);
    }
    if (automaticHold_)
        return assertionFailed_ ? tr("The system refused to stay awake") : automaticHold_->description;
    if (!lastEndReason_)
        return tr("Off. The computer sleeps as usual");
    switch (lastEndReason_->kind) {
    case EndReason::Kind::user:
        return tr("Off. The computer sleeps as usual");
    case EndReason::Kind::timer:
        return tr("Time's up. The computer sleeps as usual");
    case EndReason::Kind::unplugged:
        return tr("Stopped. Power unplugged");
    case EndReason::Kind::overheating:
        return tr("Stopped. The computer was running hot");
    case EndReason::Kind::lowBattery:
        return tr("Stopped at %1% battery").arg(lastEndReason_->percent);
    }
    return {};
}

// Lid-closed mode

void SleepManager::requestLid(bool disable, bool sleepIfLidClosed)
{
    const qint64 g = ++lidGeneration_;
    SettingsStore &store = prefs_.store();
    if (disable) {
        // The promise to restore is recorded before anything is attempted.
        store.setBool(Prefs::lidSleepDisabledByApp, true);
        setLidStatus(LidStatus::pending);
    } else {
        setLidStatus(LidStatus::off);
        if (!store.boolForKey(Prefs::lidSleepDisabledByApp))
            return; // nothing to restore
    }
    lid_.setDisabled(disable, this, [this, g, disable, sleepIfLidClosed](LidSleep::Outcome outcome) {
        lidCompleted(g, disable, sleepIfLidClosed, outcome);
    });
}

void SleepManager::lidCompleted(qint64 g, bool disable, bool sleepIfLidClosed, LidSleep::Outcome outcome)
{
    if (lidGeneration_ != g)
        return;                   // a newer request owns the state
    Transition transition(*this); // the flag writes below reach observers
    SettingsStore &store = prefs_.store();
    if (disable) {
        switch (outcome) {
        case LidSleep::Outcome::success:
            setLidStatus(LidStatus::on);
            break;
        case LidSleep::Outcome::cancelled:
            setLidStatus(LidStatus::cancelled);
            store.setBool(Prefs::lidSleepDisabledByApp, false);
            break;
        case LidSleep::Outcome::failed:
            setLidStatus(LidStatus::failed);
            store.setBool(Prefs::lidSleepDisabledByApp, false);
            break;
        }
        return;
    }
    if (outcome != LidSleep::Outcome::success)
        return; // the promise stays; the next off request, termination or launch retries
    store.setBool(Prefs::lidSleepDisabledByApp, false);
    if (!sleepIfLidClosed || isActive_)
        return;
    // Asking whether the lid is closed is itself asynchronous; the answer only counts while
    // no newer lid request and no new session came in between.
    lid_.lidClosedAndWouldSleep(this, [this, g](bool closed) {
        if (closed && lidGeneration_ == g && !isActive_)
            lid_.sleepNow();
    });
}

void SleepManager::refreshPasswordless()
{
    lid_.hasPasswordlessRule(this, [this](bool ready) { setPasswordlessReady(ready); });
}

void SleepManager::installPasswordless(QObject *context, std::function<void()> done)
{
    // `done` runs once the rule's readiness has been checked again after the install.
    auto finished = deliverLater<>(context, std::move(done));
    lid_.installPasswordlessRule(this, [this, finished = std::move(finished)](LidSleep::Outcome) {
        lid_.hasPasswordlessRule(this, [this, finished](bool ready) {
            setPasswordlessReady(ready);
            finished();
        });
    });
}

void SleepManager::applyLidPreference()
{
    if (deferred([this] { applyLidPreference(); }))
        return;
    Transition transition(*this);
    if (isActive_)
        requestLid(prefs_.store().boolForKey(Prefs::keepAwakeWithLidClosed), false);
}

void SleepManager::settingChanged(const QString &key)
{
    SettingsStore &store = prefs_.store();
    if (key == Prefs::keepAwakeWithLidClosed) {
        if (std::exchange(lidClosedSetting_, store.boolForKey(key)) != lidClosedSetting_)
            applyLidPreference();
    } else if (key == Prefs::keepDisplayOn) {
        if (std::exchange(keepDisplayOnSetting_, store.boolForKey(key)) != keepDisplayOnSetting_)
            refreshAssertion();
    }
}

void SleepManager::retryLidClosedMode()
{
    if (deferred([this] { retryLidClosedMode(); }))
        return;
    Transition transition(*this);
    if (isActive_ && prefs_.store().boolForKey(Prefs::keepAwakeWithLidClosed))
        requestLid(true, false);
}

void SleepManager::shutdown()
{
    releaseAssertions();
    SettingsStore &store = prefs_.store();
    if (!store.boolForKey(Prefs::lidSleepDisabledByApp))
        return;
    if (lid_.setDisabledBlocking(false) == LidSleep::Outcome::success)
        store.setBool(Prefs::lidSleepDisabledByApp, false);
}

void SleepManager::setLidStatus(LidStatus status)
{
    notes_.assign(lidStatus_, status, &SleepManager::lidStatusChanged);
}

void SleepManager::setPasswordlessReady(bool ready)
{
    notes_.assign(passwordlessReady_, ready, &SleepManager::passwordlessReadyChanged);
}

void SleepManager::setLastEndReason(std::optional<EndReason> reason)
{
    notes_.assign(lastEndReason_, reason, &SleepManager::lastEndReasonChanged);
}
