/*
 * Handles the program's command-line commands. isCommand decides from the first argument whether
 * the process is a command or the tray program. run then builds a Qt application, answers help and
 * version itself, and passes run and doctor to their own handlers. Every other command goes to
 * remoteCommand. It checks the arguments and parses any duration, reaches the running program's
 * control object on the session bus (starting the program for start, toggle and lock), calls one
 * method and prints the program's status. runWhile needs no tray program: it holds its own power
 * assertion while a child command runs and passes on the termination signals that other processes
 * send.
 */
#include "CommandLine.h"

#include "Doctor.h"
#include "Engine/DurationText.h"
#include "Engine/PowerManagement.h"
#include "Engine/SleepManager.h"
#include "Platform/Linux/DBusControlService.h"
#include "Platform/Linux/GraphicalSession.h"
#include "Platform/Linux/LinuxClock.h"
#include "Platform/Linux/LockGuard/LockGuardProtocol.h"
#include "Platform/Linux/Power/LinuxPowerManagement.h"
#include "Translations.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSocketNotifier>
#include <QStringList>

#include <sys/signalfd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace CommandLine {

namespace {

// Only names in this list get past run's final check; help, version, run and doctor are also
// listed, but run answers them before that check.
const QStringList commands{QStringLiteral("start"),  QStringLiteral("stop"),   QStringLiteral("toggle"),
                           QStringLiteral("extend"), QStringLiteral("status"), QStringLiteral("lock"),
                           QStringLiteral("run"),    QStringLiteral("doctor"), QStringLiteral("help"),
                           QStringLiteral("--help"), QStringLiteral("-h"),     QStringLiteral("--version")};

// Marked with QT_TRANSLATE_NOOP so the translation tools collect it; run translates it in the
// "CommandLine" context at print time and drops its final newline, since say adds one.
const char *usageText =
    QT_TRANSLATE_NOOP("CommandLine", "Usage: quillmoth [COMMAND]\n"
                                     "\n"
                                     "Without a command, starts Quillmoth in the system tray.\n"
                                     "\n"
                                     "Commands for the running program:\n"
                                     "  start [DURATION]        keep awake for DURATION (30m, 2h, 1h30m, forever),\n"
                                     "                          or for the length chosen in the panel\n"
                                     "  start --until HH:MM     keep awake until that time (today, or tomorrow\n"
                                     "                          once it has passed)\n"
                                     "  stop                    stop keeping awake\n"
                                     "  toggle                  start keeping awake, or stop if a session runs\n"
                                     "  extend DURATION         add DURATION to the running session\n"
                                     "  status [--json]         show what Quillmoth is doing\n"
                                     "  lock                    lock the screen\n"
                                     "\n"
                                     "Works without the tray program too:\n"
                                     "  run [--display] -- COMMAND [ARG...]\n"
                                     "                          keep awake (and with --display, keep the display on)\n"
                                     "                          while COMMAND runs; exits with its status\n"
                                     "  doctor [--json]         check what this desktop offers Quillmoth\n"
                                     "\n"
                                     "  -h, --help              show this help\n"
                                     "  --version               show the version\n");

// Flushes at once so each line has left the process before a later blocking bus call or the exit.
void say(const QString &text)
{
    std::fputs(qPrintable(text + u'\n'), stdout);
    std::fflush(stdout);
}

// Returns the status it is given (1 by default), so callers can write "return fail(...)"; every
// message starts with "quillmoth: " on stderr.
int fail(const QString &text, int status = 1)
{
    std::fputs(qPrintable(QStringLiteral("quillmoth: ") + text + u'\n'), stderr);
    return status;
}

// Usage mistakes exit with 2, not fail's default 1, and add a hint line pointing at --help.
int usageError(const QString &text)
{
    fail(text, 2);
    std::fputs(qPrintable(QCoreApplication::translate("CommandLine", "Try 'quillmoth --help'.") + u'\n'), stderr);
    return 2;
}

// The running program's control object, or an explanation of why it cannot be reached.
struct Remote
{
    // Null exactly when problem holds the reason; connectToProgram's success path leaves problem
    // empty.
    std::unique_ptr<QDBusInterface> object;
    QString problem;
};

// With `startIfNeeded`, a program that is not running is started by the session bus (from the
// installed session service file); the bus answers once the new program owns its name.
Remote connectToProgram(bool startIfNeeded)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return {nullptr, QCoreApplication::translate("CommandLine", "no session bus, so Quillmoth cannot be reached")};
    QDBusConnectionInterface *busInterface = bus.interface();
    // The owner is the unique connection name behind the well-known service name; an invalid reply
    // or an empty name both mean no program holds it.
    QDBusReply<QString> owner = busInterface->serviceOwner(DBusControlService::serviceName);
    if ((!owner.isValid() || owner.value().isEmpty()) && startIfNeeded) {
        // Asks the bus to activate the service and blocks until the bus answers.
        const QDBusReply<void> started = busInterface->startService(DBusControlService::serviceName);
        const QDBusError &error = started.error();
        // No service file (run from the build folder): the program is simply not running.
        if (!started.isValid() && error.type() != QDBusError::ServiceUnknown)
            return {
                nullptr,
                QCoreApplication::translate("CommandLine", "Quillmoth could not be started: %1").arg(error.message())};
        // Read again after activation, because only the owner found here is used from now on.
        owner = busInterface->serviceOwner(DBusControlService::serviceName);
    }
    if (!owner.isValid() || owner.value().isEmpty())
        return {nullptr,
                QCoreApplication::translate("CommandLine", "Quillmoth is not running (start it with 'quillmoth')")};
    // A session bus shared with other accounts lets any of them take the name first: talk only to
    // a program of this account, and to that one connection, so the name cannot change hands
    // between the check and the call.
    const QDBusReply<uint> uid = bus.interface()->serviceUid(owner.value());
    // Compares the owning connection's user id with this process's real uid; a failed lookup
    // counts as a mismatch.
    if (!uid.isValid() || uid.value() != ::getuid())
        return {nullptr,
                QCoreApplication::translate(
                    "CommandLine", "the Quillmoth on this session bus belongs to another account; not using it")};
    return {std::make_unique<QDBusInterface>(owner.value(), DBusControlService::objectPath,
                                             DBusControlService::interfaceName, bus),
            {}};
}

// Blocks until the reply comes. Any error reply is printed and gives status 1; a successful
// reply's values are ignored and give 0.
int call(QDBusInterface &object, const QString &method, const QVariantList &args = {})
{
    const QDBusMessage reply = object.callWithArgumentList(QDBus::Block, method, args);
    if (reply.type() == QDBusMessage::ErrorMessage)
        return fail(reply.errorMessage());
    return 0;
}

// The "Kept Awake By…" list as JSON, from the control interface's property.
QJsonArray holdersJson(const QVariant &property)
{
    // The holder list arrives as a marshalled array of maps, so it is demarshalled first; a
    // property of any other shape yields an empty JSON array.
    QJsonArray list;
    const auto holders = property.canConvert<QDBusArgument>()
                             ? qdbus_cast<QList<QVariantMap>>(property.value<QDBusArgument>())
                             : QList<QVariantMap>();
    for (const QVariantMap &holder : holders)
        list.append(QJsonObject::fromVariantMap(holder));
    return list;
}

// Plain output is only the Status string. JSON output first asks the program to refresh its holder
// list (waiting at most 3000 ms and ignoring the reply), then reads all properties with a single
// GetAll.
int printStatus(QDBusInterface &object, bool json)
{
    // The list of other programs keeping the computer awake is read afresh for the report.
    if (json)
        object.connection().call(QDBusMessage::createMethodCall(object.service(), object.path(), object.interface(),
                                                                QStringLiteral("RefreshKeptAwakeBy")),
                                 QDBus::Block, 3000);
    // Read every property in one round trip so the fields belong together.
    QDBusInterface properties(object.service(), object.path(), QStringLiteral("org.freedesktop.DBus.Properties"),
                              object.connection());
    const QDBusReply<QVariantMap> reply = properties.call(QStringLiteral("GetAll"), DBusControlService::interfaceName);
    if (!reply.isValid())
        return fail(reply.error().message());
    const QVariantMap values = reply.value();
    if (!json) {
        say(values.value(QStringLiteral("Status")).toString());
        return 0;
    }
    // Turns an empty string property into JSON null, so, for example, an empty EndDate appears as
    // null rather than "".
    const auto text = [&](const char *key) {
        const QString value = values.value(QLatin1String(key)).toString();
        return value.isEmpty() ? QJsonValue() : QJsonValue(value);
    };
    const QJsonObject object_{
        {QStringLiteral("active"), values.value(QStringLiteral("Active")).toBool()},
        {QStringLiteral("startDate"), text("StartDate")},
        {QStringLiteral("endDate"), text("EndDate")},
        {QStringLiteral("status"), text("Status")},
        {QStringLiteral("lidStatus"), text("LidStatus")},
        {QStringLiteral("awake"), values.value(QStringLiteral("Awake")).toBool()},
        {QStringLiteral("rule"), text("AutomaticRule")},
        {QStringLiteral("keptAwakeBy"), holdersJson(values.value(QStringLiteral("KeptAwakeBy")))},
    };
    say(QString::fromUtf8(QJsonDocument(object_).toJson(QJsonDocument::Compact)));
    return 0;
}

// Checks the argument counts first. "start --until" must be tested before plain start: "start
// --until 17:30" has two arguments, which plain start would refuse. stop, toggle and lock take
// none.
int remoteCommand(const QString &command, const QStringList &args)
{
    if (command == QLatin1String("status")) {
        if (args.size() > 1 || (args.size() == 1 && args[0] != QLatin1String("--json")))
            return usageError(QCoreApplication::translate("CommandLine", "status takes only --json"));
    } else if (command == QLatin1String("start") && args.value(0) == QLatin1String("--until")) {
        if (args.size() != 2)
            return usageError(
                QCoreApplication::translate("CommandLine", "--until needs one time of day, such as 17:30"));
    } else if (command == QLatin1String("start")) {
        if (args.size() > 1)
            return usageError(QCoreApplication::translate("CommandLine", "start takes at most one duration"));
    } else if (command == QLatin1String("extend")) {
        if (args.size() != 1)
            return usageError(
                QCoreApplication::translate("CommandLine", "extend needs one duration, such as 15m or 1h"));
    } else if (!args.isEmpty()) {
        return usageError(QCoreApplication::translate("CommandLine", "%1 takes no arguments").arg(command));
    }

    // Check the input before looking for the program, so a typo is reported as such.
    DurationText::Parsed duration;
    // Two arguments after start are only possible in the --until form, so args[1] is the time of
    // day, resolved against the current local time.
    if (command == QLatin1String("start") && args.size() == 2) {
        duration = DurationText::parseUntil(args[1], QDateTime::currentDateTime());
        if (!duration.ok)
            return usageError(duration.error);
    } else if (command == QLatin1String("start") && !args.isEmpty()) {
        // The single argument of plain start, for example "2h" or "1h30m".
        duration = DurationText::parse(args[0]);
        if (!duration.ok)
            return usageError(duration.error);
    } else if (command == QLatin1String("extend")) {
        // Parsed like start's duration but with false as the second argument; a parse error is
        // reported as a usage error before any bus work.
        duration = DurationText::parse(args[0], false);
        if (!duration.ok)
            return usageError(duration.error);
    }

    // Commands that ask for something to happen start the program; asking about it, or stopping
    // or extending a session it cannot have, does not.
    const bool startsProgram =
        command == QLatin1String("start") || command == QLatin1String("toggle") || command == QLatin1String("lock");
    Remote remote = connectToProgram(startsProgram);
    if (!remote.object)
        return fail(remote.problem);
    QDBusInterface &object = *remote.object;

    int status = 0;
    // A non-empty argument list here can only be the already checked --json.
    if (command == QLatin1String("status"))
        return printStatus(object, !args.isEmpty());
    if (command == QLatin1String("start")) {
        // No argument uses the panel's length. A parsed duration with seconds goes to StartFor.
        // One that parsed without a seconds value goes to StartUnlimited.
        if (args.isEmpty())
            status = call(object, QStringLiteral("Start"));
        else if (duration.seconds)
            status = call(object, QStringLiteral("StartFor"), {*duration.seconds});
        else
            status = call(object, QStringLiteral("StartUnlimited"));
    } else if (command == QLatin1String("stop")) {
        status = call(object, QStringLiteral("Stop"));
    } else if (command == QLatin1String("toggle")) {
        status = call(object, QStringLiteral("Toggle"));
    } else if (command == QLatin1String("extend")) {
        status = call(object, QStringLiteral("Extend"), {*duration.seconds});
    } else if (command == QLatin1String("lock")) {
        // Returns the Lock call's result alone, without printing status afterwards.
        return call(object, QStringLiteral("Lock"));
    }
    // After a successful change the plain status line is printed, so the user sees the result of
    // stop, toggle, extend or start.
    return status != 0 ? status : printStatus(object, false);
}

// Keeps the machine awake for as long as a child command runs, on its own power assertion,
// so it works whether or not the tray program runs. Termination signals sent to us by another
// process are passed on to the command; those from the terminal already reached it.
int runWhile(const QStringList &args)
{
    // Only options before "--" are read, and --display is the only one accepted; any other option
    // is a usage error.
    bool display = false;
    qsizetype i = 0;
    for (; i < args.size() && args[i] != QLatin1String("--"); ++i) {
        if (args[i] == QLatin1String("--display"))
            display = true;
        else
            return usageError(QCoreApplication::translate("CommandLine", "unknown option for run: %1").arg(args[i]));
    }
    // For "run --display -- make all", i stops at 1 and command is [make, all]; with no "--" at
    // all, i equals the list size and the usage error follows.
    const QStringList command = args.mid(i + 1);
    if (i == args.size() || command.isEmpty())
        return usageError(
            QCoreApplication::translate("CommandLine", "run needs a command after --, as in: quillmoth run -- make"));

    // Our termination signals arrive through a descriptor; the child gets the default mask.
    sigset_t blocked;
    // SIGINT, SIGTERM and SIGHUP are blocked before the signalfd is made, so they queue on the
    // descriptor instead of ending this process while the child still runs.
    sigemptyset(&blocked);
    for (int number : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&blocked, number);
    ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
    // CLOEXEC keeps the descriptor out of the child; NONBLOCK lets the read loop stop once the
    // queue is empty.
    const int signalFd = ::signalfd(-1, &blocked, SFD_CLOEXEC | SFD_NONBLOCK);

    LinuxClock clock;
    LinuxPowerManagement power(clock, QDBusConnection::systemBus(), QDBusConnection::sessionBus());
    // With --display the assertion also keeps the display from sleeping; otherwise only system
    // sleep is held off.
    const auto type = display ? AssertionType::preventUserIdleDisplaySleep : AssertionType::preventUserIdleSystemSleep;
    const QString name = QFileInfo(command.first()).fileName();
    // If the assertion cannot be held, a message is printed but the command still runs.
    const auto id = power.createAssertion(
        type, QCoreApplication::translate("CommandLine", "Keeping the computer awake while %1 runs").arg(name), &power,
        [](PowerManagement::AssertionID, bool held) {
            if (!held)
                fail(QCoreApplication::translate("CommandLine",
                                                 "could not keep the computer awake; running the command anyway"));
        });

    QProcess child;
    child.setProgram(command.first());
    child.setArguments(command.mid(1));
    // The child shares this process's stdout, stderr and stdin, so it behaves as if run directly
    // in the terminal.
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.setInputChannelMode(QProcess::ForwardedInputChannel);
    // Runs in the child after fork and before exec: the blocked mask is inherited across fork, so
    // the child gets these signals unblocked again.
    child.setChildProcessModifier([blocked] { ::sigprocmask(SIG_UNBLOCK, &blocked, nullptr); });

    int status = 0;
    QObject::connect(&child, &QProcess::finished, [&](int code, QProcess::ExitStatus how) {
        // A normal exit passes the child's code through; a crash exit becomes 128 plus the
        // reported code, following the shell's form for commands ended by a signal.
        status = how == QProcess::NormalExit ? code : 128 + code;
        QCoreApplication::exit(0);
    });
    QObject::connect(&child, &QProcess::errorOccurred, [&](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        // These are the shell's codes: 127 when a path with a slash does not exist or the error
        // says no such file, and 126 when the command exists but cannot run.
        const bool missing = !QFileInfo::exists(command.first()) && command.first().contains(u'/');
        status = missing || child.errorString().contains(QLatin1String("No such file")) ? 127 : 126;
        fail(QCoreApplication::translate("CommandLine", "cannot run %1: %2").arg(command.first(), child.errorString()));
        QCoreApplication::exit(0);
    });

    // Each activation drains every queued signal record from the descriptor.
    QSocketNotifier notifier(signalFd, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        signalfd_siginfo info;
        while (::read(signalFd, &info, sizeof info) == ssize_t(sizeof info)) {
            // Signals raised by the kernel, such as Ctrl+C from the terminal, already reached the
            // child's process group, so only those sent by another process are passed on, and only
            // once the child has a pid.
            if (info.ssi_code != SI_KERNEL && child.processId() > 0)
                ::kill(pid_t(child.processId()), int(info.ssi_signo));
        }
    });

    // The event loop runs until the finished or errorOccurred handler calls exit; the assertion is
    // then released and the child's status returned.
    child.start();
    QCoreApplication::exec();
    power.releaseAssertion(id);
    ::close(signalFd);
    return status;
}

} // namespace

namespace {
// Reduces an argument to the bare option name before the lookup. "--platform=offscreen" loses one
// dash, then the other and everything after "=", leaving "platform"; an argument without a leading
// dash is never a Qt option.
bool isQtOption(const QString &argument)
{
    // Qt's own options, with one dash or two, as QGuiApplication and QApplication take them.
    static const QStringList options{QStringLiteral("platform"),      QStringLiteral("platformpluginpath"),
                                     QStringLiteral("platformtheme"), QStringLiteral("plugin"),
                                     QStringLiteral("qmljsdebugger"), QStringLiteral("qwindowgeometry"),
                                     QStringLiteral("qwindowicon"),   QStringLiteral("qwindowtitle"),
                                     QStringLiteral("reverse"),       QStringLiteral("session"),
                                     QStringLiteral("display"),       QStringLiteral("geometry"),
                                     QStringLiteral("name"),          QStringLiteral("title"),
                                     QStringLiteral("visual"),        QStringLiteral("style"),
                                     QStringLiteral("stylesheet"),    QStringLiteral("widgetcount"),
                                     QStringLiteral("sync"),          QStringLiteral("nograb"),
                                     QStringLiteral("dograb")};
    QString name = argument;
    if (name.startsWith(QLatin1String("--")))
        name.remove(0, 1);
    if (!name.startsWith(u'-'))
        return false;
    name = name.mid(1).section(u'=', 0, 0);
    return options.contains(name);
}
} // namespace

// Needs at least one argument. An unknown option still counts as a command, so run reports it
// instead of the tray program starting.
bool isCommand(int argc, char **argv)
{
    // Qt's options and the lock's resume flag go to the tray program; anything else is a command
    // (an unknown option is then reported as such).
    if (argc < 2)
        return false;
    // Decoded with the local 8-bit encoding, as the system passes arguments.
    const QString first = QString::fromLocal8Bit(argv[1]);
    return first != QLatin1String(LockGuard::resumeLockedFlag) && !isQtOption(first);
}

// Words the refusal as an unknown option when the argument starts with a dash, else as an unknown
// command; both exit with 2.
int refuseArgument(const QString &argument)
{
    return usageError(argument.startsWith(u'-')
                          ? QCoreApplication::translate("CommandLine", "unknown option: %1").arg(argument)
                          : QCoreApplication::translate("CommandLine", "unknown command: %1").arg(argument));
}

int run(int argc, char **argv)
{
    // The doctor looks at the display as the tray program would (which Qt platform it gets, what
    // the compositor offers): it connects to it when there is one.
    const bool doctor = argc > 1 && std::strcmp(argv[1], "doctor") == 0;
    std::unique_ptr<QCoreApplication> app;
    // A GUI application is built only when a graphical session can be used, so the doctor still
    // runs without a display; every other command needs only a core application.
    if (doctor && GraphicalSession::isUsable(argc, argv, nullptr))
        app = std::make_unique<QGuiApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quillmoth"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLMOTH_VERSION));
    installTranslations(*app);
    // takeFirst needs a non-empty list, so run expects at least one argument, as isCommand's argc
    // check ensures.
    QStringList args = QCoreApplication::arguments().mid(1);
    const QString command = args.takeFirst();

    if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help")) {
        // The usage text ends with a newline, and say adds its own, so one is chopped off.
        say(QCoreApplication::translate("CommandLine", usageText).chopped(1));
        return 0;
    }
    if (command == QLatin1String("--version")) {
        say(QStringLiteral("quillmoth %1").arg(QStringLiteral(QUILLMOTH_VERSION)));
        return 0;
    }
    // run and doctor are handled before the name check and before any bus lookup, so they work
    // without the tray program.
    if (command == QLatin1String("run"))
        return runWhile(args);
    if (command == QLatin1String("doctor"))
        return Doctor::run(args);
    // Any other argument starting with a dash is an unknown option.
    if (command.startsWith(u'-'))
        return usageError(QCoreApplication::translate("CommandLine", "unknown option: %1").arg(command));
    if (!commands.contains(command))
        return usageError(QCoreApplication::translate("CommandLine", "unknown command: %1").arg(command));
    // Only start, stop, toggle, extend, status and lock get here.
    return remoteCommand(command, args);
}

} // namespace CommandLine
