#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

// A private dbus-daemon. Nothing in the tests reaches the machine's real buses.
class PrivateBus
{
public:
    explicit PrivateBus(const QString &name);
    ~PrivateBus();
    bool start(const QString &folder);
    QString address() const { return address_; }
    QDBusConnection connection() const;

private:
    QString name_;
    QString address_;
    QProcess daemon_;
};

// One python3-dbusmock process (a template, or a bare name/path/interface object).
class DBusMock
{
public:
    ~DBusMock();
    QDBusConnection bus{QString()};
    QString service;
    QString path;
    QProcess process;

    // A call on the mock's control interface (org.freedesktop.DBus.Mock) of `objectPath`
    // (default: the main object); waits for the reply.
    QDBusMessage control(const QString &method, const QVariantList &args = {}, const QString &objectPath = {});
    // A call on any interface of the mocked object; waits for the reply.
    QDBusMessage call(const QString &interface, const QString &method, const QVariantList &args = {},
                      const QString &objectPath = {});
    // The method names called on the main object so far (from GetCalls), and their args.
    QStringList calledMethods(const QString &objectPath = {});
    QList<QVariantList> callsOf(const QString &method, const QString &objectPath = {});
    void clearCalls(const QString &objectPath = {});
    void addMethod(const QString &interface, const QString &name, const QString &inSig, const QString &outSig,
                   const QString &code, const QString &objectPath = {});
    void addProperties(const QString &interface, const QVariantMap &properties, const QString &objectPath = {});
    void setProperty(const QString &interface, const QString &name, const QVariant &value,
                     const QString &objectPath = {});
    void emitSignal(const QString &interface, const QString &name, const QString &signature, const QVariantList &args,
                    const QString &objectPath = {});
};

// A private system bus and session bus, and mocks on them.
//
// Usage in a test's initTestCase: `buses = std::make_unique<TestBuses>(); QVERIFY(buses->start());`
class TestBuses
{
public:
    TestBuses();
    bool start();

    QDBusConnection system() const { return system_.connection(); }
    QDBusConnection session() const { return session_.connection(); }
    QString systemAddress() const { return system_.address(); }
    QString sessionAddress() const { return session_.address(); }

    // The environment for a child process that must see these buses (and nothing else).
    QProcessEnvironment environment() const;

    // Starts `python3 -m dbusmock --template <name>`; `templateName` may be a built-in template
    // or a path to a template file. Waits until its service name is on the bus.
    std::unique_ptr<DBusMock> startTemplate(const QString &templateName, bool systemBus, const QString &service,
                                            const QString &path, const QVariantMap &parameters = {});
    // The dbusmock logind template on the system bus, with extra manager properties.
    std::unique_ptr<DBusMock> startLogind(const QVariantMap &properties = {});
    // Starts a bare mock object (name, path, interface).
    std::unique_ptr<DBusMock> startObject(bool systemBus, const QString &service, const QString &path,
                                          const QString &interface);
    // A template file shipped with the tests (tests/data/dbusmock/<name>.py).
    static QString templateFile(const QString &name);

    // Waits (event loop running) until `service` has an owner on `bus`, or is gone.
    static bool waitForName(const QDBusConnection &bus, const QString &service, bool present = true,
                            int timeoutMs = 10000);

private:
    std::unique_ptr<DBusMock> startMock(const QStringList &arguments, bool systemBus, const QString &service,
                                        const QString &path);
    QTemporaryDir folder_;
    PrivateBus system_;
    PrivateBus session_;
};

// One inhibitor as logind (or its mock) lists it.
struct LogindInhibitor
{
    QString what, who, why, mode;
};
// ListInhibitors of a logind mock; empty when it does not answer.
QList<LogindInhibitor> logindInhibitors(DBusMock &logind);
// How many of them are of kind `what` and taken by Quillmoth.
int quillmothInhibitors(DBusMock &logind, const QString &what);

// Spins the event loop until `condition` holds or the time runs out (for real peers only;
// product timings always go through the manual clock).
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 10000);
