// The real program in a desktop with a tray: Xvfb, openbox, trayer (the X11 tray), the
// accessibility bus. The icon is clicked with XTest, the panel is driven over AT-SPI.
#include "DesktopTools.h"
#include "RealProgram.h"
#include "Screenshots.h"
#include "TestBuses.h"
#include "XvfbDisplay.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Holds a window's rectangle as xdotool reports it. `ok` stays false when xdotool fails or its
// output does not match, so callers test `ok` before they trust `rect`, which is then an empty
// QRect.
struct Geometry
{
    QRect rect;
    bool ok = false;
};
} // namespace

// QtTest runs the private slots in the order they are declared. They share the one program,
// display and desktop set up in initTestCase, and each test starts from the state the one before
// it left: the popover open or closed, a session running or not. Reordering them or running one
// alone changes what they see.
class ProgramTrayTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestBuses> buses;
    // A mock of logind: quillmothInhibitors counts the program's idle inhibitors on it, which is
    // how the tests tell whether a keep-awake session runs.
    std::unique_ptr<DBusMock> logind;
    XvfbDisplay display;
    std::unique_ptr<TestDesktop> desktop;
    // Started once, in initTestCase, and stopped in cleanupTestCase. Its errors() log builds up
    // over the whole run, so counts taken from it are totals since the start.
    std::unique_ptr<RealProgram> program;

    // Parses xdotool's getwindowgeometry output, which puts Position and Geometry on separate
    // lines, hence DotMatchesEverything. For example, "Position: 758,1 (screen: 0)" followed by
    // "Geometry: 22x22" gives QRect(758, 1, 22, 22) with ok set. The -? accepts windows placed
    // partly off screen.
    Geometry geometryOf(const QString &window) const
    {
        const auto out = desktop->run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), window});
        // No output means the xdotool run failed, for instance because the window is gone; this
        // returns a Geometry with ok false.
        if (!out)
            return {};
        const QRegularExpression re(QStringLiteral(R"(Position: (-?\d+),(-?\d+).*Geometry: (\d+)x(\d+))"),
                                    QRegularExpression::DotMatchesEverythingOption);
        const auto m = re.match(QString::fromUtf8(*out));
        if (!m.hasMatch())
            return {};
        return {QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt()),
                true};
    }

    // The docked icon: the program's visible 22×22 window.
    QString trayIconWindow() const
    {
        // Stays empty if no 22×22 window shows up within 20 s. The waitUntil result is ignored, so
        // callers check isEmpty themselves.
        QString found;
        waitUntil(
            [&] {
                const auto out = desktop->run(QStringLiteral("xdotool"),
                                              {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                               QStringLiteral("--classname"), QStringLiteral("^quillmoth$")},
                                              5000, true);
                // xdotool prints one window id per line, and the final newline leaves an empty
                // piece, which the isEmpty test skips. The first 22×22 window wins, which is the
                // icon sized for the 24-pixel tray.
                for (const QByteArray &id : out.value_or(QByteArray()).split('\n')) {
                    if (!id.isEmpty() && geometryOf(QString::fromLatin1(id)).rect.size() == QSize(22, 22)) {
                        found = QString::fromLatin1(id);
                        return true;
                    }
                }
                return false;
            },
            20000);
        return found;
    }

    // The popover (or any visible window titled Quillmoth that is not the icon).
    Geometry popover() const
    {
        // Unlike trayIconWindow this looks once, without polling. Tests wrap it in waitUntil, both
        // to wait for the popover and, through `!ok`, to wait for it to close.
        const auto out = desktop->run(QStringLiteral("xdotool"),
                                      {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                       QStringLiteral("--name"), QStringLiteral("^Quillmoth$")},
                                      3000, true);
        for (const QByteArray &id : out.value_or(QByteArray()).split('\n')) {
            if (id.isEmpty())
                continue;
            const Geometry g = geometryOf(QString::fromLatin1(id));
            // The 300-pixel minimum width keeps out the 22-pixel icon, which can carry the same
            // title. The first wide enough window is returned.
            if (g.ok && g.rect.width() >= 300)
                return g;
        }
        return {};
    }

    bool click(const QString &window)
    {
        // Moves to (11, 11) relative to the window, the middle of a 22×22 icon, and clicks button
        // 1, the left one.
        return display.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("11"),
                                QStringLiteral("11"), QStringLiteral("click"), QStringLiteral("1")});
    }

    bool popoverShownCount(int n)
    {
        // Counts every "popover shown" line since the program started, so n is a running total: 1
        // after the first opening, 2 after loginSwitchWritesAValidAutostartEntry opens it again.
        return waitUntil([&] { return program->errors().count("popover shown") >= n; }, 15000);
    }

private slots:
    // The order matters: buses before logind, the display before the desktop, and the tray visible
    // before the program starts, so that the program finds an X11 tray at once.
    void initTestCase()
    {
        buses = std::make_unique<TestBuses>();
        QVERIFY(buses->start());
        logind = buses->startLogind();
        QVERIFY(logind);
        QVERIFY(display.start());
        desktop = std::make_unique<TestDesktop>(*buses, display.name());
        QVERIFY(desktop->startWindowManager());
        // A 24-pixel tray on the top edge, aligned right, with a dock type and a strut. The
        // popover checks below depend on this layout: the icon sits near the right end of the top
        // edge.
        QVERIFY(
            desktop->startTray({QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                                QStringLiteral("--height"), QStringLiteral("24"), QStringLiteral("--SetDockType"),
                                QStringLiteral("true"), QStringLiteral("--SetPartialStrut"), QStringLiteral("true")}));
        QVERIFY(desktop->startAccessibility());
        // trayer holds the tray selection once its window is up; the program then docks at once
        // instead of waiting for a D-Bus tray host.
        QVERIFY(desktop->run(QStringLiteral("xdotool"),
                             {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                              QStringLiteral("--class"), QStringLiteral("trayer")}));
        program = std::make_unique<RealProgram>(*buses, display.name());
        // Turns Qt's AT-SPI bridge on, which the desktop's atspi calls need in order to find the
        // panel's controls.
        program->extraEnvironment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        // Enables the two debug categories whose messages the tests wait for in errors(), such as
        // "popover shown".
        program->extraEnvironment.insert(
            QStringLiteral("QT_LOGGING_RULES"),
            QStringLiteral("com.tarnwick.quillmoth.app.debug=true;com.tarnwick.quillmoth.popover.debug=true"));
        program->writeSettings("[General]\nkeepAwakeWithLidClosed=false\n");
        QVERIFY(program->start());
        // Passed only after start(), because the process id is known only once the process runs.
        desktop->setProgramPid(program->process.processId());
    }

    void iconOpensThePopoverAtTheIcon()
    {
        const QString icon = trayIconWindow();
        QVERIFY2(!icon.isEmpty(), "the icon never docked in the tray");
        // This log line shows that the program docked through the X11 tray rather than waiting for
        // a D-Bus host. On failure the whole log is printed.
        QVERIFY2(waitUntil([&] { return program->errors().contains("an X11 system tray is running; docking at once"); },
                           3000),
                 program->errors().constData());
        const Geometry iconAt = geometryOf(icon);
        QVERIFY(iconAt.ok);

        QVERIFY(click(icon));
        QVERIFY(popoverShownCount(1));
        Geometry shown;
        QVERIFY(waitUntil([&] { return (shown = popover()).ok; }));
        // Below the top panel, horizontally over the icon, inside the screen.
        QVERIFY2(shown.rect.top() >= iconAt.rect.bottom(), qPrintable(QStringLiteral("popover at %1,%2, icon at %3,%4")
                                                                          .arg(shown.rect.x())
                                                                          .arg(shown.rect.y())
                                                                          .arg(iconAt.rect.x())
                                                                          .arg(iconAt.rect.y())));
        // With the icon near the top, this allows a gap of less than 40 pixels between the icon's
        // bottom and the popover's top.
        QVERIFY(shown.rect.top() - iconAt.rect.bottom() < 40);
        // Either the popover reaches left of the icon's centre, or it is pushed against the right
        // edge of the 800-pixel screen, where QRect::right() is x + width − 1, that is 799.
        // Example: an icon centred at x = 780 with a 360-wide popover ending at 799 passes both
        // ways.
        QVERIFY(shown.rect.left() <= iconAt.rect.center().x() || shown.rect.right() >= 799);
        QVERIFY(shown.rect.right() <= 800);
    }

    void keepAwakeFromThePanelHoldsTheInhibitor()
    {
        // The popover is still open from iconOpensThePopoverAtTheIcon. Pressing "Keep Awake" takes
        // the inhibitor count from 0 to 1, and the button then reads "Stop Keeping Awake".
        QVERIFY(popover().ok);
        QCOMPARE(quillmothInhibitors(*logind, QStringLiteral("idle")), 0);
        QVERIFY(desktop->atspiSucceeds(QStringLiteral("press"), QStringLiteral("Keep Awake")));
        QVERIFY(waitUntil([&] { return quillmothInhibitors(*logind, QStringLiteral("idle")) == 1; }));
        QVERIFY(desktop->atspiSucceeds(QStringLiteral("find"), QStringLiteral("Stop Keeping Awake")));
    }

    void escapeCloses()
    {
        // The key goes to the focused popover. Closing it must leave the running session, and with
        // it the single inhibitor, alone.
        QVERIFY(display.xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
        QVERIFY(waitUntil([&] { return !popover().ok; }));
        // The session goes on.
        QCOMPARE(quillmothInhibitors(*logind, QStringLiteral("idle")), 1);
    }

    void loginSwitchWritesAValidAutostartEntry()
    {
        // This is the second opening in total, hence the count of 2.
        QVERIFY(click(trayIconWindow()));
        QVERIFY(popoverShownCount(2));
        // Looks for the file under the program's own config home, so nothing is written to the
        // real user's autostart folder.
        const QString entry = program->configHome() + QStringLiteral("/autostart/com.tarnwick.quillmoth.desktop");
        QVERIFY(!QFile::exists(entry));
        QVERIFY(desktop->atspiSucceeds(QStringLiteral("press"), QStringLiteral("Open at login")));
        QVERIFY(waitUntil([&] { return QFile::exists(entry); }));
        QVERIFY(desktop->run(QStringLiteral("desktop-file-validate"), {entry}).has_value());
        QFile file(entry);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The Exec line must name the built binary exactly, followed by a newline.
        QVERIFY(file.readAll().contains("Exec=" QUILLMOTH_BINARY_DIR "/quillmoth\n"));

        // And off again.
        QVERIFY(desktop->atspiSucceeds(QStringLiteral("press"), QStringLiteral("Open at login")));
        // This test leaves the popover open, as it opened it; rightClickShowsTheQuickMenu relies
        // on that.
        QVERIFY(waitUntil([&] { return !QFile::exists(entry); }));
    }

    // The quick menu, read as assistive technology reads it: one line per item, "name<TAB>shortcut
    // <TAB>checked", "-" for a separator. `pick` is run after reading.
    QStringList quickMenu(const QString &pick = {})
    {
        // The menu is opened from the docked icon's window. `pick` goes as one more argument to
        // the atspi tool, which allows 30 s.
        QStringList args{QStringLiteral("menu"), trayIconWindow()};
        if (!pick.isEmpty())
            args << pick;
        const auto out = desktop->atspi(args, 30000);
        // An empty list means the tool failed. SkipEmptyParts drops the trailing newline.
        return out ? QString::fromUtf8(*out).split(u'\n', Qt::SkipEmptyParts) : QStringList();
    }

    // Returns the item name, the first tab-separated field, or the whole line for a "-" separator.
    static QString titleOf(const QString &line) { return line.section(u'\t', 0, 0); }

    // A right click builds the menu from the state of that moment, closes the popover, and its
    // items act on the running program.
    void rightClickShowsTheQuickMenu()
    {
        QVERIFY(popover().ok); // left open by the previous test: the right click still opens the menu
        QCOMPARE(quillmothInhibitors(*logind, QStringLiteral("idle")), 1);

        // Picking "Stop Keeping Awake" ends the session, so the inhibitor count, 1 here, falls to
        // 0. The picked menu also closes the popover.
        const QStringList running = quickMenu(QStringLiteral("Stop Keeping Awake"));
        QStringList titles;
        for (const QString &line : running)
            titles << titleOf(line);
        // While a session runs there are 21 lines: the status line followed by the 20 titles
        // listed below.
        QVERIFY2(titles.size() == 21, qPrintable(running.join(u'|')));
        QVERIFY(titles.at(0).startsWith(QStringLiteral("Awake until ")));
        QCOMPARE(titles.mid(1), (QStringList{QStringLiteral("-"),
                                             QStringLiteral("Stop Keeping Awake"),
                                             QStringLiteral("Add 15 Minutes"),
                                             QStringLiteral("Add 1 Hour"),
                                             QStringLiteral("Restart Timer With…"),
                                             QStringLiteral("Lock Screen"),
                                             QStringLiteral("Lock When Idle"),
                                             QStringLiteral("Lock Screen Note…"),
                                             QStringLiteral("-"),
                                             QStringLiteral("Safety"),
                                             QStringLiteral("Keep Awake Automatically"),
                                             QStringLiteral("Keep Awake With Lid Closed"),
                                             QStringLiteral("Keep Display On"),
                                             QStringLiteral("Keyboard Shortcuts"),
                                             QStringLiteral("Notifications"),
                                             QStringLiteral("Kept Awake By…"),
                                             QStringLiteral("-"),
                                             QStringLiteral("Open at Login"),
                                             QStringLiteral("About Quillmoth"),
                                             QStringLiteral("Quit Quillmoth")}));
        // Shortcut hints and check marks as the program shows them.
        QVERIFY2(running.at(2).section(u'\t', 1, 1).contains(u'K'), qPrintable(running.at(2)));
        QVERIFY2(running.at(6).section(u'\t', 1, 1).contains(u'L'), qPrintable(running.at(6)));
        QCOMPARE(running.at(14).section(u'\t', 2, 2), QStringLiteral("checked")); // Keyboard Shortcuts
        QCOMPARE(running.at(11).section(u'\t', 2, 2), QString());                 // lid closed: off
        QVERIFY(waitUntil([&] { return !popover().ok; }));
        QVERIFY(waitUntil([&] { return quillmothInhibitors(*logind, QStringLiteral("idle")) == 0; }));

        // Built afresh at the next opening: now the start item.
        const QStringList idle = quickMenu(QStringLiteral("Keep Awake for 10 min"));
        // Idle, the menu has 19 lines: the start item and "Other Durations" take the place of the
        // four session items.
        QVERIFY2(idle.size() == 19, qPrintable(idle.join(u'|')));
        QVERIFY(titleOf(idle.at(0)).endsWith(QStringLiteral("The computer sleeps as usual")));
        QCOMPARE(titleOf(idle.at(2)), QStringLiteral("Keep Awake for 10 min"));
        QCOMPARE(titleOf(idle.at(3)), QStringLiteral("Other Durations"));
        QVERIFY(waitUntil([&] { return quillmothInhibitors(*logind, QStringLiteral("idle")) == 1; }));

        // The note editor is the panel's one, and it does not hold up the program.
        const auto editorShown = [&] {
            // Uses xdotool search's success as "the editor window is visible". run yields no value
            // when the search finds nothing.
            return desktop
                ->run(QStringLiteral("xdotool"),
                      {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                       QStringLiteral("^Lock Screen Note$")},
                      3000, true)
                .has_value();
        };
        // Picking the note item opens the editor. AT-SPI must then find its field, and Cancel must
        // close it again, which shows the program still answers.
        QVERIFY(!quickMenu(QStringLiteral("Lock Screen Note…")).isEmpty());
        QVERIFY(desktop->atspiSucceeds(QStringLiteral("find"), QStringLiteral("Lock screen note")));
        QVERIFY(waitUntil(editorShown));
        QVERIFY(desktop->atspiSucceeds(QStringLiteral("press"), QStringLiteral("Cancel")));
        QVERIFY(waitUntil([&] { return !editorShown(); }));
    }

    // A picture of the open quick menu for the README, into build/screenshots/quick-menu.png.
    void quickMenuScreenshot()
    {
        const QString icon = trayIconWindow();
        // Button 3 is a right click on the icon's middle.
        QVERIFY(display.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), icon, QStringLiteral("11"),
                                 QStringLiteral("11"), QStringLiteral("click"), QStringLiteral("3")}));
        // The menu: the program's visible window that is neither the icon nor the panel.
        Geometry menu;
        QVERIFY(waitUntil([&] {
            const auto out = desktop->run(QStringLiteral("xdotool"),
                                          {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                           QStringLiteral("--classname"), QStringLiteral("^quillmoth$")},
                                          3000, true);
            for (const QByteArray &id : out.value_or(QByteArray()).split('\n')) {
                const Geometry g = id.isEmpty() ? Geometry() : geometryOf(QString::fromLatin1(id));
                // The menu is taller than 300 and narrower than 400, which rules out the 22-pixel
                // icon. If several windows match, the last one wins.
                if (g.ok && g.rect.height() > 300 && g.rect.width() < 400)
                    menu = g;
            }
            return menu.ok;
        }));
        // The saved picture must be exactly the menu's size, which catches a capture cut off at
        // the screen edge.
        QCOMPARE(screenshot(display.name(), QStringLiteral("quick-menu"), menu.rect).size(), menu.rect.size());
        QVERIFY(display.xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    }

    // A right click on the icon opens the quick menu every time, whether the panel is open (its
    // grab takes the click) or was opened and closed before.
    void rightClickAfterThePanelShowsTheQuickMenu_data()
    {
        // Each row runs ten rounds of left click and then right click.
        QTest::addColumn<bool>("panelOpen");
        QTest::newRow("panel open") << true;
        QTest::newRow("panel opened and closed") << false;
    }

    void rightClickAfterThePanelShowsTheQuickMenu()
    {
        QFETCH(bool, panelOpen);
        const QString icon = trayIconWindow();
        for (int i = 0; i < 10; ++i) {
            // The count is read before clicking, so the wait is for this click's own opening and
            // not an earlier one.
            const int shown = int(program->errors().count("popover shown"));
            QVERIFY(click(icon));
            QVERIFY(popoverShownCount(shown + 1));
            if (!panelOpen) {
                QVERIFY(display.xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
                QVERIFY(waitUntil([&] { return !popover().ok; }));
            }
            QVERIFY2(!quickMenu().isEmpty(), qPrintable(QStringLiteral("no quick menu at click %1").arg(i + 1)));
            QVERIFY(display.xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
            // After Escape closes the quick menu, no popover may remain, whether the right click
            // closed it or it was closed before.
            QVERIFY(waitUntil([&] { return !popover().ok; }));
            QTest::qWait(400); // a later left click, not the same one
        }
    }

    void cleanupTestCase()
    {
        // program is null if initTestCase failed before creating it. After stopping, any QML
        // warning logged over the whole run fails the test.
        if (program) {
            QVERIFY(program->stop());
            QVERIFY2(program->qmlWarnings().isEmpty(), program->qmlWarnings().join('\n').constData());
        }
    }
};

// The test process itself opens no window: it drives the program only through xdotool, AT-SPI and
// D-Bus, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(ProgramTrayTest)
#include "tst_program_tray.moc"
