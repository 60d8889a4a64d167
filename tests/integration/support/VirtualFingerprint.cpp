/*
 * Runs fprintd on the test system bus with libfprint's virtual storage driver and a polkit mock,
 * and drives the sensor through a Unix socket in a temporary folder. start must succeed before the
 * other calls, because it fills devicePath_, which deviceCall and enroll address. enroll claims
 * the device on a separate named connection, collects EnrollStatus signals through the
 * enrollStatus slot into enrollStatuses_, and feeds one scan per expected status. stop terminates
 * fprintd, and the destructor calls it.
 */
#include "VirtualFingerprint.h"

#include "TestBuses.h"

#include <QDBusObjectPath>
#include <QFile>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>

#include <unistd.h>

VirtualFingerprint::VirtualFingerprint(TestBuses &buses) : buses_(buses) {}

VirtualFingerprint::~VirtualFingerprint() { stop(); }

QString VirtualFingerprint::socketPath() const { return dir_.filePath(QStringLiteral("vdev.sock")); }

bool VirtualFingerprint::start()
{
    // Fails early when the daemon binary is absent or the temporary folder could not be created.
    if (!QFile::exists(QString::fromLatin1(program)) || !dir_.isValid())
        return false;
    polkit_ = buses_.startTemplate(QStringLiteral("polkitd"), true, QStringLiteral("org.freedesktop.PolicyKit1"),
                                   QStringLiteral("/org/freedesktop/PolicyKit1/Authority"));
    if (!polkit_)
        return false;
    // The mock then grants actions it has no rule for, so fprintd's authorization checks for
    // claiming and enrolling pass.
    polkit_->control(QStringLiteral("AllowUnknown"), {true});

    QProcessEnvironment env = buses_.environment();
    // The whitelist limits fprintd to the virtual storage driver, which listens on socketPath()
    // where sensor() connects; the state and runtime folders keep stored prints inside the
    // temporary folder.
    env.insert(QStringLiteral("FP_DRIVERS_WHITELIST"), QStringLiteral("virtual_device_storage"));
    env.insert(QStringLiteral("FP_VIRTUAL_DEVICE_STORAGE"), socketPath());
    env.insert(QStringLiteral("STATE_DIRECTORY"), dir_.filePath(QStringLiteral("state")));
    env.insert(QStringLiteral("RUNTIME_DIRECTORY"), dir_.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("G_MESSAGES_DEBUG"), QString());
    fprintd_.setProcessEnvironment(env);
    fprintd_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    fprintd_.setStandardOutputFile(QProcess::nullDevice());
    fprintd_.start(QString::fromLatin1(program), {QStringLiteral("--no-timeout")});
    // The device lookup below needs fprintd to own its name on the bus, not just a started
    // process.
    if (!fprintd_.waitForStarted(5000) || !TestBuses::waitForName(buses_.system(), service))
        return false;

    QDBusMessage m = QDBusMessage::createMethodCall(service, QStringLiteral("/net/reactivated/Fprint/Manager"),
                                                    QStringLiteral("net.reactivated.Fprint.Manager"),
                                                    QStringLiteral("GetDefaultDevice"));
    const QDBusMessage reply = buses_.system().call(m, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return false;
    // A reply without an object path leaves devicePath_ empty and start reports failure.
    devicePath_ = reply.arguments().value(0).value<QDBusObjectPath>().path();
    return !devicePath_.isEmpty();
}

bool VirtualFingerprint::stop()
{
    if (fprintd_.state() == QProcess::NotRunning)
        return true;
    fprintd_.terminate();
    return fprintd_.waitForFinished(5000);
}

bool VirtualFingerprint::sensor(const QByteArray &command)
{
    // One command per connection, as the virtual sensor reads them.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketPath());
    // qstrncpy always terminates, so a path longer than sun_path is cut short and the connect
    // fails.
    qstrncpy(addr.sun_path, path.constData(), sizeof addr.sun_path);
    // The command counts as sent only with a valid socket, a connect and a complete write; a short
    // write is a failure.
    const bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0
                    && ::write(fd, command.constData(), command.size()) == command.size();
    if (fd >= 0)
        ::close(fd);
    return ok;
}

QDBusConnection VirtualFingerprint::otherClient()
{
    // Qt returns the existing connection for a name already in use, so every call shares one
    // connection and the claim made in enroll stays with it.
    return QDBusConnection::connectToBus(buses_.systemAddress(), QStringLiteral("fprint-other"));
}

QDBusMessage VirtualFingerprint::deviceCall(QDBusConnection bus, const QString &method, const QVariantList &args)
{
    QDBusMessage m = QDBusMessage::createMethodCall(service, devicePath_, deviceInterface, method);
    m.setArguments(args);
    // Blocks up to 10 s; a failed call comes back as an error message, which callers detect by its
    // type.
    return bus.call(m, QDBus::Block, 10000);
}

bool VirtualFingerprint::enroll(const QByteArray &id)
{
    QDBusConnection other = otherClient();
    // An empty user name claims the device for the calling user.
    if (deviceCall(other, QStringLiteral("Claim"), {QString()}).type() != QDBusMessage::ReplyMessage)
        return false;
    other.connect(service, devicePath_, deviceInterface, QStringLiteral("EnrollStatus"), this,
                  SLOT(enrollStatus(QString, bool)));
    // Cleared before EnrollStart so index i counts only this enrollment's statuses.
    enrollStatuses_.clear();
    bool ok = deviceCall(other, QStringLiteral("EnrollStart"), {QStringLiteral("right-index-finger")}).type()
              == QDBusMessage::ReplyMessage;
    QTest::qWait(150); // libfprint opens the sensor a moment after fprintd replied
    for (int i = 0; ok && i < 6; ++i)
        ok = sensor("SCAN " + id) && waitUntil([&] { return enrollStatuses_.size() > i; });
    // When ok is still true here, six statuses arrived, so last() never reads an empty list.
    ok = ok && enrollStatuses_.last() == QLatin1String("enroll-completed");
    other.disconnect(service, devicePath_, deviceInterface, QStringLiteral("EnrollStatus"), this,
                     SLOT(enrollStatus(QString, bool)));
    // Stopped and released even after a failure, so the device is free for the next client; these
    // replies are ignored.
    deviceCall(other, QStringLiteral("EnrollStop"));
    deviceCall(other, QStringLiteral("Release"));
    return ok;
}

// Only the result string is kept; the done flag is not used.
void VirtualFingerprint::enrollStatus(const QString &result, bool) { enrollStatuses_ << result; }
