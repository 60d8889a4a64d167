#pragma once

#include "Engine/LogOnce.h"
#include "Lock/Biometrics.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QPointer>

#include <vector>

class QDBusServiceWatcher;

// The fingerprint sensor through fprintd on the system bus.
//
// `prepare` finds the default device, claims it for the logged-in user (once; the claim is
// kept across rounds until `release`) and checks that a finger is enrolled. `verify` starts a
// verification of any enrolled finger and reports how it ended:
//   verify-match -> Matched; verify-no-match -> `fingerRejected` then Rejected;
//   the retry statuses (scan again, too short, not centred, remove and retry) -> keep listening;
//   verify-disconnected, verify-unknown-error (also the sensor's overheating guard) -> TryLater;
//   a device claimed by another program -> TryLater; no device or no permission -> NotAvailable;
//   no enrolled finger -> NotEnrolled.
// fprintd has no attempt counter, so LockedOut is never reported.
//
// fprintd wants VerifyStop after every verify (even one that ended by itself) before the next
// VerifyStart, and it reports a stopped verify as a no-match: statuses are ignored from the
// moment we decide to stop, and a new verify waits for the stop's reply.
class FprintdBiometrics : public Biometrics
{
    Q_OBJECT
public:
    explicit FprintdBiometrics(QDBusConnection systemBus, QObject *parent = nullptr);
    ~FprintdBiometrics() override;

    bool reportsEachFinger() const override { return true; }
    void prepare(QObject *context, std::function<void(Availability)> done) override;
    void verify(QObject *context, std::function<void(Outcome)> done) override;
    void cancel() override;
    void release() override;

    // The device in use, empty before the first successful lookup.
    QString devicePath() const { return device_; }
    bool isClaimed() const { return claim_ == Claim::Claimed; }
    // fprintd accepted our VerifyStart and nothing stopped it since.
    bool isVerifying() const { return verifyConfirmed_ && !stopInFlight_; }

private slots:
    void verifyStatus(const QString &result, bool done);

private:
    using ErrorDone = std::function<void(const QDBusError &)>;
    QDBusMessage deviceCall(const QString &method, const QVariantList &args = {}) const;
    void findDevice(ErrorDone next);
    void claim(ErrorDone next);
    void sendVerifyStart();
    void sendVerifyStop();
    void sendClaim();
    void sendRelease();
    void finish(Outcome outcome);
    void serviceGone();
    void logError(const QString &step, const QDBusError &error);

    QDBusConnection bus_;
    QDBusServiceWatcher *watcher_ = nullptr;
    LogOnce log_;
    QString device_;
    enum class Claim { Unclaimed, Claiming, Claimed, Releasing };
    Claim claim_ = Claim::Unclaimed;
    std::vector<ErrorDone> claimWaiters_;
    qint64 session_ = 0;         // moves on at every release: replies of older sessions are void
    bool verifyRunning_ = false; // fprintd holds a verify of ours that was not stopped yet
    bool verifyConfirmed_ = false;
    bool stopInFlight_ = false;
    qint64 stopToken_ = 0;
    bool startAfterStop_ = false;
    bool releaseAfterStop_ = false;
    std::function<void(Outcome)> verifyDone_; // armed while we listen
};
