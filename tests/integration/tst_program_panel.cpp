// The real program on a desktop without a tray: the panel opens as a window at launch and
// closing it quits. In passing, the panel is photographed in its main states, light and dark
// (the desktop portal's colour scheme), into build/screenshots/.
#include "DesktopTools.h"
#include "RealProgram.h"
#include "Screenshots.h"
#include "TestBuses.h"
#include "XvfbDisplay.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {
bool isYellow(const QColor &c) { return c.red() > 230 && c.green() > 190 && c.blue() < 60; }
} // namespace

class ProgramPanelTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestBuses> buses;
    std::unique_ptr<DBusMock> logind;
    std::unique_ptr<DBusMock> portal;
    XvfbDisplay display;
    std::unique_ptr<TestDesktop> desktop;

    QString panelWindow() const
    {
        const auto out =
            desktop->run(QStringLiteral("xdotool"),
                         {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                          QStringLiteral("--name"), QStringLiteral("^Quillmoth$")});
        return out ? QString::fromLatin1(out->split('\n').value(0)) : QString();
    }

    // Photographs the panel once its animations settled. The picture is cut from the whole
    // screen: a window's own contents read back black when OpenGL drew them.
    QImage shoot(const QString &window, const QString &name) const
    {
        const auto info = desktop->run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
        if (!info)
            return {};
        auto field = [&](const char *label) {
            const QRegularExpression re(QStringLiteral("%1:\\s+(-?\\d+)").arg(QLatin1String(label)));
            return re.match(QString::fromUtf8(*info)).captured(1).toInt();
        };
        return screenshot(
            display.name(), name,
            QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height")));
    }

private slots:
    void initTestCase()
    {
        buses = std::make_unique<TestBuses>();
        QVERIFY(buses->start());
        logind = buses->startLogind();
        QVERIFY(logind);
        QVERIFY(display.start());
        desktop = std::make_unique<TestDesktop>(*buses, display.name());
        QVERIFY(desktop->startWindowManager());
        QVERIFY(desktop->startAccessibility());

        // The desktop portal's settings, answering the colour scheme the test sets.
        portal = buses->startObject(false, QStringLiteral("org.freedesktop.portal.Desktop"),
                                    QStringLiteral("/org/freedesktop/portal/desktop"),
                                    QStringLiteral("org.freedesktop.portal.Settings"));
        QVERIFY(portal);
        // With a portal on the bus the session's idle inhibition goes through it as well.
        portal->addMethod(QStringLiteral("org.freedesktop.portal.Inhibit"), QStringLiteral("Inhibit"),
                          QStringLiteral("sua{sv}"), QStringLiteral("o"),
                          QStringLiteral("ret = dbus.ObjectPath('/org/freedesktop/portal/desktop/request/1/t')"));
    }

    void panelWindowWithoutTray_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void panelWindowWithoutTray()
    {
        QFETCH(bool, dark);
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        portal->addMethod(QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"),
                          QStringLiteral("ss"), QStringLiteral("v"),
                          QStringLiteral("ret = dbus.UInt32(%1) if args[1] == 'color-scheme' else dbus.Boolean(True)")
                              .arg(dark ? 1 : 2));

        RealProgram program(*buses, display.name());
        program.extraEnvironment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        program.extraEnvironment.insert(
            QStringLiteral("QT_LOGGING_RULES"),
            QStringLiteral("com.tarnwick.quillmoth.app.debug=true;com.tarnwick.quillmoth.popover.debug=true"));
        program.writeSettings("[General]\nkeepAwakeWithLidClosed=false\ntimerMinutes=60\n");
        QVERIFY(program.start());
        desktop->setProgramPid(program.process.processId());

        // No tray on this desktop: the panel is on screen by itself.
        const QString window = panelWindow();
        QVERIFY2(!window.isEmpty(), "no panel window");
        QVERIFY(waitUntil([&] { return program.errors().contains("popover shown"); }, 20000));

        QImage idle = shoot(window, QStringLiteral("idle-") + look);
        // Names and descriptions (the buttons' hints among them) speak of this computer.
        QStringList foreign = desktop->otherSystemWords();
        QVERIFY2(foreign.isEmpty(), qPrintable(foreign.join(u'\n')));
        QVERIFY(!idle.isNull());
        // The background follows the colour scheme.
        const int lightness = idle.pixelColor(6, idle.height() / 2).lightness();
        QVERIFY2(dark ? lightness < 80 : lightness > 180, qPrintable(QString::number(lightness)));

        // A timed session.
        QVERIFY(desktop->atspiSucceeds(QStringLiteral("press"), QStringLiteral("Keep Awake")));
        QVERIFY(waitUntil([&] { return quillmothInhibitors(*logind, QStringLiteral("idle")) == 1; }));
        QVERIFY(desktop->atspiSucceeds(QStringLiteral("find"), QStringLiteral("Add 15 minutes")));
        QVERIFY(!shoot(window, QStringLiteral("timed-") + look).isNull());

        // A session without a time limit.
        QVERIFY(desktop->atspiSucceeds(QStringLiteral("press"), QStringLiteral("Stop Keeping Awake")));
        QVERIFY(waitUntil([&] { return quillmothInhibitors(*logind, QStringLiteral("idle")) == 0; }));
        QVERIFY(desktop->atspiSucceeds(QStringLiteral("press"), QStringLiteral("No time limit")));
        QVERIFY(waitUntil([&] { return program.settingsSay("noTimeout=true"); }));
        QVERIFY(desktop->atspiSucceeds(QStringLiteral("press"), QStringLiteral("Keep Awake")));
        QVERIFY(waitUntil([&] { return quillmothInhibitors(*logind, QStringLiteral("idle")) == 1; }));
        QVERIFY(!shoot(window, QStringLiteral("unlimited-") + look).isNull());
        QVERIFY(desktop->atspiSucceeds(QStringLiteral("press"), QStringLiteral("Stop Keeping Awake")));

        // Lid-closed mode wanted, but no rule to skip the password yet.
        QVERIFY(desktop->atspiSucceeds(QStringLiteral("press"), QStringLiteral("Awake with lid closed")));
        QVERIFY(waitUntil([&] { return program.settingsSay("keepAwakeWithLidClosed=true"); }));
        QVERIFY(desktop->atspiSucceeds(QStringLiteral("find"), QStringLiteral("Skip password prompts")));
        const QImage lid = shoot(window, QStringLiteral("needs-password-") + look);
        QVERIFY(!lid.isNull());
        // The primary button is yellow while idle.
        bool yellow = false;
        for (int y = 0; y < lid.height() && !yellow; y += 2)
            yellow = isYellow(lid.pixelColor(lid.width() / 3, y));
        QVERIFY(yellow);

        // "More Options" is drawn from the same menu description as the quick menu: its idle
        // lock choice is stored, and the shortcut hints read as the quick menu's do.
        QVERIFY(desktop->atspiSucceeds(QStringLiteral("press"), QStringLiteral("More Options")));
        QVERIFY(desktop->atspiSucceeds(QStringLiteral("press"), QStringLiteral("Lock When Idle")));
        QVERIFY(desktop->atspiSucceeds(QStringLiteral("press"), QStringLiteral("After 5 Minutes")));
        QVERIFY(waitUntil([&] { return program.settingsSay("lockWhenIdleMinutes=5"); }));
        QVERIFY(desktop->atspiSucceeds(QStringLiteral("press"), QStringLiteral("More Options")));
        QVERIFY(desktop->atspiSucceeds(QStringLiteral("press"), QStringLiteral("Keyboard Shortcuts")));
        foreign = desktop->otherSystemWords(); // the shortcut hints
        QVERIFY2(foreign.isEmpty(), qPrintable(foreign.join(u'\n')));
        QVERIFY(desktop->atspiSucceeds(QStringLiteral("press"), QStringLiteral("Use Keyboard Shortcuts")));
        QVERIFY(waitUntil([&] { return program.settingsSay("keyboardShortcutsEnabled=false"); }));

        QVERIFY2(program.qmlWarnings().isEmpty(), program.qmlWarnings().join('\n').constData());

        // Closing the window quits the program.
        QVERIFY(display.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}));
        QVERIFY(display.xdotool({QStringLiteral("key"), QStringLiteral("alt+F4")}));
        QVERIFY(program.process.waitForFinished(10000));
        QCOMPARE(program.process.exitCode(), 0);
    }

    // Without a tray the window is the only way in: it stays on screen through About, the note
    // editor and a lock, and a second launch brings it back to the front.
    void panelWindowStaysAndComesBack()
    {
        RealProgram program(*buses, display.name());
        program.extraEnvironment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        program.writeSettings("[General]\nkeepAwakeWithLidClosed=false\n");
        QVERIFY(program.acceptPassword(QStringLiteral("right horse")));
        QVERIFY(program.start());
        desktop->setProgramPid(program.process.processId());
        const QString window = panelWindow();
        QVERIFY2(!window.isEmpty(), "no panel window");
        const auto stillShown = [&] {
            // Give a wrong hide its moment to happen.
            QTest::qWait(500);
            const auto out = desktop->run(QStringLiteral("xdotool"),
                                          {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                           QStringLiteral("--name"), QStringLiteral("^Quillmoth$")},
                                          5000, true);
            return out && out->contains(window.toLatin1());
        };

        QVERIFY(desktop->atspiSucceeds(QStringLiteral("press"), QStringLiteral("More Options")));
        QVERIFY(desktop->atspiSucceeds(QStringLiteral("press"), QStringLiteral("About Quillmoth")));
        QVERIFY2(stillShown(), "About hid the panel window");
        // The About box's check runs the doctor on this desktop and shows its report.
        QVERIFY(desktop->atspiSucceeds(QStringLiteral("press"), QStringLiteral("Check This Desktop…")));
        QByteArray report;
        QVERIFY2(waitUntil(
                     [&] {
                         report = desktop->atspi({QStringLiteral("contents")}).value_or(QByteArray());
                         return report.contains("Session: X11") && report.contains("Shortcuts: ");
                     },
                     20000),
                 report.constData());
        QVERIFY2(report.contains("Lock screen: drawn by Quillmoth over every display (X11)"), report.constData());
        QVERIFY(desktop->atspiSucceeds(QStringLiteral("press"), QStringLiteral("More Options")));
        QVERIFY(desktop->atspiSucceeds(QStringLiteral("press"), QStringLiteral("Lock Screen Note…")));
        QVERIFY2(stillShown(), "the note editor hid the panel window");

        // A second launch brings the minimised window back, and leaves at once.
        QVERIFY(display.xdotool({QStringLiteral("windowminimize"), QStringLiteral("--sync"), window}));
        QProcess second;
        second.setProcessEnvironment(program.environment());
        second.start(QStringLiteral(QUILLMOTH_BINARY_DIR "/quillmoth"), {});
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY2(stillShown(), "a second launch did not bring the panel back");

        // Locked and unlocked again: the window is still there behind the cover, and after it.
        const auto guardShown = [&] {
            return desktop
                ->run(QStringLiteral("xdotool"),
                      {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                       QStringLiteral("^Quillmoth lock guard$")},
                      3000, true)
                .has_value();
        };
        QVERIFY(desktop->atspiSucceeds(QStringLiteral("press"), QStringLiteral("Lock Screen")));
        QVERIFY(waitUntil(guardShown, 10000));
        QVERIFY2(stillShown(), "locking hid the panel window");
        QVERIFY(waitUntil(
            [&] {
                display.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"),
                                 QStringLiteral("right horse")});
                display.xdotool({QStringLiteral("key"), QStringLiteral("Return")});
                return waitUntil([&] { return !guardShown(); }, 1000);
            },
            20000));
        QVERIFY2(stillShown(), "the panel window did not outlast the lock");
        QVERIFY(program.stop());
    }

    // Ctrl+Q, the key the menus show beside "Quit Quillmoth", quits from the panel.
    void ctrlQQuitsFromThePanel()
    {
        RealProgram program(*buses, display.name());
        program.writeSettings("[General]\nkeepAwakeWithLidClosed=false\n");
        QVERIFY(program.start());
        const QString window = panelWindow();
        QVERIFY2(!window.isEmpty(), "no panel window");
        QVERIFY(display.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}));
        QVERIFY(display.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+q")}));
        QVERIFY2(program.process.waitForFinished(10000), program.errors().constData());
        QCOMPARE(program.process.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(ProgramPanelTest)
#include "tst_program_panel.moc"
