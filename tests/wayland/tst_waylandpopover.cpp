// The real program on Qt's Wayland platform in a headless compositor with layer surfaces (sway
// or labwc, from QUILLMOTH_COMPOSITOR), clicked through a D-Bus tray host as swaybar does. A
// click opens the popover pinned next to the click point wherever the icon sits, on top, with
// the keyboard (Escape closes it); a window that takes the focus closes it. The quick menu of a
// right click is pinned the same way. Opened without a click point (a second launch) the panel
// is an ordinary small floating dialog, and the next click pins it again.

#include "HeadlessCompositor.h"
#include "RealProgram.h"
#include "Screenshots.h"
#include "TestBuses.h"
#include "TrayHost.h"

#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {
constexpr QSize outputSize(1280, 800);

// The bounding box of the pixels where `after` differs from `before`.
QRect changedArea(const QImage &before, const QImage &after)
{
    if (before.size() != after.size())
        return {};
    QRect area;
    for (int y = 0; y < after.height(); ++y) {
        const auto *a = reinterpret_cast<const QRgb *>(before.constScanLine(y));
        const auto *b = reinterpret_cast<const QRgb *>(after.constScanLine(y));
        for (int x = 0; x < after.width(); ++x)
            if (a[x] != b[x])
                area |= QRect(x, y, 1, 1);
    }
    return area;
}

// Describes where a pinned popover must sit for a click.
using Check = bool (*)(const QRect &area, const QPoint &click);
} // namespace

Q_DECLARE_METATYPE(Check)

class WaylandPopoverTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<HeadlessCompositor> compositor;
    std::unique_ptr<TestBuses> buses;
    std::unique_ptr<DBusMock> logind;
    std::unique_ptr<DBusMock> watcher;
    std::unique_ptr<RealProgram> program;
    QString item;
    QImage desktop; // the output with nothing of ours on it

    // The first output (or the `index`-th).
    QImage screen(int index = 0) const
    {
        return compositor->screenshot(compositor->outputs().value(index)).convertToFormat(QImage::Format_RGB32);
    }
    // The output once it has stopped changing.
    QImage settled(int index = 0) const
    {
        QImage last = screen(index);
        waitUntil(
            [&] {
                QTest::qWait(150);
                const QImage next = screen(index);
                const bool same = next == last;
                last = next;
                return same;
            },
            5000);
        return last;
    }
    qsizetype logged(const QByteArray &line) { return program->errors().count(line); }
    bool click(const QPoint &at)
    {
        const QDBusMessage reply = TrayHost::itemCall(*buses, item, QStringLiteral("Activate"), {at.x(), at.y()});
        return reply.type() == QDBusMessage::ReplyMessage;
    }
    // Opens the popover with `open` and waits until it has the keyboard.
    bool openedWithFocus(const std::function<bool()> &open)
    {
        const qsizetype before = logged("the popover has the focus");
        if (open() && waitUntil([&] { return logged("the popover has the focus") > before; }, 15000))
            return true;
        qWarning().noquote() << "the popover did not take the focus:" << program->errors().right(3000);
        return false;
    }
    bool closedByEscape()
    {
        const qsizetype before = logged("closing the popover for its close key");
        return compositor
                   ->run(QStringLiteral("wtype"),
                         {QStringLiteral("-s"), QStringLiteral("200"), QStringLiteral("-k"), QStringLiteral("Escape")})
                   .has_value()
               && waitUntil([&] { return logged("closing the popover for its close key") > before; });
    }
    // sway's windows called Quillmoth (a layer surface is none).
    QList<QJsonObject> swayWindows() const
    {
        QList<QJsonObject> found;
        const auto tree =
            compositor->run(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_tree")});
        const std::function<void(const QJsonObject &)> walk = [&](const QJsonObject &node) {
            if (node.value(QStringLiteral("name")).toString() == QLatin1String("Quillmoth"))
                found << node;
            for (const char *key : {"nodes", "floating_nodes"})
                for (const QJsonValue &child : node.value(QLatin1String(key)).toArray())
                    walk(child.toObject());
        };
        walk(QJsonDocument::fromJson(tree.value_or(QByteArray())).object());
        return found;
    }

private slots:
    void initTestCase()
    {
        const bool labwc = qgetenv("QUILLMOTH_COMPOSITOR") == "labwc";
        compositor = std::make_unique<HeadlessCompositor>(labwc ? HeadlessCompositor::Kind::labwc
                                                                : HeadlessCompositor::Kind::sway);
        QVERIFY(compositor->start(2, outputSize));
        // Side by side, the second to the right of the first.
        const QStringList outputs = compositor->outputs();
        QVERIFY(compositor->run(QStringLiteral("wlr-randr"), {QStringLiteral("--output"), outputs.value(0),
                                                              QStringLiteral("--pos"), QStringLiteral("0,0")}));
        QVERIFY(compositor->run(QStringLiteral("wlr-randr"), {QStringLiteral("--output"), outputs.value(1),
                                                              QStringLiteral("--pos"), QStringLiteral("1280,0")}));
        // A keyboard in the seat for the whole test, as every real session has: the headless
        // compositor has none, and a surface can only be given the keyboard when one exists.
        QVERIFY(compositor->startClient(QStringLiteral("wtype"), {QStringLiteral("-s"), QStringLiteral("600000"),
                                                                  QStringLiteral("-k"), QStringLiteral("Shift_L")}));
        buses = std::make_unique<TestBuses>();
        QVERIFY(buses->start());
        logind = buses->startLogind();
        QVERIFY(logind);
        watcher = TrayHost::startWatcher(*buses);
        QVERIFY(watcher);

        program = std::make_unique<RealProgram>(*buses);
        program->extraEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        program->extraEnvironment.insert(QStringLiteral("WAYLAND_DISPLAY"), compositor->socket());
        program->extraEnvironment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        program->extraEnvironment.insert(
            QStringLiteral("QT_LOGGING_RULES"),
            QStringLiteral("com.tarnwick.quillmoth.app.debug=true;com.tarnwick.quillmoth.popover.debug=true;"
                           "com.tarnwick.quillmoth.layershell.debug=true"));
        program->writeSettings("[General]\nkeepAwakeWithLidClosed=false\n");
        QVERIFY(program->start());
        item = TrayHost::registeredItem(*watcher);
        QVERIFY(!item.isEmpty());
        desktop = settled();
        QVERIFY(!desktop.isNull());
    }

    // Wherever the tray sits, the popover opens against the click, on screen, and takes the
    // keyboard: Escape closes it.
    void pinnedNextToTheClick_data()
    {
        QTest::addColumn<QPoint>("click");
        QTest::addColumn<Check>("check");
        QTest::newRow("top bar, right end") << QPoint(1250, 10) << Check([](const QRect &a, const QPoint &) {
            return a.top() <= 12 && a.right() >= outputSize.width() - 4;
        });
        QTest::newRow("top bar, middle") << QPoint(640, 10) << Check([](const QRect &a, const QPoint &c) {
            return a.top() <= 12 && qAbs(a.center().x() - c.x()) <= 8;
        });
        QTest::newRow("bottom bar, left end") << QPoint(30, 795) << Check([](const QRect &a, const QPoint &) {
            return a.left() <= 4 && a.bottom() >= outputSize.height() - 12;
        });
        QTest::newRow("left bar, middle") << QPoint(8, 400) << Check([](const QRect &a, const QPoint &c) {
            return a.left() <= 16 && qAbs(a.center().y() - c.y()) <= 8;
        });
    }
    void pinnedNextToTheClick()
    {
        QFETCH(QPoint, click);
        QFETCH(Check, check);
        QVERIFY(openedWithFocus([&] { return this->click(click); }));
        const QImage shown = settled();
        const QRect area = changedArea(desktop, shown);
        saveScreenshot(shown, QStringLiteral("popover-%1-%2")
                                  .arg(QString::fromLatin1(qgetenv("QUILLMOTH_COMPOSITOR")),
                                       QString::fromLatin1(QTest::currentDataTag()).remove(u',').replace(u' ', u'-')));
        // The panel, not a sliver or the whole output.
        QVERIFY2(
            area.width() >= 200 && area.height() >= 200 && area.width() < 640 && area.height() < 780,
            qPrintable(QStringLiteral("%1,%2 %3×%4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height())));
        QVERIFY2(check(area, click), qPrintable(QStringLiteral("%1,%2 %3×%4 for a click at %5,%6")
                                                    .arg(area.x())
                                                    .arg(area.y())
                                                    .arg(area.width())
                                                    .arg(area.height())
                                                    .arg(click.x())
                                                    .arg(click.y())));
        if (compositor->kind() == HeadlessCompositor::Kind::sway)
            QVERIFY(swayWindows().isEmpty()); // a layer surface, not a window sway tiles or floats
        QVERIFY(closedByEscape());
        QVERIFY(waitUntil([&] { return changedArea(desktop, screen()).isEmpty(); }));
    }

    // A click on a bar of the second output opens the popover there, against that output's edge.
    void pinnedOnTheClicksOutput()
    {
        const QImage secondDesktop = settled(1);
        QVERIFY(openedWithFocus([&] { return click(QPoint(1280 + 1250, 10)); }));
        const QRect area = changedArea(secondDesktop, settled(1));
        QVERIFY2(
            area.top() <= 12 && area.right() >= outputSize.width() - 4 && area.width() < 640,
            qPrintable(QStringLiteral("%1,%2 %3×%4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height())));
        QVERIFY(changedArea(desktop, screen(0)).isEmpty());
        QVERIFY(closedByEscape());
        QVERIFY(waitUntil([&] { return changedArea(secondDesktop, screen(1)).isEmpty(); }));
    }

    // swaybar's right click (ContextMenu alone): the quick menu, pinned next to the click as
    // well, with the keyboard: Escape closes it.
    void quickMenuPinnedNextToTheClick()
    {
        const qsizetype before = logged("the quick menu has the focus");
        QCOMPARE(TrayHost::itemCall(*buses, item, QStringLiteral("ContextMenu"), {1250, 10}).type(),
                 QDBusMessage::ReplyMessage);
        QVERIFY(waitUntil([&] { return logged("the quick menu has the focus") > before; }, 15000));
        const QImage shown = settled();
        const QRect area = changedArea(desktop, shown);
        saveScreenshot(shown, QStringLiteral("quickmenu-%1").arg(QString::fromLatin1(qgetenv("QUILLMOTH_COMPOSITOR"))));
        QVERIFY2(
            area.top() <= 12 && area.right() >= outputSize.width() - 12 && area.width() < 640 && area.height() > 100,
            qPrintable(QStringLiteral("%1,%2 %3×%4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height())));
        if (compositor->kind() == HeadlessCompositor::Kind::sway)
            QVERIFY(swayWindows().isEmpty());
        const auto keys = [&](const QStringList &names) {
            QStringList args{QStringLiteral("-s"), QStringLiteral("200")};
            for (const QString &name : names)
                args << QStringLiteral("-k") << name;
            return compositor->run(QStringLiteral("wtype"), args).has_value();
        };
        // Its submenus open beside it ("Other Durations", the second item that can be chosen).
        QVERIFY(keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Right")}));
        QRect withSubmenu;
        QVERIFY2(
            waitUntil([&] { return (withSubmenu = changedArea(desktop, settled())).width() > area.width() + 50; }),
            qPrintable(QStringLiteral("%1 px wide, the menu alone %2").arg(withSubmenu.width()).arg(area.width())));
        QVERIFY(keys({QStringLiteral("Escape"), QStringLiteral("Escape")}));
        QVERIFY(waitUntil([&] { return changedArea(desktop, screen()).isEmpty(); }));
    }

    // Without a click point the panel is a small floating dialog; the next click pins it again,
    // and a window taking the focus closes it.
    void floatsWithoutAClickPointAndClosesOnFocusLoss()
    {
        const auto showPanel = [&] {
            const QDBusMessage call = QDBusMessage::createMethodCall(
                QStringLiteral("com.tarnwick.Quillmoth"), QStringLiteral("/com/tarnwick/Quillmoth"),
                QStringLiteral("com.tarnwick.Quillmoth"), QStringLiteral("ShowPanel"));
            return buses->session().call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
        };
        const qsizetype floated = logged("popover floating for");
        QVERIFY(openedWithFocus(showPanel));
        QCOMPARE(logged("popover floating for"), floated + 1);
        if (compositor->kind() == HeadlessCompositor::Kind::sway) {
            QList<QJsonObject> shown;
            QVERIFY(waitUntil([&] { return (shown = swayWindows()).size() == 1; }));
            QCOMPARE(shown.constFirst().value(QStringLiteral("type")).toString(), QStringLiteral("floating_con"));
        }
        QVERIFY(closedByEscape());

        const QPoint at(1250, 10);
        QVERIFY(openedWithFocus([&] { return click(at); }));
        const QRect area = changedArea(desktop, settled());
        QVERIFY2(
            area.top() <= 12 && area.right() >= outputSize.width() - 4,
            qPrintable(QStringLiteral("%1,%2 %3×%4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height())));

        const qsizetype lost = logged("closing the popover: it lost the focus");
        QVERIFY(compositor->startClient(QStringLiteral("foot"), {}));
        QVERIFY(waitUntil([&] { return logged("closing the popover: it lost the focus") > lost; }, 15000));
    }

    void cleanupTestCase()
    {
        if (program)
            QVERIFY(program->stop());
    }
};

QTEST_GUILESS_MAIN(WaylandPopoverTest)
#include "tst_waylandpopover.moc"
