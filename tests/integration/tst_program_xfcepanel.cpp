// The real program in the real xfce4-panel (its system-tray plugin, a StatusNotifierItem host)
// under Xvfb, in a light and a dark panel theme: the icon stands out from the panel, a right
// click on it shows the program's own quick menu, drawn by the panel from the exported layout, a
// left click opens the popover under the icon (the panel passes where the click was) and a
// middle click turns the session off.
#include "DesktopTools.h"
#include "RealProgram.h"
#include "TestBuses.h"
#include "TrayDesktop.h"

#include <QDBusMessage>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <map>

namespace {
constexpr int panelHeight = 26;

double luminance(QRgb rgb)
{
    const auto channel = [](int v) {
        const double c = v / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What the panel strip shows: its background (the commonest colour), the area that differs from
// it (the only item in the tray: our icon) and the strongest contrast found there.
struct Strip
{
    QRgb background = 0;
    QRect icon;
    double bestContrast = 1;
};

Strip readStrip(const QImage &screen)
{
    Strip strip;
    std::map<QRgb, int> counts;
    for (int y = 0; y < panelHeight; ++y)
        for (int x = 0; x < screen.width(); ++x)
            ++counts[screen.pixel(x, y) | 0xff000000];
    int most = 0;
    for (const auto &[rgb, n] : counts)
        if (n > most)
            most = n, strip.background = rgb;
    // The panel's own border lines run its whole length; the icon is a small patch.
    for (int y = 2; y < panelHeight - 2; ++y)
        for (int x = 0; x < screen.width(); ++x) {
            const QRgb rgb = screen.pixel(x, y) | 0xff000000;
            if (rgb == strip.background)
                continue;
            strip.icon |= QRect(x, y, 1, 1);
            strip.bestContrast = std::max(strip.bestContrast, contrast(rgb, strip.background));
        }
    return strip;
}
} // namespace

class ProgramXfcePanelTest : public QObject
{
    Q_OBJECT

    // The popover: the program's visible window titled Quillmoth, at least 300 px wide.
    static QRect popoverRect(const TestDesktop &desktop)
    {
        for (const QRect &r : desktop.visibleWindows({QStringLiteral("--name"), QStringLiteral("^Quillmoth$")}))
            if (r.width() >= 300)
                return r;
        return {};
    }

private slots:
    void iconStandsOutAndRightClickShowsTheQuickMenu_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light panel") << false;
        QTest::newRow("dark panel") << true;
    }
    void iconStandsOutAndRightClickShowsTheQuickMenu()
    {
        QFETCH(bool, dark);
        TrayDesktop x;
        QVERIFY(x.start());
        TestDesktop &desktop = *x.desktop;
        // The colour scheme the program reads from the desktop portal, as the panel's theme.
        auto portal = x.buses.startObject(false, QStringLiteral("org.freedesktop.portal.Desktop"),
                                          QStringLiteral("/org/freedesktop/portal/desktop"),
                                          QStringLiteral("org.freedesktop.portal.Settings"));
        QVERIFY(portal);
        portal->addMethod(QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"),
                          QStringLiteral("ss"), QStringLiteral("v"),
                          QStringLiteral("ret = dbus.UInt32(%1) if args[1] == 'color-scheme' else dbus.Boolean(True)")
                              .arg(dark ? 1 : 2));
        portal->addMethod(QStringLiteral("org.freedesktop.portal.Inhibit"), QStringLiteral("Inhibit"),
                          QStringLiteral("sua{sv}"), QStringLiteral("o"),
                          QStringLiteral("ret = dbus.ObjectPath('/org/freedesktop/portal/desktop/request/1/t')"));
        QVERIFY(desktop.startXfcePanel(dark));

        RealProgram program(x.buses, x.display.name());
        program.writeSettings("[General]\nkeepAwakeWithLidClosed=false\n");
        QVERIFY(program.start());

        // The icon appears in the panel strip.
        const QString shot = QDir(program.home()).filePath(QStringLiteral("panel.png"));
        Strip strip;
        QVERIFY2(waitUntil(
                     [&] {
                         if (!desktop.run(QStringLiteral("import"),
                                          {QStringLiteral("-window"), QStringLiteral("root"), shot}))
                             return false;
                         strip = readStrip(QImage(shot));
                         return strip.icon.width() >= 10 && strip.icon.height() >= 10;
                     },
                     20000),
                 "no icon in the panel");
        // A picture for the README: the panel's left end, enlarged.
        const QString dir = QStringLiteral(QUILLMOTH_BINARY_DIR "/screenshots");
        QDir().mkpath(dir);
        QImage(shot)
            .copy(0, 0, 120, panelHeight)
            .scaled(480, panelHeight * 4)
            .save(dir + (dark ? QStringLiteral("/tray-icon-dark.png") : QStringLiteral("/tray-icon-light.png")));
        // Seen as easily as the panel's text: a contrast of at least 3 to the panel.
        QVERIFY2(strip.bestContrast >= 3.0, qPrintable(QStringLiteral("contrast %1 on #%2")
                                                           .arg(strip.bestContrast)
                                                           .arg(strip.background, 6, 16, QLatin1Char('0'))));

        // A right click opens the menu the panel draws from our layout: the first item that can
        // be chosen starts a session.
        const QPoint at = strip.icon.center();
        QVERIFY(x.display.xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                   QStringLiteral("click"), QStringLiteral("3")}));
        // A menu opens below the icon, over the bare (black) screen.
        QVERIFY(waitUntil([&] {
            return desktop.run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), shot})
                   && qGray(QImage(shot).pixel(at.x() + 10, panelHeight + 20)) > 0;
        }));
        QTest::qWait(300); // the menu takes the keyboard as it maps
        QVERIFY(x.chooseFirstMenuItem());
        QVERIFY2(x.sessionRuns(true), "the right click did not show the quick menu");

        // A left click: the popover opens under the icon, not wherever the pointer went since.
        QVERIFY(x.display.xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                   QStringLiteral("click"), QStringLiteral("1"), QStringLiteral("mousemove"),
                                   QStringLiteral("700"), QStringLiteral("500")}));
        QRect popover;
        QVERIFY2(waitUntil([&] { return !(popover = popoverRect(desktop)).isNull(); }, 10000),
                 "the left click did not open the popover");
        // Just below the click (without a window manager no work area keeps it off the panel).
        QVERIFY2(popover.top() > at.y() && popover.top() < panelHeight + 40 && popover.left() <= at.x(),
                 qPrintable(QStringLiteral("popover at %1,%2, icon at %3,%4")
                                .arg(popover.x())
                                .arg(popover.y())
                                .arg(at.x())
                                .arg(at.y())));
        QVERIFY(x.display.xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
        QVERIFY(waitUntil([&] { return popoverRect(desktop).isNull(); }));

        // A middle click ends the session.
        QVERIFY(x.display.xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                   QStringLiteral("click"), QStringLiteral("2")}));
        QVERIFY2(x.sessionRuns(false), "the middle click did not end the session");
        QVERIFY(program.stop());
        QVERIFY2(program.qmlWarnings().isEmpty(), program.qmlWarnings().join('\n').constData());
    }
};

QTEST_GUILESS_MAIN(ProgramXfcePanelTest)
#include "tst_program_xfcepanel.moc"
