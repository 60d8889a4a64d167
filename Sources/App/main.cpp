#include "AppDelegate.h"
#include "Platform/Linux/LockGuardProtocol.h"

#include <QApplication>

#include <cstring>

int main(int argc, char **argv)
{
    // Restarted by the lock guard while locked: its socket is on a fixed descriptor.
    int guardSocket = -1;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], LockGuard::resumeLockedFlag) == 0)
            guardSocket = LockGuard::socketFd;
    // Under the lock's grab, Qt's own compose handling keeps dead keys and compose working in
    // the password field; an input method the user chose is left alone.
    if (!qEnvironmentVariableIsSet("QT_IM_MODULE"))
        qputenv("QT_IM_MODULE", "compose");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmoth"));
    QApplication::setOrganizationDomain(QStringLiteral("tarnwick.com"));
    QApplication::setDesktopFileName(QStringLiteral("com.tarnwick.quillmoth"));
    // A menu-bar utility: closing its windows never ends it.
    QApplication::setQuitOnLastWindowClosed(false);

    AppDelegate delegate(guardSocket);
    if (!delegate.applicationDidFinishLaunching())
        return 0;
    app.exec();
    delegate.applicationWillTerminate();
    return 0;
}
