#include "AppDelegate.h"
#include "Platform/Linux/GraphicalSession.h"
#include "Platform/Linux/SignalWatcher.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    // Before anything else (and before any thread exists): a termination signal during start-up
    // waits for the event loop instead of killing a half-built program.
    SignalWatcher::holdUntilLoopRuns();

    // Qt's display plugins abort the process when their display cannot be reached; say why
    // instead.
    QString why;
    if (!GraphicalSession::isUsable(argc, argv, &why)) {
        std::fprintf(stderr, "Quillmoth needs a graphical session and cannot start without one: %s.\n",
                     qPrintable(why));
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmoth"));
    QApplication::setOrganizationDomain(QStringLiteral("tarnwick.com"));
    QApplication::setDesktopFileName(QStringLiteral("com.tarnwick.quillmoth"));
    // A menu-bar utility: closing its windows never ends it.
    QApplication::setQuitOnLastWindowClosed(false);

    AppDelegate delegate;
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
