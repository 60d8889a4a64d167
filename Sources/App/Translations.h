#pragma once

class QCoreApplication;

// Loads the program's catalogue (compiled into its resources) and Qt's own for the user's
// languages, and installs them on the application, which keeps them (English needs none); and
// the desktop's name for the logo key in shortcut hints (DesktopKeyNames).
void installTranslations(QCoreApplication &app);
