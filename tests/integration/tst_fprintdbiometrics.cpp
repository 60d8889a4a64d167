#include "Platform/Linux/FprintdBiometrics.h"
#include "TestBuses.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// The real fprintd with libfprint's virtual sensor on a private system bus. The sensor is
// driven through its socket: "SCAN <id>" places finger <id> (the enrolled id matches),
// "RETRY n" asks to scan again, "ERROR 5" reports a disconnect.
namespace {
using A = Biometrics::Availability;
using O = Biometrics::Outcome;
const QString fprintdService = QStringLiteral("net.reactivated.Fprint");
const QString deviceInterface = QStringLiteral("net.reactivated.Fprint.Device");
const char fprintdProgram[] = "/usr/libexec/fprintd";
} // namespace

class FprintdBiometricsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestBuses> buses_;
    std::unique_ptr<DBusMock> polkit_;
    QProcess fprintd_;
    QTemporaryDir dir_;
    QString devicePath_;

    QString socketPath() const { return dir_.filePath(QStringLiteral("vdev.sock")); }

    bool startFprintd()
    {
        QProcessEnvironment env = buses_->environment();
        env.insert(QStringLiteral("FP_DRIVERS_WHITELIST"), QStringLiteral("virtual_device_storage"));
        env.insert(QStringLiteral("FP_VIRTUAL_DEVICE_STORAGE"), socketPath());
        env.insert(QStringLiteral("STATE_DIRECTORY"), dir_.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("RUNTIME_DIRECTORY"), dir_.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("G_MESSAGES_DEBUG"), QString());
        fprintd_.setProcessEnvironment(env);
        fprintd_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        fprintd_.setStandardOutputFile(QProcess::nullDevice());
        fprintd_.start(QString::fromLatin1(fprintdProgram), {QStringLiteral("--no-timeout")});
        return fprintd_.waitForStarted(5000) && TestBuses::waitForName(buses_->system(), fprintdService);
    }

    // Another client of fprintd, on its own connection (claims belong to a connection).
    QDBusConnection otherClient()
    {
        return QDBusConnection::connectToBus(buses_->systemAddress(), QStringLiteral("fprint-other"));
    }
    QDBusMessage deviceCall(QDBusConnection bus, const QString &method, const QVariantList &args = {})
    {
        QDBusMessage m = QDBusMessage::createMethodCall(fprintdService, devicePath_, deviceInterface, method);
        m.setArguments(args);
        return bus.call(m, QDBus::Block, 10000);
    }

    // One command per connection, as the virtual sensor reads them.
    bool sensor(const QByteArray &command)
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(socketPath());
        qstrncpy(addr.sun_path, path.constData(), sizeof addr.sun_path);
        const bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0
                        && ::write(fd, command.constData(), command.size()) == command.size();
        if (fd >= 0)
            ::close(fd);
        return ok;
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
        QVERIFY2(QFile::exists(QString::fromLatin1(fprintdProgram)), "fprintd is not installed");
        QVERIFY(dir_.isValid());
        buses_ = std::make_unique<TestBuses>();
        QVERIFY(buses_->start());
        polkit_ = buses_->startTemplate(QStringLiteral("polkitd"), true, QStringLiteral("org.freedesktop.PolicyKit1"),
                                        QStringLiteral("/org/freedesktop/PolicyKit1/Authority"));
        QVERIFY(polkit_);
        polkit_->control(QStringLiteral("AllowUnknown"), {true});
        QVERIFY(startFprintd());
        QDBusMessage m = QDBusMessage::createMethodCall(fprintdService, QStringLiteral("/net/reactivated/Fprint/Manager"),
                                                        QStringLiteral("net.reactivated.Fprint.Manager"),
                                                        QStringLiteral("GetDefaultDevice"));
        const QDBusMessage reply = buses_->system().call(m, QDBus::Block, 10000);
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        devicePath_ = reply.arguments().value(0).value<QDBusObjectPath>().path();
    }

    void cleanupTestCase()
    {
        fprintd_.terminate();
        fprintd_.waitForFinished(5000);
    }

    // Before any finger is enrolled, and while another program holds the sensor.
    void sensorThatCannotVerifyYet()
    {
        FprintdBiometrics bio(buses_->system());
        QCOMPARE(prepare(bio), A::NotEnrolled);
        bio.release();
        QVERIFY(waitUntil([&] { return !bio.isClaimed(); }));

        QDBusConnection other = otherClient();
        QCOMPARE(deviceCall(other, QStringLiteral("Claim"), {QString()}).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(prepare(bio), A::TryLater);
        QCOMPARE(deviceCall(other, QStringLiteral("Release")).type(), QDBusMessage::ReplyMessage);
    }

    // Enrolls finger "alice" for this user (the storage driver keeps it while fprintd runs).
    void enroll()
    {
        QDBusConnection other = otherClient();
        QCOMPARE(deviceCall(other, QStringLiteral("Claim"), {QString()}).type(), QDBusMessage::ReplyMessage);
        QVERIFY(other.connect(fprintdService, devicePath_, deviceInterface, QStringLiteral("EnrollStatus"), this,
                              SLOT(enrollStatus(QString, bool))));
        enrollStatuses_.clear();
        QCOMPARE(deviceCall(other, QStringLiteral("EnrollStart"), {QStringLiteral("right-index-finger")}).type(),
                 QDBusMessage::ReplyMessage);
        QTest::qWait(150);
        for (int i = 0; i < 6; ++i) {
            QVERIFY(sensor("SCAN alice"));
            QVERIFY(waitUntil([&] { return enrollStatuses_.size() > i; }));
        }
        QCOMPARE(enrollStatuses_.last(), QStringLiteral("enroll-completed"));
        deviceCall(other, QStringLiteral("EnrollStop"));
        deviceCall(other, QStringLiteral("Release"));
    }
    void enrollStatus(const QString &result, bool) { enrollStatuses_ << result; }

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
        fprintd_.terminate();
        QVERIFY(fprintd_.waitForFinished(5000));
        QVERIFY(waitUntil([&] { return outcome->has_value(); }));
        QCOMPARE(**outcome, O::Interrupted);
        QCOMPARE(prepare(bio), A::NotAvailable);
    }

private:
    QStringList enrollStatuses_;
};

QTEST_GUILESS_MAIN(FprintdBiometricsTest)
#include "tst_fprintdbiometrics.moc"
