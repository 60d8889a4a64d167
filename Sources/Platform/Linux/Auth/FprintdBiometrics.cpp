/*
 * Drives fprintd over the system D-Bus. prepare() finds the default device, claims it, then lists
 * enrolled fingers to report availability. verify() starts a verification whose result arrives as
 * a VerifyStatus signal. cancel() and release() stop it and hand the device back. Every call is
 * asynchronous, so claim_, the verify flags and the counters session_ and stopToken_ let late
 * replies recognise that they are stale. serviceGone() resets all of it whenever fprintd's bus
 * owner changes.
 */
#include "Platform/Linux/Auth/FprintdBiometrics.h"

#include "Engine/Callback.h"
#include "Platform/Linux/DBusCall.h"

#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcFingerprint, "com.tarnwick.quillmoth.fingerprint")

namespace {
const QString service = QStringLiteral("net.reactivated.Fprint");
const QString managerPath = QStringLiteral("/net/reactivated/Fprint/Manager");
const QString managerInterface = QStringLiteral("net.reactivated.Fprint.Manager");
const QString deviceInterface = QStringLiteral("net.reactivated.Fprint.Device");

bool isError(const QDBusError &error, const char *name)
{
    // For example, "NoSuchDevice" is compared against "net.reactivated.Fprint.Error.NoSuchDevice".
    return error.name() == QLatin1String("net.reactivated.Fprint.Error.") + QLatin1String(name);
}

QDBusError errorOf(const QDBusMessage &reply)
{
    // Any non-error reply gives a default error, whose isValid() is false.
    return reply.type() == QDBusMessage::ErrorMessage ? QDBusError(reply) : QDBusError();
}
} // namespace

FprintdBiometrics::FprintdBiometrics(QDBusConnection systemBus, QObject *parent)
    : Biometrics(parent), bus_(std::move(systemBus)), log_(lcFingerprint)
{
    // Owner changes fire both when fprintd leaves and when it returns, and each one is handled as
    // the service being gone.
    watcher_ = new QDBusServiceWatcher(service, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { serviceGone(); });
    // The match names no path, so status signals from any device object of the service arrive;
    // verifyStatus then filters them by its own state.
    bus_.connect(service, QString(), deviceInterface, QStringLiteral("VerifyStatus"), this,
                 SLOT(verifyStatus(QString, bool)));
}

FprintdBiometrics::~FprintdBiometrics()
{
    // Messages on one connection arrive in order: the stop, then the release.
    if (verifyRunning_ && !stopInFlight_)
        fireAndForget(bus_, deviceCall(QStringLiteral("VerifyStop")));
    // In Releasing with releaseAfterStop_ set, the Release call has not gone out yet. In Releasing
    // without it, Release was already sent and is not repeated.
    if (claim_ == Claim::Claimed || (claim_ == Claim::Releasing && releaseAfterStop_))
        fireAndForget(bus_, deviceCall(QStringLiteral("Release")));
}

QDBusMessage FprintdBiometrics::deviceCall(const QString &method, const QVariantList &args) const
{
    QDBusMessage m = QDBusMessage::createMethodCall(service, device_, deviceInterface, method);
    m.setArguments(args);
    return m;
}

void FprintdBiometrics::prepare(QObject *context, std::function<void(Availability)> done)
{
    // Every path below calls reply exactly once, and the result reaches `context` through
    // deliverLater.
    auto reply = deliverLater<Availability>(context, std::move(done));
    findDevice([this, reply](const QDBusError &error) {
        if (error.isValid()) {
            // A missing reader is the normal case, so it is reported without a log entry.
            if (!isError(error, "NoSuchDevice"))
                logError(QStringLiteral("GetDefaultDevice"), error);
            reply(Availability::NotAvailable);
            return;
        }
        claim([this, reply](const QDBusError &error) {
            if (error.isValid()) {
                if (isError(error, "AlreadyInUse"))
                    reply(Availability::TryLater);
                else if (error.type() == QDBusError::UnknownObject || error.type() == QDBusError::UnknownMethod) {
                    device_.clear(); // unplugged: look the default device up again next time
                    reply(Availability::TryLater);
                } else if (isError(error, "PermissionDenied") || isError(error, "NoSuchDevice")) {
                    logError(QStringLiteral("Claim"), error);
                    reply(Availability::NotAvailable);
                } else {
                    logError(QStringLiteral("Claim"), error);
                    reply(Availability::TryLater);
                }
                return;
            }
            asyncCall(bus_, deviceCall(QStringLiteral("ListEnrolledFingers"), {QString()}), this,
                      [this, reply](const QDBusMessage &m) {
                          const QDBusError error = errorOf(m);
                          // A NoEnrolledPrints error and a successful reply with an empty list
                          // both count as nothing enrolled.
                          if (isError(error, "NoEnrolledPrints")
                              || (!error.isValid() && m.arguments().value(0).toStringList().isEmpty())) {
                              reply(Availability::NotEnrolled);
                          } else if (error.isValid()) {
                              logError(QStringLiteral("ListEnrolledFingers"), error);
                              reply(Availability::TryLater);
                          } else {
                              reply(Availability::Available);
                          }
                      });
        });
    });
}

void FprintdBiometrics::findDevice(ErrorDone next)
{
    // The cached path is reused until an unplug or serviceGone() clears it.
    if (!device_.isEmpty()) {
        next(QDBusError());
        return;
    }
    asyncCall(
        bus_,
        QDBusMessage::createMethodCall(service, managerPath, managerInterface, QStringLiteral("GetDefaultDevice")),
        this, [this, next = std::move(next)](const QDBusMessage &m) {
            const QDBusError error = errorOf(m);
            if (!error.isValid()) {
                const QString path = m.arguments().value(0).value<QDBusObjectPath>().path();
                // A successful reply with no path is turned into an error. device_ stays empty,
                // and prepare() logs it and reports NotAvailable.
                if (path.isEmpty()) {
                    next(QDBusError(QDBusError::InvalidSignature, QStringLiteral("no device path")));
                    return;
                }
                device_ = path;
            }
            next(error);
        });
}

void FprintdBiometrics::claim(ErrorDone next)
{
    if (claim_ == Claim::Claimed) {
        next(QDBusError());
        return;
    }
    claimWaiters_.push_back(std::move(next));
    // While claiming, the reply serves every waiter; while releasing, the claim follows the
    // release (a device that failed is opened afresh).
    if (claim_ == Claim::Unclaimed)
        sendClaim();
}

void FprintdBiometrics::sendClaim()
{
    claim_ = Claim::Claiming;
    // release() and serviceGone() bump session_, so the reply can tell whether a release came
    // after this claim was sent.
    const qint64 session = session_;
    asyncCall(bus_, deviceCall(QStringLiteral("Claim"), {QString()}), this, [this, session](const QDBusMessage &m) {
        // Only serviceGone() moves the state away from Claiming, so this catches replies from a
        // fprintd that has since left.
        if (claim_ != Claim::Claiming)
            return; // fprintd left meanwhile
        const QDBusError error = errorOf(m);
        claim_ = error.isValid() ? Claim::Unclaimed : Claim::Claimed;
        // For example, prepare() claims in session 3 and release() moves to session 4, clearing
        // the waiters. A successful reply then hands the device straight back. Had claim() been
        // called again since, the claim would be kept for those waiters.
        if (!error.isValid() && session != session_ && claimWaiters_.empty()) {
            // Released while the claim was on its way, and nobody asked since.
            claim_ = Claim::Releasing;
            sendRelease();
            return;
        }
        // The list is taken out before callbacks run, so a waiter that calls claim() after a
        // failure queues on a fresh list and sends a new Claim.
        auto waiters = std::exchange(claimWaiters_, {});
        for (auto &w : waiters)
            w(error);
    });
}

void FprintdBiometrics::verify(QObject *context, std::function<void(Outcome)> done)
{
    // This replaces any earlier callback without calling it.
    verifyDone_ = deliverLater<Outcome>(context, std::move(done));
    if (claim_ != Claim::Claimed) {
        finish(Outcome::Interrupted); // the next round claims again
        return;
    }
    // A pending stop leads to a start from its reply. A running verify is stopped first for the
    // same reason, because fprintd runs one verify per claim.
    if (stopInFlight_) {
        startAfterStop_ = true;
    } else if (verifyRunning_) {
        startAfterStop_ = true;
        sendVerifyStop();
    } else {
        sendVerifyStart();
    }
}

void FprintdBiometrics::sendVerifyStart()
{
    // The flag is set before the reply so that a cancel() in the meantime still sends a stop.
    verifyRunning_ = true;
    verifyConfirmed_ = false;
    const qint64 session = session_;
    asyncCall(bus_, deviceCall(QStringLiteral("VerifyStart"), {QStringLiteral("any")}), this,
              [this, session](const QDBusMessage &m) {
                  const QDBusError error = errorOf(m);
                  // A release or a service change since the call makes the reply meaningless.
                  if (session != session_)
                      return;
                  if (!error.isValid()) {
                      verifyConfirmed_ = true;
                      return;
                  }
                  // On AlreadyInUse the device still runs a verify of ours, so the flag stays set
                  // and the next verify() stops it first.
                  if (!isError(error, "AlreadyInUse"))
                      verifyRunning_ = false; // nothing of ours runs there
                  if (isError(error, "NoEnrolledPrints"))
                      finish(Outcome::NotEnrolled);
                  else if (isError(error, "ClaimDevice")) {
                      // fprintd no longer counts this connection as the claimer, so the next
                      // prepare() claims again.
                      claim_ = Claim::Unclaimed;
                      finish(Outcome::Interrupted);
                  } else if (isError(error, "PermissionDenied")) {
                      logError(QStringLiteral("VerifyStart"), error);
                      finish(Outcome::NotAvailable);
                  } else if (isError(error, "AlreadyInUse")) {
                      finish(Outcome::Interrupted); // the next round stops the running verify first
                  } else {
                      logError(QStringLiteral("VerifyStart"), error);
                      finish(Outcome::TryLater);
                  }
              });
}

void FprintdBiometrics::sendVerifyStop()
{
    stopInFlight_ = true;
    verifyConfirmed_ = false;
    // The token changes only here and in serviceGone(), so only the latest stop's reply takes
    // effect.
    const qint64 token = ++stopToken_;
    asyncCall(bus_, deviceCall(QStringLiteral("VerifyStop")), this, [this, token](const QDBusMessage &) {
        if (token != stopToken_)
            return; // fprintd restarted meanwhile
        // Whatever the reply, fprintd no longer runs our verify (an error means it had none).
        stopInFlight_ = false;
        verifyRunning_ = false;
        // Both flags are never set at once: release() clears startAfterStop_ through cancel(), and
        // verify() refuses unless the device is claimed.
        if (startAfterStop_) {
            startAfterStop_ = false;
            sendVerifyStart();
        } else if (releaseAfterStop_) {
            releaseAfterStop_ = false;
            sendRelease();
        }
    });
}

void FprintdBiometrics::sendRelease()
{
    asyncCall(bus_, deviceCall(QStringLiteral("Release")), this, [this](const QDBusMessage &) {
        if (claim_ != Claim::Releasing)
            return; // fprintd left meanwhile
        claim_ = Claim::Unclaimed;
        // Claims requested while the release was in flight are sent now, once fprintd has the
        // device back.
        if (!claimWaiters_.empty())
            sendClaim();
    });
}

void FprintdBiometrics::verifyStatus(const QString &result, bool done)
{
    // Not listening, or a stop is on its way: fprintd reports a stopped verify as a no-match.
    if (!verifyDone_ || stopInFlight_ || !verifyRunning_)
        return;
    if (result == QLatin1String("verify-match")) {
        finish(Outcome::Matched);
    } else if (result == QLatin1String("verify-no-match")) {
        // The signal goes out before the outcome, so listeners see the rejection first.
        emit fingerRejected();
        finish(Outcome::Rejected);
    } else if (result == QLatin1String("verify-retry-scan") || result == QLatin1String("verify-swipe-too-short")
               || result == QLatin1String("verify-finger-not-centered")
               || result == QLatin1String("verify-remove-and-retry")) {
        // Retry statuses keep the same verify waiting for another scan unless fprintd says it is
        // finished.
        if (done)
            finish(Outcome::Interrupted);
    } else if (result == QLatin1String("verify-disconnected")) {
        // Hand the device back; the next round claims it again, or finds it gone.
        finish(Outcome::TryLater);
        // The outcome is delivered before release(), whose cancel() then finds no callback left
        // and only stops the verify.
        release();
    } else if (result == QLatin1String("verify-unknown-error")) {
        finish(Outcome::TryLater);
    } else if (done) {
        log_.warn(QStringLiteral("status ") + result,
                  QStringLiteral("fprintd ended a verification with an unknown status: %1").arg(result));
        finish(Outcome::Interrupted);
    }
}

void FprintdBiometrics::finish(Outcome outcome)
{
    // The callback is cleared before it runs, so it can call verify() again and each verify gets
    // at most one outcome.
    auto done = std::exchange(verifyDone_, {});
    if (done)
        done(outcome);
}

void FprintdBiometrics::cancel()
{
    // The callback is dropped unanswered, and a stop is sent only when a verify runs and no stop
    // is already on its way.
    verifyDone_ = {};
    startAfterStop_ = false;
    if (verifyRunning_ && !stopInFlight_)
        sendVerifyStop();
}

void FprintdBiometrics::release()
{
    cancel();
    // Bumping the session makes replies to any Claim or VerifyStart still on its way stale.
    ++session_;
    claimWaiters_.clear();
    if (claim_ != Claim::Claimed)
        return; // a claim on its way is handed back by its reply
    claim_ = Claim::Releasing;
    // The release waits for the stop's reply so that the two reach fprintd in that order.
    if (stopInFlight_)
        releaseAfterStop_ = true;
    else
        sendRelease();
}

void FprintdBiometrics::serviceGone()
{
    // fprintd restarted or left: its claims and verifies died with it.
    ++session_;
    // An old stop's reply must not clear flags or send a start or release on the new service.
    ++stopToken_;
    device_.clear();
    claim_ = Claim::Unclaimed;
    verifyRunning_ = false;
    verifyConfirmed_ = false;
    stopInFlight_ = false;
    startAfterStop_ = false;
    releaseAfterStop_ = false;
    auto waiters = std::exchange(claimWaiters_, {});
    for (auto &w : waiters)
        w(QDBusError(QDBusError::Disconnected, QStringLiteral("fprintd left the bus")));
    finish(Outcome::Interrupted);
}

void FprintdBiometrics::logError(const QString &step, const QDBusError &error)
{
    // The step and the error name form the log key, so each kind of failure has its own entry.
    log_.warn(step + u' ' + error.name(),
              QStringLiteral("fprintd %1 failed: %2 %3").arg(step, error.name(), error.message()));
}
