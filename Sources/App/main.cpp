#include "AppDelegate.h"
#include "CommandLine.h"

#include <QApplication>

int main(int argc, char **argv)
{
    if (CommandLine::isCommand(argc, argv))
        return CommandLine::run(argc, argv);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmoth"));
    QApplication::setOrganizationDomain(QStringLiteral("tarnwick.com"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLMOTH_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("com.tarnwick.quillmoth"));
    // A menu-bar utility: closing its windows never ends it.
    QApplication::setQuitOnLastWindowClosed(false);

    AppDelegate delegate;
    if (!delegate.applicationDidFinishLaunching())
        return 0;
    app.exec();
    delegate.applicationWillTerminate();
    return 0;
}
