// The real program in the user's language: under LANG=de_DE.UTF-8 the panel, the tray's quick
// menu and the lock view read German (as assistive technology reads them), and the status line
// uses German words and the German short time. The glibc locale need not be generated: Qt reads
// the language from the environment. In passing, the German panel and lock view are
// photographed into build/screenshots/.
#include "DesktopTools.h"
#include "RealProgram.h"
#include "Screenshots.h"
#include "TestBuses.h"
#include "XvfbDisplay.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <functional>

namespace {
// The program is set to accept this password, and lockViewReadsGerman types it to unlock.
const QString password = QStringLiteral("right horse");
} // namespace

class ProgramLanguageTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestBuses> buses;
    std::unique_ptr<DBusMock> logind;
    XvfbDisplay display;
    std::unique_ptr<TestDesktop> desktop;
    std::unique_ptr<RealProgram> program;

    QString trayIconWindow() const
    {
        QString found;
        // Polls for up to 20 s, because the icon docks in the tray some time after the program
        // starts; found stays empty if it never does.
        waitUntil(
            [&] {
                const auto out = desktop->run(QStringLiteral("xdotool"),
                                              {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                               QStringLiteral("--classname"), QStringLiteral("^quillmoth$")},
                                              5000, true);
                // xdotool ends its list with a newline, so the split yields a final empty id,
                // which the isEmpty check below rejects.
                for (const QByteArray &id : out.value_or(QByteArray()).split('\n')) {
                    const auto geometry =
                        desktop->run(QStringLiteral("xdotool"),
                                     {QStringLiteral("getwindowgeometry"), QString::fromLatin1(id)}, 5000, true);
                    // Among the program's visible windows, the docked icon is the one reported as
                    // 22x22.
                    if (!id.isEmpty() && geometry && geometry->contains("Geometry: 22x22")) {
                        found = QString::fromLatin1(id);
                        return true;
                    }
                }
                return false;
            },
            20000);
        return found;
    }

    QStringList names() const
    {
        const auto out = desktop->atspi({QStringLiteral("names")});
        QStringList list;
        for (const QString &line : QString::fromUtf8(out.value_or(QByteArray())).split(u'\n', Qt::SkipEmptyParts))
            list << line.section(u'\t', 1);
        return list;
    }

    bool command(const QStringList &args) const
    {
        QProcess cli;
        cli.setProcessEnvironment(program->environment());
        cli.start(QStringLiteral(QUILLMOTH_BINARY_DIR "/quillmoth"), args);
        // True only when the command-line call ends normally with exit code 0 within 20 s.
        return cli.waitForFinished(20000) && cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 0;
    }

    // The program's visible window whose size passes `fits` (the icon is 22×22); empty when none.
    QRect windowOf(const std::function<bool(const QSize &)> &fits) const
    {
        const auto out = desktop->run(QStringLiteral("xdotool"),
                                      {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                       QStringLiteral("--classname"), QStringLiteral("^quillmoth$")},
                                      3000, true);
        // Position and Geometry are on separate lines of xdotool's output, so ".*" must be able to
        // match across the newline. Position may be negative for windows partly off screen.
        static const QRegularExpression re(QStringLiteral(R"(Position: (-?\d+),(-?\d+).*Geometry: (\d+)x(\d+))"),
                                           QRegularExpression::DotMatchesEverythingOption);
        for (const QByteArray &id : out.value_or(QByteArray()).split('\n')) {
            if (id.isEmpty())
                continue;
            const auto info = desktop->run(QStringLiteral("xdotool"),
                                           {QStringLiteral("getwindowgeometry"), QString::fromLatin1(id)}, 3000, true);
            const auto m = re.match(QString::fromUtf8(info.value_or(QByteArray())));
            // For "Position: 700,24 … Geometry: 320x400" this gives QRect(700, 24, 320, 400). When
            // the pattern did not match, the rect is built but then skipped by the hasMatch check.
            const QRect rect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                             m.captured(4).toInt());
            if (m.hasMatch() && fits(rect.size()))
                return rect;
        }
        return {};
    }

    QRect panel() const
    {
        // Only the panel is at least 300 wide, so the 22×22 icon never qualifies.
        return windowOf([](const QSize &size) { return size.width() >= 300; });
    }

    bool lockViewShown() const
    {
        const auto out = desktop->run(QStringLiteral("xdotool"),
                                      {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                       QStringLiteral("--name"), QStringLiteral("^Quillmoth Lock$")},
                                      3000, true);
        // Any window id printed means a visible window carries exactly the lock view's title.
        return out && !out->trimmed().isEmpty();
    }

private slots:
    void initTestCase()
    {
        buses = std::make_unique<TestBuses>();
        QVERIFY(buses->start());
        logind = buses->startLogind();
        QVERIFY(logind);
        QVERIFY(display.start(QSize(1024, 768)));
        desktop = std::make_unique<TestDesktop>(*buses, display.name());
        QVERIFY(desktop->startWindowManager());
        // The tray sits at the top right and is 24 px high, enough room for the 22×22 icon.
        QVERIFY(desktop->startTray({QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                    QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                                    QStringLiteral("--height"), QStringLiteral("24")}));
        QVERIFY(desktop->startAccessibility());
        program = std::make_unique<RealProgram>(*buses, display.name());
        QVERIFY(program->acceptPassword(password));
        program->writeSettings("[General]\nkeepAwakeWithLidClosed=false\ntimerMinutes=60\n");
        // Without this, Qt may leave its accessibility bridge off, and the AT-SPI lookups would
        // find nothing.
        program->extraEnvironment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        program->extraEnvironment.insert(QStringLiteral("QUILLMOTH_REDUCE_MOTION"), QStringLiteral("1"));
        program->extraEnvironment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("XFCE"));
        program->extraEnvironment.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
        // LANGUAGE and LC_ALL are set empty so that values from the test's own environment cannot
        // override LANG.
        program->extraEnvironment.insert(QStringLiteral("LANGUAGE"), QString());
        program->extraEnvironment.insert(QStringLiteral("LC_ALL"), QString());
        QVERIFY(program->start());
        desktop->setProgramPid(program->process.processId());
    }

    void cleanupTestCase()
    {
        // The pointer is empty when initTestCase failed before the program was created.
        if (program)
            program->stop();
    }

    // The panel: its buttons, rows and status line, and the "More Options" menu drawn from the
    // quick menu's description.
    void panelReadsGerman()
    {
        const QString icon = trayIconWindow();
        QVERIFY2(!icon.isEmpty(), "the icon never docked in the tray");
        // A left click at 11,11 hits the middle of the 22×22 icon, which opens the panel.
        QVERIFY(display.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), icon, QStringLiteral("11"),
                                 QStringLiteral("11"), QStringLiteral("click"), QStringLiteral("1")}));
        // On failure, every name the accessibility tree currently exposes is printed after the
        // missing one.
        for (const QString &name :
             {QStringLiteral("Quillmoth, Aus. Schläft wie gewohnt"), QStringLiteral("Wach halten"),
              QStringLiteral("Bildschirm sperren"), QStringLiteral("Zugeklappt wach"),
              QStringLiteral("Bildschirm anlassen"), QStringLiteral("Bei Anmeldung öffnen"), QStringLiteral("Dauer")})
            QVERIFY2(desktop->atspiSucceeds(QStringLiteral("find"), name),
                     qPrintable(name + u'\n' + names().join(u'\n')));
        screenshot(display.name(), QStringLiteral("de-idle-light"), panel());

        // A session of two hours: "Wach bis" and the German short time (no AM/PM, no seconds).
        QVERIFY(command({QStringLiteral("start"), QStringLiteral("2h")}));
        // The end time uses two-digit 24-hour fields, and "morgen" appears when the end falls past
        // midnight. For example, a start at 23:10 gives "Wach bis morgen 01:10".
        const QRegularExpression until(QStringLiteral("^Quillmoth, Wach bis (morgen )?\\d\\d:\\d\\d$"));
        QVERIFY2(waitUntil([&] { return !names().filter(until).isEmpty(); }), qPrintable(names().join(u'\n')));
        QVERIFY(desktop->atspiSucceeds(QStringLiteral("find"), QStringLiteral("Nicht mehr wach halten")));
        screenshot(display.name(), QStringLiteral("de-timed-light"), panel());

        QVERIFY(desktop->atspiSucceeds(QStringLiteral("press"), QStringLiteral("Weitere Optionen")));
        for (const QString &name : {QStringLiteral("Sicherheit"), QStringLiteral("Bei Inaktivität sperren"),
                                    QStringLiteral("Tastenkürzel"), QStringLiteral("Quillmoth beenden")})
            QVERIFY2(desktop->atspiSucceeds(QStringLiteral("find"), name), qPrintable(name));
        // Escape closes the menu that the press opened, so the next test starts from the panel
        // alone.
        QVERIFY(display.xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    }

    // The tray's quick menu, item by item, and its picture.
    void quickMenuReadsGerman()
    {
        const QString icon = trayIconWindow();
        const QSize panelSize = panel().size();
        // A right click on the icon opens the quick menu instead of the panel.
        QVERIFY(display.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), icon, QStringLiteral("11"),
                                 QStringLiteral("11"), QStringLiteral("click"), QStringLiteral("3")}));
        QRect menu;
        QVERIFY(waitUntil([&] {
            // The quick menu is told apart as a program window taller than 300 px whose size
            // differs from the panel's.
            menu = windowOf([&](const QSize &size) { return size.height() > 300 && size != panelSize; });
            return menu.isValid();
        }));
        screenshot(display.name(), QStringLiteral("de-quick-menu"), menu);
        QVERIFY(display.xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));

        // This reads the tray's exported menu through AT-SPI for the icon window; the first
        // tab-separated field of each line is the item's title.
        const auto out = desktop->atspi({QStringLiteral("menu"), trayIconWindow()}, 30000);
        QVERIFY(out);
        QStringList titles;
        for (const QString &line : QString::fromUtf8(*out).split(u'\n', Qt::SkipEmptyParts))
            titles << line.section(u'\t', 0, 0);
        QVERIFY2(titles.size() > 10, qPrintable(titles.join(u'|')));
        // The first item shows the two-hour session started in panelReadsGerman, because Qt Test
        // runs the slots in the order they are declared.
        QVERIFY2(titles.at(0).contains(QRegularExpression(QStringLiteral("^Wach bis (morgen )?\\d\\d:\\d\\d$"))),
                 qPrintable(titles.at(0)));
        for (const QString &title : {QStringLiteral("Nicht mehr wach halten"), QStringLiteral("15 Minuten hinzufügen"),
                                     QStringLiteral("1 Stunde hinzufügen"), QStringLiteral("Zeit neu starten mit …"),
                                     QStringLiteral("Bildschirm sperren"), QStringLiteral("Sicherheit"),
                                     QStringLiteral("Tastenkürzel"), QStringLiteral("Bei Anmeldung öffnen"),
                                     QStringLiteral("Über Quillmoth"), QStringLiteral("Quillmoth beenden")})
            QVERIFY2(titles.contains(title), qPrintable(title + u'\n' + titles.join(u'|')));
    }

    // The lock view: the prompt, its hint and the status line; the password unlocks.
    void lockViewReadsGerman()
    {
        // Starting from the command line means no panel or menu has to be open.
        QVERIFY(command({QStringLiteral("lock")}));
        QVERIFY(waitUntil([&] { return lockViewShown(); }, 15000));
        for (const QString &name : {QStringLiteral("Passwort"), QStringLiteral("Entsperren"),
                                    QStringLiteral("Geben Sie Ihr Passwort ein, um zu entsperren")})
            QVERIFY2(desktop->atspiSucceeds(QStringLiteral("find"), name), qPrintable(names().join(u'\n')));
        // Inside the lock view the status line has no "Quillmoth, " prefix, unlike the panel's
        // name.
        const QRegularExpression until(QStringLiteral("^Wach bis (morgen )?\\d\\d:\\d\\d$"));
        QVERIFY2(!names().filter(until).isEmpty(), qPrintable(names().join(u'\n')));
        screenshot(display.name(), QStringLiteral("de-lock"));

        // Typing with a 5 ms delay between keys lets each key press reach the password field in
        // order.
        QVERIFY(display.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), password}));
        QVERIFY(display.xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        // The lock view disappearing shows the typed password was accepted.
        QVERIFY(waitUntil([&] { return !lockViewShown(); }, 15000));
    }
};

QTEST_GUILESS_MAIN(ProgramLanguageTest)
#include "tst_program_language.moc"
