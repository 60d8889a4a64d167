#include "Platform/Linux/Auth/FprintdBiometrics.h"
#include "TestBuses.h"
#include "VirtualFingerprint.h"

#include <QDBusConnection>
#include <QSignalSpy>
#include <QTest>

// The real fprintd with libfprint's virtual sensor on a private system bus.
namespace {
using A = Biometrics::Availability;
using O = Biometrics::Outcome;
} // namespace

class FprintdBiometricsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestBuses> buses_;
    std::unique_ptr<VirtualFingerprint> fingerprint_;

    bool sensor(const QByteArray &command) { return fingerprint_->sensor(command); }
    QDBusConnection otherClient() { return fingerprint_->otherClient(); }
    QDBusMessage deviceCall(QDBusConnection bus, const QString &method, const QVariantList &args = {})
    {
        return fingerprint_->deviceCall(bus, method, args);
    }

    A prepare(FprintdBiometrics &bio)
    {
        std::optional<A> result;
        bio.prepare(this, [&](A a) { result = a; });
        if (!waitUntil([&] { return result.has_value(); }))
            return A(-1);
        return *result;
    }

    // Starts a verify and gives fprintd a moment to open the sensor; the outcome lands in the
    // returned holder.
    std::shared_ptr<std::optional<O>> startRound(FprintdBiometrics &bio)
    {
        auto outcome = std::make_shared<std::optional<O>>();
        bio.verify(this, [outcome](O o) { *outcome = o; });
        if (!bio.isClaimed())
            return outcome; // answered at once
        waitUntil([&] { return bio.isVerifying() || outcome->has_value(); });
        // libfprint opens the sensor's verify a moment after fprintd replied.
        QTest::qWait(100);
        return outcome;
    }
    std::optional<O> verifyWith(FprintdBiometrics &bio, const QByteArray &command)
    {
        auto outcome = startRound(bio);
        if (!sensor(command))
            return std::nullopt;
        waitUntil([&] { return outcome->has_value(); });
        return *outcome;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(QString::fromLatin1(VirtualFingerprint::program)), "fprintd is not installed");
        buses_ = std::make_unique<TestBuses>();
        QVERIFY(buses_->start());
        fingerprint_ = std::make_unique<VirtualFingerprint>(*buses_);
        QVERIFY(fingerprint_->start());
    }

    void cleanupTestCase() { fingerprint_.reset(); }

    // Before any finger is enrolled, and while another program holds the sensor.
    void sensorThatCannotVerifyYet()
    {
        FprintdBiometrics bio(buses_->system());
        QCOMPARE(prepare(bio), A::NotEnrolled);
        bio.release();
        QVERIFY(waitUntil([&] { return !bio.isClaimed(); }));

        // The release reaches fprintd on our connection; another connection may get there first.
        QDBusConnection other = otherClient();
        QVERIFY(waitUntil([&] {
            return deviceCall(other, QStringLiteral("Claim"), {QString()}).type() == QDBusMessage::ReplyMessage;
        }));
        QCOMPARE(prepare(bio), A::TryLater);
        QCOMPARE(deviceCall(other, QStringLiteral("Release")).type(), QDBusMessage::ReplyMessage);
    }

    // Enrolls finger "alice" for this user (the storage driver keeps it while fprintd runs).
    void enroll() { QVERIFY(fingerprint_->enroll("alice")); }

    void verifyOutcomes()
    {
        FprintdBiometrics bio(buses_->system());
        QSignalSpy rejected(&bio, &Biometrics::fingerRejected);
        QCOMPARE(prepare(bio), A::Available);
        QVERIFY(bio.isClaimed());

        // A wrong finger is reported as it happens and ends the round.
        QCOMPARE(verifyWith(bio, "SCAN bob"), O::Rejected);
        QCOMPARE(rejected.size(), 1);

        // The next round (fprintd needs a stop in between) matches the enrolled finger.
        QCOMPARE(verifyWith(bio, "SCAN alice"), O::Matched);
        QCOMPARE(rejected.size(), 1);

        // Scan-again statuses keep the round going until a finger is read.
        for (const char *retry : {"RETRY 0", "RETRY 1", "RETRY 2", "RETRY 3"}) {
            auto outcome = startRound(bio);
            QVERIFY(sensor(retry));
            QTest::qWait(300);
            QVERIFY2(!outcome->has_value(), retry);
            QVERIFY(sensor("SCAN alice"));
            QVERIFY(waitUntil([&] { return outcome->has_value(); }));
            QCOMPARE(**outcome, O::Matched);
        }
        QCOMPARE(rejected.size(), 1);

        // A disconnect during a round asks for a later try; the next preparation finds the
        // device again.
        QCOMPARE(verifyWith(bio, "ERROR 5"), O::TryLater);
        QCOMPARE(prepare(bio), A::Available);
        QCOMPARE(verifyWith(bio, "SCAN alice"), O::Matched);
    }

    // A cancelled round stays silent: fprintd answers VerifyStop with a no-match, which is no
    // finger. The next round starts cleanly after the stop.
    void cancelledRoundIsSilent()
    {
        FprintdBiometrics bio(buses_->system());
        QSignalSpy rejected(&bio, &Biometrics::fingerRejected);
        QCOMPARE(prepare(bio), A::Available);
        auto first = startRound(bio);
        bio.cancel();
        auto second = startRound(bio);
        QVERIFY(sensor("SCAN alice"));
        QVERIFY(waitUntil([&] { return second->has_value(); }));
        QCOMPARE(**second, O::Matched);
        QVERIFY(!first->has_value());
        QCOMPARE(rejected.size(), 0);
    }

    // After release another program can claim the sensor, also when released mid-round.
    void releaseHandsTheSensorBack()
    {
        {
            FprintdBiometrics bio(buses_->system());
            QCOMPARE(prepare(bio), A::Available);
            auto outcome = startRound(bio);
            bio.release();
            QDBusConnection other = otherClient();
            QVERIFY(waitUntil([&] {
                return deviceCall(other, QStringLiteral("Claim"), {QString()}).type() == QDBusMessage::ReplyMessage;
            }));
            QVERIFY(!outcome->has_value());
            QCOMPARE(deviceCall(other, QStringLiteral("Release")).type(), QDBusMessage::ReplyMessage);
        }
        // Destroyed while holding the sensor: it is handed back too.
        {
            FprintdBiometrics bio(buses_->system());
            QCOMPARE(prepare(bio), A::Available);
        }
        QDBusConnection other = otherClient();
        QVERIFY(waitUntil([&] {
            return deviceCall(other, QStringLiteral("Claim"), {QString()}).type() == QDBusMessage::ReplyMessage;
        }));
        QCOMPARE(deviceCall(other, QStringLiteral("Release")).type(), QDBusMessage::ReplyMessage);
    }

    // fprintd leaving in the middle of a round ends it; without fprintd there is no sensor.
    void fprintdGoesAway()
    {
        FprintdBiometrics bio(buses_->system());
        QCOMPARE(prepare(bio), A::Available);
        auto outcome = startRound(bio);
        QVERIFY(fingerprint_->stop());
        QVERIFY(waitUntil([&] { return outcome->has_value(); }));
        QCOMPARE(**outcome, O::Interrupted);
        QCOMPARE(prepare(bio), A::NotAvailable);
    }
};

QTEST_GUILESS_MAIN(FprintdBiometricsTest)
#include "tst_fprintdbiometrics.moc"
