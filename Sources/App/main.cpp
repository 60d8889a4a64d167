#include "AppDelegate.h"
#include "CommandLine.h"
#include "Platform/Linux/GraphicalSession.h"
#include "Platform/Linux/LockGuard/LockGuardProtocol.h"
#include "Platform/Linux/SignalWatcher.h"
#include "Platform/Linux/X11/X11LockGuardCover.h"
#include "Translations.h"

#include <QApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {
// Whether the lock guard started this process: its socket is on the agreed descriptor, and the
// other end belongs to our parent. A hand-typed --resume-locked has neither.
bool startedByLockGuard()
{
    struct stat st
    {};
    if (::fstat(LockGuard::socketFd, &st) != 0 || !S_ISSOCK(st.st_mode))
        return false;
    ucred peer{};
    socklen_t length = sizeof peer;
    return ::getsockopt(LockGuard::socketFd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.pid == ::getppid();
}
} // namespace

int main(int argc, char **argv)
{
    // A command for the running program (or `run`): no tray, no display needed.
    if (CommandLine::isCommand(argc, argv))
        return CommandLine::run(argc, argv);

    // Before anything else (and before any thread exists): a termination signal during start-up
    // waits for the event loop instead of killing a half-built program.
    SignalWatcher::holdUntilLoopRuns();

    // Restarted by the lock guard while locked: its socket is on a fixed descriptor.
    int guardSocket = -1;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], LockGuard::resumeLockedFlag) == 0)
            guardSocket = LockGuard::socketFd;
    if (guardSocket >= 0 && !startedByLockGuard()) {
        std::fprintf(stderr, "quillmoth: %s is used only by the lock guard\n", LockGuard::resumeLockedFlag);
        return 2;
    }
    // Qt's display plugins abort the process when their display cannot be reached; say why
    // instead.
    QString why;
    if (!GraphicalSession::isUsable(argc, argv, &why)) {
        std::fprintf(stderr, "Quillmoth needs a graphical session and cannot start without one: %s.\n",
                     qPrintable(why));
        return 1;
    }

    // Under the lock's grab, Qt's own compose handling keeps dead keys and compose working in
    // the password field; an input method the user chose is left alone.
    if (!qEnvironmentVariableIsSet("QT_IM_MODULE"))
        qputenv("QT_IM_MODULE", "compose");
    // Every Qt Quick window (the panel, the lock views) draws with the software renderer: they
    // are small or mostly still, and it needs no GL context per window.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    X11LockGuardCover::installAccessibility();
    QApplication app(argc, argv);
    // Qt took its own options out; anything left but the resume flag is a mistake.
    for (const QString &argument : app.arguments().mid(1))
        if (argument != QLatin1String(LockGuard::resumeLockedFlag))
            return CommandLine::refuseArgument(argument);
    QApplication::setApplicationName(QStringLiteral("Quillmoth"));
    QApplication::setOrganizationDomain(QStringLiteral("tarnwick.com"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLMOTH_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("com.tarnwick.quillmoth"));
    // A menu-bar utility: closing its windows never ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    installTranslations(app);

    AppDelegate delegate(guardSocket);
    if (!delegate.applicationDidFinishLaunching()) {
        // Another copy running is the one quiet reason not to start.
        if (delegate.launchError().isEmpty())
            return 0;
        std::fprintf(stderr, "Quillmoth cannot start: %s\n", qPrintable(delegate.launchError()));
        return 1;
    }
    app.exec();
    // Shutting down: a second termination signal ends the process at once. What the session
    // holds (logind locks, the instance lock) is released by the kernel with it.
    SignalWatcher::restoreDefaults();
    delegate.applicationWillTerminate();
    return 0;
}
