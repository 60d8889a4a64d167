/*
 * Starts two private dbus-daemon processes, one used as the system bus and one as the session bus,
 * with sockets in one temporary folder. It also starts python3-dbusmock processes on them and
 * drives their org.freedesktop.DBus.Mock control interface. TestBuses::start() must succeed first,
 * because the bus addresses and named connections come from the daemons. environment() then points
 * child processes at both buses. DBusMock calls block for up to 10 s on the connection stored in
 * its bus. GetCalls and ListInhibitors replies are unpacked by hand from QDBusArgument.
 */
#include "TestBuses.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

namespace {
const QString mockInterface = QStringLiteral("org.freedesktop.DBus.Mock");

// One configuration serves both daemons, so both are of session type. Each listens on a unix
// socket in the folder that replaces %1, authenticates with EXTERNAL and allows every send and
// ownership.
const char busConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
    <allow user="*"/>
  </policy>
</busconfig>
)";
} // namespace

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    // The condition is checked before the deadline, so it is evaluated at least once even with a
    // zero timeout. Each round runs events for up to 20 ms so D-Bus replies arrive, then sleeps 5
    // ms.
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

PrivateBus::PrivateBus(const QString &name) : name_(name) {}

PrivateBus::~PrivateBus()
{
    // Only a start() that got an address opened the named connection.
    if (!address_.isEmpty())
        QDBusConnection::disconnectFromBus(name_);
    daemon_.kill();
    daemon_.waitForFinished(3000);
}

bool PrivateBus::start(const QString &folder)
{
    // One file per bus, named after it, for example <folder>/<name>.conf.
    const QString config = folder + u'/' + name_ + QStringLiteral(".conf");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QByteArray(busConfig).replace("%1", folder.toUtf8()));
    file.close();
    daemon_.setProcessChannelMode(QProcess::SeparateChannels);
    // --nofork keeps the daemon as this QProcess's child so the destructor can kill it;
    // --print-address=1 writes its address to standard output.
    daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                                                  QStringLiteral("--print-address=1")});
    if (!daemon_.waitForStarted(5000))
        return false;
    QDeadlineTimer deadline(10000);
    QByteArray out;
    // The address is one line; reading stops at its newline or after 10 s of 100 ms waits.
    while (!out.contains('\n') && !deadline.hasExpired()) {
        daemon_.waitForReadyRead(100);
        out += daemon_.readAllStandardOutput();
    }
    address_ = QString::fromUtf8(out).trimmed();
    if (address_.isEmpty())
        return false;
    // The connection is registered under name_, which is how connection() finds it again later.
    return QDBusConnection::connectToBus(address_, name_).isConnected();
}

// Looked up by name; a bus that never connected yields a disconnected connection.
QDBusConnection PrivateBus::connection() const { return QDBusConnection(name_); }

DBusMock::~DBusMock()
{
    // Lets dbusmock end on its own first, and kills it only if it is still running after 3 s.
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

QDBusMessage DBusMock::call(const QString &interface, const QString &method, const QVariantList &args,
                            const QString &objectPath)
{
    QDBusMessage m =
        QDBusMessage::createMethodCall(service, objectPath.isEmpty() ? path : objectPath, interface, method);
    m.setArguments(args);
    // A D-Bus error or a timeout comes back as an ErrorMessage rather than a ReplyMessage.
    return bus.call(m, QDBus::Block, 10000);
}

QDBusMessage DBusMock::control(const QString &method, const QVariantList &args, const QString &objectPath)
{
    return call(mockInterface, method, args, objectPath);
}

QList<QVariantList> DBusMock::callsOf(const QString &method, const QString &objectPath)
{
    // With an empty method, each entry is a one-element list holding the call's name; otherwise it
    // holds the arguments of each matching call. For example, calls Foo(1) and Bar() with an empty
    // method give [[Foo], [Bar]].
    QList<QVariantList> result;
    const QDBusMessage reply = control(QStringLiteral("GetCalls"), {}, objectPath);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return result;
    // a(tsav): timestamp, method name, arguments
    const QDBusArgument arg = reply.arguments().constFirst().value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        quint64 time;
        QString name;
        QVariantList args;
        arg.beginStructure();
        // The timestamp is read only to move past it; each argument arrives wrapped in a variant
        // and is unwrapped.
        arg >> time >> name;
        arg.beginArray();
        while (!arg.atEnd()) {
            QDBusVariant v;
            arg >> v;
            args << v.variant();
        }
        arg.endArray();
        arg.endStructure();
        if (method.isEmpty() || name == method)
            result << (method.isEmpty() ? QVariantList{name} : args);
    }
    arg.endArray();
    return result;
}

QStringList DBusMock::calledMethods(const QString &objectPath)
{
    QStringList names;
    // Relies on callsOf's empty-method form, where each entry's first element is the method name.
    for (const QVariantList &c : callsOf({}, objectPath))
        names << c.constFirst().toString();
    return names;
}

void DBusMock::clearCalls(const QString &objectPath) { control(QStringLiteral("ClearCalls"), {}, objectPath); }

void DBusMock::addMethod(const QString &interface, const QString &name, const QString &inSig, const QString &outSig,
                         const QString &code, const QString &objectPath)
{
    control(QStringLiteral("AddMethod"), {interface, name, inSig, outSig, code}, objectPath);
}

void DBusMock::addProperties(const QString &interface, const QVariantMap &properties, const QString &objectPath)
{
    control(QStringLiteral("AddProperties"), {interface, properties}, objectPath);
}

void DBusMock::setProperty(const QString &interface, const QString &name, const QVariant &value,
                           const QString &objectPath)
{
    // Goes through the standard Properties.Set rather than the mock's control interface; the value
    // is wrapped in QDBusVariant so it is sent as type v, and the reply is not checked.
    QDBusMessage m =
        QDBusMessage::createMethodCall(service, objectPath.isEmpty() ? path : objectPath,
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    m << interface << name << QVariant::fromValue(QDBusVariant(value));
    bus.call(m, QDBus::Block, 10000);
}

void DBusMock::emitSignal(const QString &interface, const QString &name, const QString &signature,
                          const QVariantList &args, const QString &objectPath)
{
    control(QStringLiteral("EmitSignal"), {interface, name, signature, args}, objectPath);
}

TestBuses::TestBuses()
    : system_(QStringLiteral("quillmoth-test-system")), session_(QStringLiteral("quillmoth-test-session"))
{}

// Short-circuits: the session bus is not started when the folder is invalid or the system bus
// fails.
bool TestBuses::start() { return folder_.isValid() && system_.start(folder_.path()) && session_.start(folder_.path()); }

QProcessEnvironment TestBuses::environment() const
{
    // Starts from the test process's own environment and overrides both bus addresses, which are
    // empty if start() did not succeed.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), system_.address());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), session_.address());
    return env;
}

QString TestBuses::templateFile(const QString &name)
{
    return QStringLiteral(QUILLMOTH_TEST_DATA_DIR "/dbusmock/") + name + QStringLiteral(".py");
}

bool TestBuses::waitForName(const QDBusConnection &bus, const QString &service, bool present, int timeoutMs)
{
    // With present false this waits for the name to disappear instead.
    return waitUntil([&] { return bus.interface()->isServiceRegistered(service).value() == present; }, timeoutMs);
}

std::unique_ptr<DBusMock> TestBuses::startMock(const QStringList &arguments, bool systemBus, const QString &service,
                                               const QString &path)
{
    auto mock = std::make_unique<DBusMock>();
    mock->bus = systemBus ? system() : session();
    mock->service = service;
    mock->path = path;
    mock->process.setProcessEnvironment(environment());
    // dbusmock's standard error goes straight to the test's output.
    mock->process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The command line is -m dbusmock, then --system or --session, then the caller's arguments.
    mock->process.start(QStringLiteral("/usr/bin/python3"),
                        QStringList{QStringLiteral("-m"), QStringLiteral("dbusmock")}
                            + QStringList{systemBus ? QStringLiteral("--system") : QStringLiteral("--session")}
                            + arguments);
    // On failure the mock is dropped here, and its destructor stops the process.
    if (!mock->process.waitForStarted(5000) || !waitForName(mock->bus, service, true, 20000)) {
        qWarning() << "dbusmock did not come up:" << arguments;
        return nullptr;
    }
    return mock;
}

std::unique_ptr<DBusMock> TestBuses::startTemplate(const QString &templateName, bool systemBus, const QString &service,
                                                   const QString &path, const QVariantMap &parameters)
{
    QStringList args{QStringLiteral("--template"), templateName};
    if (!parameters.isEmpty())
        args << QStringLiteral("--parameters")
             << QString::fromUtf8(
                    QJsonDocument(QJsonObject::fromVariantMap(parameters)).toJson(QJsonDocument::Compact));
    return startMock(args, systemBus, service, path);
}

std::unique_ptr<DBusMock> TestBuses::startLogind(const QVariantMap &properties)
{
    auto logind = startTemplate(QStringLiteral("logind"), true, QStringLiteral("org.freedesktop.login1"),
                                QStringLiteral("/org/freedesktop/login1"));
    // Extra manager properties are added only when the mock came up.
    if (logind && !properties.isEmpty())
        logind->addProperties(QStringLiteral("org.freedesktop.login1.Manager"), properties);
    return logind;
}

std::unique_ptr<DBusMock> TestBuses::startObject(bool systemBus, const QString &service, const QString &path,
                                                 const QString &interface)
{
    // dbusmock's bare form takes the service name, object path and interface as positional
    // arguments.
    return startMock({service, path, interface}, systemBus, service, path);
}

QList<LogindInhibitor> logindInhibitors(DBusMock &logind)
{
    QList<LogindInhibitor> result;
    const QDBusMessage reply =
        logind.call(QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("ListInhibitors"));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return result;
    const QDBusArgument arg = reply.arguments().constFirst().value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        LogindInhibitor i;
        uint uid, pid;
        arg.beginStructure();
        // Each entry is (ssssuu); uid and pid are read only to move past them.
        arg >> i.what >> i.who >> i.why >> i.mode >> uid >> pid;
        arg.endStructure();
        result << i;
    }
    arg.endArray();
    return result;
}

int quillmothInhibitors(DBusMock &logind, const QString &what)
{
    int count = 0;
    for (const LogindInhibitor &i : logindInhibitors(logind))
        count += i.who == u"Quillmoth" && i.what.split(u':').contains(what);
    return count;
}
