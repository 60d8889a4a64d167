// The scripting interface: the D-Bus object of the running program, and the command line as a
// user types it, against private buses with a mocked logind.

#include "RealProgram.h"
#include "TestBuses.h"

#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <unistd.h>

namespace {
const QString service = QStringLiteral("com.tarnwick.Quillmoth");
const QString path = QStringLiteral("/com/tarnwick/Quillmoth");
const QString interface = QStringLiteral("com.tarnwick.Quillmoth");

// status stays -1 when cli gives up waiting or the process did not exit normally, so neither case
// can pass for a real exit code.
struct Result
{
    int status = -1;
    QString out;
    QString err;
};
} // namespace

class CommandLineTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        buses_ = std::make_unique<TestBuses>();
        QVERIFY(buses_->start());
        logind_ = buses_->startLogind();
        QVERIFY(logind_);
    }

    // The exit codes the table expects: 0 for success, 1 when the program is not running or the
    // command fails, 2 for any usage error, and 127 when run cannot start its command. Row "run
    // false" shows run handing back the command's own status 1, and its empty text matches any
    // stderr. These rows pass only while no copy of the program owns the bus name, which holds
    // because initTestCase starts none and the later tests stop theirs.
    void withoutTheProgram_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says"); // on stdout for status 0, else on stderr
        QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: quillmoth";
        QTest::newRow("version") << QStringList{"--version"} << 0 << "quillmoth 0.";
        QTest::newRow("status") << QStringList{"status"} << 1 << "Quillmoth is not running";
        QTest::newRow("stop") << QStringList{"stop"} << 1 << "Quillmoth is not running";
        QTest::newRow("toggle with argument") << QStringList{"toggle", "5m"} << 2 << "toggle takes no arguments";
        QTest::newRow("start 0") << QStringList{"start", "0"} << 2 << "longer than zero";
        QTest::newRow("start -5") << QStringList{"start", "-5"} << 2 << "is not a duration";
        QTest::newRow("start 5x") << QStringList{"start", "5x"} << 2 << "\"5x\" is not a duration";
        QTest::newRow("until no time") << QStringList{"start", "--until"} << 2 << "--until needs one time of day";
        QTest::newRow("until 25:00") << QStringList{"start", "--until", "25:00"} << 2 << "\"25:00\" is not a time";
        QTest::newRow("until 5pm") << QStringList{"start", "--until", "5pm"} << 2 << "not a time of day";
        QTest::newRow("until two times") << QStringList{"start", "--until", "9:00", "10:00"} << 2 << "--until needs";
        QTest::newRow("extend forever") << QStringList{"extend", "forever"} << 2 << "not a length of time";
        QTest::newRow("extend nothing") << QStringList{"extend"} << 2 << "extend needs one duration";
        QTest::newRow("unknown") << QStringList{"sleepnow"} << 2 << "unknown command: sleepnow";
        QTest::newRow("unknown short option") << QStringList{"-x"} << 2 << "unknown option: -x";
        QTest::newRow("unknown long option") << QStringList{"--stop"} << 2 << "unknown option: --stop";
        QTest::newRow("resume flag by hand") << QStringList{"--resume-locked"} << 2 << "only by the lock guard";
        QTest::newRow("run without command") << QStringList{"run", "--"} << 2 << "run needs a command";
        QTest::newRow("run false") << QStringList{"run", "--", "false"} << 1 << "";
        QTest::newRow("run missing") << QStringList{"run", "--", "/nonexistent/tool"} << 127 << "cannot run";
    }
    void withoutTheProgram()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, says);
        const Result r = cli(args);
        QCOMPARE(r.status, status);
        // On failure the message prints both streams, so a text that landed on the wrong stream is
        // visible.
        QVERIFY2((status == 0 ? r.out : r.err).contains(says), qPrintable(r.out + r.err));
    }

    // Another account on a shared session bus owns the program's name first: the command line
    // does not take its answer for ours.
    void nameOwnedByAnotherAccount()
    {
        // setpriv can switch to uid and gid 65534 only as root, so other accounts skip the test.
        if (::getuid() != 0)
            QSKIP("needs root to run a process as another account");
        // Let the other account reach the private bus's socket.
        const QString socket = buses_->sessionAddress().section(QStringLiteral("path="), 1).section(u',', 0, 0);
        QVERIFY(!socket.isEmpty());
        // Opening the socket's directory to everyone lets the process running as uid 65534
        // connect.
        QVERIFY(::chmod(QFile::encodeName(QFileInfo(socket).path()).constData(), 0755) == 0);
        QProcess impostor;
        impostor.setProcessEnvironment(environment());
        // A python dbusmock owned by the other account claims the program's bus name before any
        // real copy runs.
        impostor.start(QStringLiteral("setpriv"), {"--reuid=65534", "--regid=65534", "--clear-groups",
                                                   "/usr/bin/python3", "-m", "dbusmock", service, path, interface});
        QVERIFY(impostor.waitForStarted());
        QVERIFY(TestBuses::waitForName(buses_->session(), service));
        // It answers Lock as if it had locked.
        // (On a connection of its own: the shared one would remember the impostor as the owner.)
        const QDBusConnection own = QDBusConnection::connectToBus(buses_->sessionAddress(), QStringLiteral("impostor"));
        QDBusInterface mock(service, path, QStringLiteral("org.freedesktop.DBus.Mock"), own);
        // A Lock method with empty signatures and empty code simply replies, so a client that
        // trusted the name alone would see a successful lock.
        QVERIFY(
            mock.call(QStringLiteral("AddMethod"), interface, QStringLiteral("Lock"), QString(), QString(), QString())
                .type()
            == QDBusMessage::ReplyMessage);
        const Result r = cli({QStringLiteral("lock")});
        // Cleanup comes before the checks: later tests wait for the same name, so it must be
        // released even if a check below fails.
        impostor.kill();
        impostor.waitForFinished();
        QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
        QVERIFY(waitUntil([&] { return !buses_->session().interface()->isServiceRegistered(service); }));
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("another account"), qPrintable(r.err));
    }

    // The D-Bus object: methods, properties and their change signals.
    void dbusInterface()
    {
        RealProgram app(*buses_);
        QVERIFY(app.start());
        QVERIFY(TestBuses::waitForName(buses_->session(), service));
        QDBusInterface object(service, path, interface, buses_->session());
        QVERIFY(object.isValid());

        // Introspection shows that each listed method is really exported, which a QDBusInterface
        // call alone would not show for the others.
        QDBusMessage introspection = QDBusMessage::createMethodCall(
            service, path, QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
        const QString xml = buses_->session().call(introspection).arguments().value(0).toString();
        for (const char *name : {"StartFor", "StartUnlimited", "Toggle", "Extend", "Lock", "LidStatus"})
            QVERIFY2(xml.contains(QLatin1String(name)), name);

        QList<QVariantMap> changes;
        // PropertiesChanged from the program goes to the propertiesChanged slot, which appends
        // each changed map to the list changes_ points at.
        QVERIFY(buses_->session().connect(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                          QStringLiteral("PropertiesChanged"), this,
                                          SLOT(propertiesChanged(QString, QVariantMap, QStringList))));
        changes_ = &changes;

        QCOMPARE(object.call(QStringLiteral("StartFor"), 1800.0).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(object.property("Active").toBool(), true);
        QVERIFY(object.property("Status").toString().startsWith(QLatin1String("Awake until ")));
        QVERIFY(waitUntil([&] { return quillmothInhibitors(*logind_, "idle") == 1; }));
        // The latest announced value of each property.
        const auto announced = [&](const char *name, qsizetype since = 0) {
            QVariant value;
            for (qsizetype i = since; i < changes.size(); ++i)
                value = changes[i].value(QLatin1String(name), value);
            return value;
        };
        QVERIFY(waitUntil([&] { return announced("Active").toBool(); }));
        const QString end = object.property("EndDate").toString();
        QVERIFY(QDateTime::fromString(end, Qt::ISODate).isValid());

        // Marks where the changes caused by Extend begin, so the checks below look only at what
        // Extend announced.
        const qsizetype beforeExtend = changes.size();
        QCOMPARE(object.call(QStringLiteral("Extend"), 900.0).type(), QDBusMessage::ReplyMessage);
        // Extend moves the previous end by exactly 900 seconds rather than counting from the
        // current time.
        QCOMPARE(QDateTime::fromString(end, Qt::ISODate)
                     .secsTo(QDateTime::fromString(object.property("EndDate").toString(), Qt::ISODate)),
                 900);
        QVERIFY(waitUntil([&] { return announced("EndDate", beforeExtend) == object.property("EndDate"); }));
        QVERIFY(!announced("Active", beforeExtend).isValid()); // only what changed is announced

        // Bad requests are refused with a clear error and change nothing.
        QCOMPARE(object.call(QStringLiteral("StartFor"), -5.0).errorName(),
                 QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
        // An unlimited session has an empty EndDate, and Extend on it is refused with NoTimeLimit
        // instead of inventing an end.
        QCOMPARE(object.call(QStringLiteral("StartUnlimited")).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(object.property("EndDate").toString(), QString());
        QCOMPARE(object.call(QStringLiteral("Extend"), 900.0).errorName(),
                 QStringLiteral("com.tarnwick.Quillmoth.Error.NoTimeLimit"));

        QCOMPARE(object.call(QStringLiteral("Stop")).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(object.property("Active").toBool(), false);
        QVERIFY(waitUntil([&] { return quillmothInhibitors(*logind_, "idle") == 0; }));
        QVERIFY(waitUntil([&] { return announced("Active") == QVariant(false); }));
        // Once stopped, Extend has no session to lengthen and is refused with NoSession.
        QCOMPARE(object.call(QStringLiteral("Extend"), 900.0).errorName(),
                 QStringLiteral("com.tarnwick.Quillmoth.Error.NoSession"));

        // Without a display to cover, locking is refused rather than locking with nothing shown.
        QCOMPARE(object.call(QStringLiteral("Lock")).errorName(),
                 QStringLiteral("com.tarnwick.Quillmoth.Error.LockRefused"));
        // The slot appends only while changes_ is set, so it is cleared before the local list goes
        // away.
        changes_ = nullptr;
        QVERIFY(app.stop());
    }

    // The same through the command line, as a user types it.
    void commandsReachTheProgram()
    {
        RealProgram app(*buses_);
        QVERIFY(app.start());
        QVERIFY(TestBuses::waitForName(buses_->session(), service));

        Result r = cli({"start", "30m"});
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.startsWith(QLatin1String("Awake until ")), qPrintable(r.out + r.err));
        QVERIFY(waitUntil([&] { return quillmothInhibitors(*logind_, "idle") == 1; }));

        r = cli({"status", "--json"});
        QCOMPARE(r.status, 0);
        const QJsonObject json = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QCOMPARE(json.value("active").toBool(), true);
        const auto start = QDateTime::fromString(json.value("startDate").toString(), Qt::ISODate);
        const auto end = QDateTime::fromString(json.value("endDate").toString(), Qt::ISODate);
        // "30m" is 1800 seconds from startDate to endDate.
        QCOMPARE(start.secsTo(end), 1800);
        // The "Kept Awake By…" list, read afresh: our own idle lock, marked as ours.
        const QJsonArray holders = json.value("keptAwakeBy").toArray();
        QVERIFY2(std::any_of(holders.begin(), holders.end(),
                             [](const QJsonValue &h) {
                                 return h["ours"].toBool() && h["what"].toArray().contains(QJsonValue("idle"));
                             }),
                 qPrintable(r.out));

        r = cli({"extend", "1h"});
        QCOMPARE(r.status, 0);
        r = cli({"status", "--json"});
        // "1h" moves the end by 3600 seconds from the end that status reported before.
        QCOMPARE(QDateTime::fromString(QJsonDocument::fromJson(r.out.toUtf8())["endDate"].toString(), Qt::ISODate),
                 end.addSecs(3600));

        // Until a clock time: the end is that local time, today or tomorrow.
        const QDateTime later = QDateTime::currentDateTime().addSecs(2 * 3600);
        r = cli({"start", "--until", later.toString(QStringLiteral("HH:mm"))});
        QCOMPARE(r.status, 0);
        r = cli({"status", "--json"});
        const auto until =
            QDateTime::fromString(QJsonDocument::fromJson(r.out.toUtf8())["endDate"].toString(), Qt::ISODate);
        QCOMPARE(until.toLocalTime().time(), QTime(later.time().hour(), later.time().minute()));
        QVERIFY(qAbs(until.secsTo(later)) < 60);

        r = cli({"start", "forever"});
        QCOMPARE(r.status, 0);
        r = cli({"status", "--json"});
        // For an endless session the JSON carries endDate as null, not as an empty string.
        QVERIFY(QJsonDocument::fromJson(r.out.toUtf8())["endDate"].isNull());

        r = cli({"stop"});
        QCOMPARE(r.status, 0);
        QVERIFY(waitUntil([&] { return quillmothInhibitors(*logind_, "idle") == 0; }));

        // toggle starts a session when none runs and stops the running one.
        r = cli({"toggle"});
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.startsWith(QLatin1String("Awake")), qPrintable(r.out + r.err));
        QVERIFY(waitUntil([&] { return quillmothInhibitors(*logind_, "idle") == 1; }));
        r = cli({"toggle"});
        QCOMPARE(r.status, 0);
        QVERIFY(waitUntil([&] { return quillmothInhibitors(*logind_, "idle") == 0; }));
        // After toggle stopped the session, extend fails with status 1, the code for a runtime
        // failure rather than a usage error.
        r = cli({"extend", "15m"});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("No session is running"), qPrintable(r.err));
        r = cli({"status"});
        QCOMPARE(r.status, 0);
        QVERIFY(!r.out.trimmed().isEmpty());
        QVERIFY(app.stop());
    }

    // `run` holds its own idle lock for exactly as long as the command runs.
    void runHoldsTheLockWhileTheCommandRuns()
    {
        // The temporary directory is the command's working directory, so the marker files
        // "started" and "stop" can be watched and created from here.
        QTemporaryDir dir;
        QProcess run;
        run.setProcessEnvironment(environment());
        run.setWorkingDirectory(dir.path());
        run.start(binary(),
                  {"run", "--", "sh", "-c", "touch started; while [ ! -e stop ]; do sleep 0.02; done; exit 4"});
        QVERIFY(run.waitForStarted());
        QVERIFY(waitUntil([&] { return QFile::exists(dir.filePath("started")); }));
        QVERIFY(waitUntil([&] { return quillmothInhibitors(*logind_, "idle") == 1; }));
        // Creating the empty stop file ends the loop. The QFile closes at the end of this
        // statement.
        QFile(dir.filePath("stop")).open(QIODevice::WriteOnly);
        QVERIFY(run.waitForFinished(10000));
        QCOMPARE(run.exitCode(), 4);
        QVERIFY(waitUntil([&] { return quillmothInhibitors(*logind_, "idle") == 0; }));
    }

    // A SIGINT sent to `run` reaches the command; `run` then releases everything and exits
    // with the command's status.
    void runPassesSigintOn()
    {
        QTemporaryDir dir;
        QProcess run;
        run.setProcessEnvironment(environment());
        run.setWorkingDirectory(dir.path());
        // The command turns SIGINT into exit status 3, so reaching it is visible in run's own exit
        // code.
        run.start(binary(), {"run", "--display", "--", "sh", "-c",
                             "trap 'exit 3' INT; touch started; while :; do sleep 0.02; done"});
        QVERIFY(run.waitForStarted());
        QVERIFY(waitUntil([&] { return QFile::exists(dir.filePath("started")); }));
        QVERIFY(waitUntil([&] { return quillmothInhibitors(*logind_, "idle") == 1; }));
        ::kill(pid_t(run.processId()), SIGINT);
        QVERIFY(run.waitForFinished(10000));
        // NormalExit shows run did not die from the signal itself but exited with the command's
        // status.
        QCOMPARE(run.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.exitCode(), 3);
        QVERIFY(waitUntil([&] { return quillmothInhibitors(*logind_, "idle") == 0; }));
    }

    // Receives PropertiesChanged's interface name, changed map and invalidated list, and keeps
    // only the changed map.
    void propertiesChanged(const QString &, const QVariantMap &changed, const QStringList &)
    {
        if (changes_)
            changes_->append(changed);
    }

private:
    // QUILLMOTH_BINARY_DIR is a string literal joined at compile time with "/quillmoth".
    static QString binary() { return QStringLiteral(QUILLMOTH_BINARY_DIR "/quillmoth"); }

    // Children get the private buses' environment without DISPLAY, so no test process sees an X
    // display.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = buses_->environment();
        env.remove(QStringLiteral("DISPLAY"));
        return env;
    }

    // Runs the command line once and returns its exit code and both output streams. Closing stdin
    // lets a child that reads it see end of input instead of blocking. After 15 seconds without
    // exit, the default Result with status -1 and empty text is returned.
    Result cli(const QStringList &args) const
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(binary(), args);
        p.closeWriteChannel();
        if (!p.waitForFinished(15000))
            return {};
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

    std::unique_ptr<TestBuses> buses_;
    std::unique_ptr<DBusMock> logind_;
    // Points at the list a running test records into, and is null otherwise.
    QList<QVariantMap> *changes_ = nullptr;
};

QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_commandline.moc"
