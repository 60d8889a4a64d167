// Shortcut hints name the logo key as the desktop does: "Meta" on KDE Plasma, "Super" elsewhere.
#include "Platform/Linux/Desktop/DesktopKeyNames.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QTest>

class DesktopKeyNamesTest : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives a colon-separated desktop list and the native text expected; "plasma:KDE"
    // shows that KDE is recognised even when it is not the first entry, and the empty string takes
    // the non-Plasma branch.
    void logoKey_data()
    {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QString>("text");
        QTest::newRow("Plasma") << "KDE"
                                << "Meta+Ctrl+Alt+L";
        QTest::newRow("Plasma, listed second") << "plasma:KDE"
                                               << "Meta+Ctrl+Alt+L";
        QTest::newRow("GNOME") << "ubuntu:GNOME"
                               << "Super+Ctrl+Alt+L";
        QTest::newRow("Xfce") << "XFCE"
                              << "Super+Ctrl+Alt+L";
        QTest::newRow("unknown") << ""
                                 << "Super+Ctrl+Alt+L";
    }
    void logoKey()
    {
        QFETCH(QString, desktop);
        QFETCH(QString, text);
        DesktopKeyNames names(desktop);
        // DesktopKeyNames works as a Qt translator, so only while it is installed does
        // QKeySequence's native text change; it is removed at the end of the row, before `names`
        // goes out of scope.
        QCoreApplication::installTranslator(&names);
        const QKeySequence lock(Qt::CTRL | Qt::ALT | Qt::META | Qt::Key_L);
        QCOMPARE(lock.toString(QKeySequence::NativeText), text);
        // Other texts are left alone, and the portable form stays Qt's.
        QCOMPARE(QKeySequence(Qt::CTRL | Qt::Key_Q).toString(QKeySequence::NativeText), QStringLiteral("Ctrl+Q"));
        // The portable form must not be translated, or shortcuts saved in that form would stop
        // matching once read back.
        QCOMPARE(lock.toString(QKeySequence::PortableText), QStringLiteral("Meta+Ctrl+Alt+L"));
        QCoreApplication::removeTranslator(&names);
    }
};

QTEST_GUILESS_MAIN(DesktopKeyNamesTest)
#include "tst_desktopkeynames.moc"
