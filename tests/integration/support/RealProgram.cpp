/*
 * Runs the program under test as a child QProcess. It runs in a scratch home whose config,
 * runtime, cache and data folders environment() creates, and it sees the test buses and the chosen
 * display. launch() only execs the program, while start() also waits for "ready" on standard
 * error. errors() keeps everything read from standard error in errors_, so start's polling and
 * qmlWarnings() both see all output so far. acceptPassword() only records variables in
 * extraEnvironment, so it must come before environment() or start() to have any effect.
 */
#include "RealProgram.h"

#include "TestBuses.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <pwd.h>
#include <unistd.h>

RealProgram::RealProgram(const TestBuses &buses, const QString &display) : buses_(buses), display_(display) {}

QString RealProgram::settingsPath() const
{
    // The file lies under "config", the same folder environment() hands the program as
    // XDG_CONFIG_HOME, so this is the file the program reads.
    return home_.filePath(QStringLiteral("config/com.tarnwick.quillmoth.conf"));
}

QString RealProgram::configHome() const { return home_.filePath(QStringLiteral("config")); }

void RealProgram::writeSettings(const QByteArray &contents) const
{
    // The folder is made here because a test may write settings before environment() has ever
    // created it; if the file cannot be opened, nothing is written and nothing is reported.
    QDir().mkpath(home_.filePath(QStringLiteral("config")));
    QFile file(settingsPath());
    if (file.open(QIODevice::WriteOnly))
        file.write(contents);
}

bool RealProgram::settingsSay(const QByteArray &line) const
{
    QFile file(settingsPath());
    // Whole lines are compared byte for byte, so a line with trailing spaces or a carriage return
    // does not match; a missing file gives false.
    return file.open(QIODevice::ReadOnly) && file.readAll().split('\n').contains(line);
}

QByteArray RealProgram::errors()
{
    // readAllStandardError drains QProcess's buffer, so each call appends the new bytes to
    // errors_; only launch() clears them.
    errors_ += process.readAllStandardError();
    return errors_;
}

QByteArrayList RealProgram::qmlWarnings()
{
    QByteArrayList found;
    for (const QByteArray &line : errors().split('\n'))
        if (line.contains("qrc:/qt/qml/") || line.contains("QQmlEngine") || line.contains("QML "))
            found << line;
    return found;
}

QProcessEnvironment RealProgram::environment() const
{
    QProcessEnvironment env = buses_.environment();
    env.insert(QStringLiteral("HOME"), home_.path());
    // XDG_CONFIG_HOME maps to home/config and each other variable to a folder with its own name,
    // such as home/XDG_RUNTIME_DIR; each is set to owner-only access, as the XDG runtime folder
    // requires.
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
        const QString folder = home_.filePath(
            QString::fromLatin1(name) == u"XDG_CONFIG_HOME" ? QStringLiteral("config") : QString::fromLatin1(name));
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QString::fromLatin1(name), folder);
    }
    // Without a display the program gets the offscreen platform and no DISPLAY, so it opens no X
    // connection; with one it is forced onto xcb.
    if (display_.isEmpty()) {
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        env.insert(QStringLiteral("DISPLAY"), display_);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }
    // The session kind is the test's to choose (the tester's own desktop must not leak in).
    for (const char *name : {"WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "XDG_SESSION_ID"})
        env.remove(QString::fromLatin1(name));
    // The program says "ready" on this category once its launch is done.
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("com.tarnwick.quillmoth.app.debug=true"));
    // Inserted last, so extraEnvironment entries, such as acceptPassword's LD_PRELOAD, override
    // anything set above.
    env.insert(extraEnvironment);
    return env;
}

bool RealProgram::launch(const QProcessEnvironment &env)
{
    // Clearing errors_ keeps a relaunch from seeing the previous run's "ready".
    errors_.clear();
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(executable, {});
    return process.waitForStarted(5000);
}

bool RealProgram::start()
{
    if (!launch(environment()))
        return false;
    // The wait also ends as soon as the process stops running; the second check then decides, so a
    // crash before "ready" gives false without waiting the full 20 s.
    const bool ready =
        waitUntil([&] { return errors().contains("ready") || process.state() != QProcess::Running; }, 20000)
        && errors().contains("ready");
    if (!ready)
        qWarning().noquote() << "the program did not become ready:" << errors();
    return ready;
}

bool RealProgram::stop(int signal)
{
    ::kill(pid_t(process.processId()), signal);
    if (!process.waitForFinished(10000)) {
        qWarning() << "the program did not end within 10 s of signal" << signal;
        return false;
    }
    // A program killed by the signal itself, rather than handling it, reports CrashExit and so
    // counts as a failure here.
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    qWarning() << "the program ended with" << process.exitStatus() << "code" << process.exitCode();
    return false;
}

namespace {
QString accountName()
{
    // The name of the account running the test, or empty when it has no passwd entry.
    const passwd *entry = getpwuid(getuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

QString pamWrapper(const QString &option)
{
    QProcess p;
    p.start(QStringLiteral("pkg-config"), {option, QStringLiteral("pam_wrapper")});
    p.waitForFinished(10000);
    // Empty when pkg-config is missing or fails; the caller then finds no such file.
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}
} // namespace

bool RealProgram::acceptPassword(const QString &password)
{
    // The --libs output is used directly as the library's path; the QFile::exists check below
    // rejects anything that is not one.
    const QString library = pamWrapper(QStringLiteral("--libs"));
    const QString matrix = pamWrapper(QStringLiteral("--variable=modules")) + QStringLiteral("/pam_matrix.so");
    // Returns before writing anything when either the wrapper or the pam_matrix module is absent.
    if (!QFile::exists(library) || !QFile::exists(matrix))
        return false;
    const QString folder = home_.filePath(QStringLiteral("pam"));
    QDir().mkpath(folder);
    QFile db(folder + QStringLiteral("/passdb"));
    QFile service(folder + QStringLiteral("/quillmoth"));
    if (!db.open(QIODevice::WriteOnly) || !service.open(QIODevice::WriteOnly))
        return false;
    // A passdb line is account:password:service; the service field is the same name as the service
    // file written next.
    db.write((accountName() + u':' + password + QStringLiteral(":quillmoth\n")).toUtf8());
    // Both auth and account go through pam_matrix with this passdb (%1 is the module, %2 the
    // database), so only this account and password pass.
    service.write(QStringLiteral("auth required %1 passdb=%2\naccount required %1 passdb=%2\n")
                      .arg(matrix, db.fileName())
                      .toUtf8());
    extraEnvironment.insert(QStringLiteral("LD_PRELOAD"), library);
    extraEnvironment.insert(QStringLiteral("PAM_WRAPPER"), QStringLiteral("1"));
    // Points the wrapped PAM at this folder's service files instead of the system's.
    extraEnvironment.insert(QStringLiteral("PAM_WRAPPER_SERVICE_DIR"), folder);
    return true;
}
