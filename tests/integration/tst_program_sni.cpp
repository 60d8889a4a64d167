// The real program with a D-Bus tray (StatusNotifierItem): a mocked StatusNotifierWatcher on
// the session bus stands for the panel. The program registers its item there; the host's
// Activate(x, y) opens the popover where the click was, ContextMenu(x, y) (all swaybar sends on a
// right click) the quick menu there. Hosts that draw the menu themselves read the exported
// com.canonical.dbusmenu layout. The item follows the watcher: it registers with one that
// appears or restarts later, leaving the X11 tray for it, and never waits for a slow one.
#include "DesktopTools.h"
#include "RealProgram.h"
#include "TestBuses.h"
#include "TrayDesktop.h"
#include "TrayHost.h"

#include <QDBusArgument>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QTest>

namespace {
// One node of a dbusmenu layout: (ia{sv}av).
struct MenuNode
{
    int id = 0;
    QVariantMap properties;
    QList<MenuNode> children;

    QString label() const { return properties.value(QStringLiteral("label")).toString(); }
    const MenuNode *find(const QString &text) const
    {
        for (const MenuNode &child : children) {
            if (child.label() == text)
                return &child;
        }
        return nullptr;
    }
};

// Every item below `node` (separators too) by id: its label and type.
QMap<int, QString> itemsById(const MenuNode &node)
{
    QMap<int, QString> items;
    for (const MenuNode &child : node.children) {
        items.insert(child.id, child.label() + u'|' + child.properties.value(QStringLiteral("type")).toString());
        items.insert(itemsById(child));
    }
    return items;
}

MenuNode readNode(const QDBusArgument &arg)
{
    MenuNode node;
    arg.beginStructure();
    arg >> node.id >> node.properties;
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusVariant child;
        arg >> child;
        node.children << readNode(child.variant().value<QDBusArgument>());
    }
    arg.endArray();
    arg.endStructure();
    return node;
}
} // namespace

using TrayHost::itemCall;
using TrayHost::registeredItem;
using TrayHost::startWatcher;

class ProgramSniTest : public QObject
{
    Q_OBJECT

    // The program's visible windows of at least `minWidth` pixels.
    static QList<QRect> programWindows(const TestDesktop &desktop, int minWidth)
    {
        QList<QRect> found = desktop.visibleWindows({QStringLiteral("--classname"), QStringLiteral("^quillmoth$")});
        found.removeIf([minWidth](const QRect &r) { return r.width() < minWidth; });
        return found;
    }

private slots:
    void itemRegistersAndActivateOpensThePopover()
    {
        TrayDesktop x;
        QVERIFY(x.start());

        auto watcher = startWatcher(x.buses);
        QVERIFY(watcher);

        RealProgram program(x.buses, x.display.name());
        program.extraEnvironment.insert(
            QStringLiteral("QT_LOGGING_RULES"),
            QStringLiteral("com.tarnwick.quillmoth.app.debug=true;com.tarnwick.quillmoth.popover.debug=true"));
        program.writeSettings("[General]\nkeepAwakeWithLidClosed=false\n");
        QVERIFY(program.start());

        // The item registers with the watcher under the program's bus name.
        const QString item = registeredItem(*watcher);
        QVERIFY(!item.isEmpty());

        // The host activates the item where the user clicked: the popover opens there.
        QVERIFY(x.display.xdotool({QStringLiteral("mousemove"), QStringLiteral("700"), QStringLiteral("5")}));
        QCOMPARE(itemCall(x.buses, item, QStringLiteral("Activate"), {700, 5}).type(), QDBusMessage::ReplyMessage);
        QVERIFY(waitUntil([&] { return program.errors().contains("popover shown"); }, 20000));
        QVERIFY(program.stop());
    }

    // As a host does it: AboutToShow on the menu's root, then GetLayout, then a click Event; or
    // GetLayout alone, as xfce4-panel does.
    void quickMenuIsExportedFreshAndItsItemsAct()
    {
        TrayDesktop x;
        QVERIFY(x.start());
        auto watcher = startWatcher(x.buses);
        QVERIFY(watcher);
        RealProgram program(x.buses, x.display.name());
        program.writeSettings("[General]\nkeepAwakeWithLidClosed=false\n");
        QVERIFY(program.start());
        const QString item = registeredItem(*watcher);
        QVERIFY(!item.isEmpty());

        const auto menuCall = [&](const QString &method, const QVariantList &args) {
            QDBusMessage call = QDBusMessage::createMethodCall(item, QStringLiteral("/MenuBar"),
                                                               QStringLiteral("com.canonical.dbusmenu"), method);
            call.setArguments(args);
            return x.buses.session().call(call);
        };
        const auto layout = [&](bool aboutToShow = true) {
            if (aboutToShow) {
                const QDBusMessage shown = menuCall(QStringLiteral("AboutToShow"), {0});
                if (shown.type() != QDBusMessage::ReplyMessage)
                    qWarning() << shown.errorMessage();
            }
            const QDBusMessage reply = menuCall(QStringLiteral("GetLayout"), {0, -1, QStringList()});
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) {
                qWarning() << reply.errorMessage();
                return MenuNode();
            }
            return readNode(reply.arguments().at(1).value<QDBusArgument>());
        };

        // Hosts that read the layout without AboutToShow (xfce4-panel) find the menu filled too;
        // with an empty one they show a menu of their own instead.
        QVERIFY(layout(false).find(QStringLiteral("Keep Awake for 10 min")));

        MenuNode root = layout();
        QStringList labels;
        for (const MenuNode &child : root.children)
            labels << child.label();
        QVERIFY2(labels.size() == 19, qPrintable(labels.join(u'|')));
        // The status line, disabled; the start item for the stored ten minutes; quit with its key.
        QVERIFY(labels.constFirst().endsWith(QStringLiteral("The computer sleeps as usual")));
        QCOMPARE(root.children.constFirst().properties.value(QStringLiteral("enabled")), QVariant(false));
        QVERIFY(root.find(QStringLiteral("Lock Screen")));
        QVERIFY(root.find(QStringLiteral("Safety")));
        QCOMPARE(root.find(QStringLiteral("Safety"))->properties.value(QStringLiteral("children-display")),
                 QVariant(QStringLiteral("submenu")));
        const MenuNode *quit = root.find(QStringLiteral("Quit Quillmoth"));
        QVERIFY(quit);
        QVERIFY(quit->properties.contains(QStringLiteral("shortcut")));
        const MenuNode *start = root.find(QStringLiteral("Keep Awake for 10 min"));
        QVERIFY2(start, qPrintable(labels.join(u'|')));

        const QMap<int, QString> idsBefore = itemsById(root);

        // The host reports a click on the start item: the session begins.
        QCOMPARE(quillmothInhibitors(*x.logind, QStringLiteral("idle")), 0);
        const QDBusMessage clicked = menuCall(
            QStringLiteral("Event"), {start->id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
        QCOMPARE(clicked.type(), QDBusMessage::ReplyMessage);
        QVERIFY(x.sessionRuns(true));
        QVERIFY(waitUntil([&] { return layout(false).find(QStringLiteral("Stop Keeping Awake")) != nullptr; }));

        // The next opening shows the running session.
        root = layout();
        QVERIFY(root.find(QStringLiteral("Stop Keeping Awake")));
        QVERIFY(root.find(QStringLiteral("Add 15 Minutes")));
        QVERIFY(!root.find(QStringLiteral("Keep Awake for 10 min")));
        QVERIFY(root.children.constFirst().label().startsWith(QStringLiteral("Awake until ")));
        // An id never changes its item: hosts (Plasma's menus) update the items they keep by id
        // and keep every property the new layout leaves out, and a click on an item of the old
        // menu must not run whichever item has its id now.
        const QMap<int, QString> idsAfter = itemsById(root);
        for (auto it = idsAfter.cbegin(); it != idsAfter.cend(); ++it)
            QVERIFY2(!idsBefore.contains(it.key()) || idsBefore.value(it.key()) == it.value(),
                     qPrintable(
                         QStringLiteral("id %1: %2, was %3").arg(it.key()).arg(it.value(), idsBefore.value(it.key()))));
        // A click the host sends for the old menu's start item changes nothing (on the old ids
        // it stopped the session) and is answered as an unknown item, as is opening one. The
        // layout read after it is answered after its work.
        for (const QDBusMessage &stale : {menuCall(QStringLiteral("Event"), {start->id, QStringLiteral("clicked"),
                                                                             QVariant::fromValue(QDBusVariant(0)), 0u}),
                                          menuCall(QStringLiteral("AboutToShow"), {start->id})})
            QCOMPARE(stale.errorName(), QStringLiteral("com.canonical.dbusmenu.UnknownId"));
        QVERIFY(layout(false).find(QStringLiteral("Stop Keeping Awake")));
        QVERIFY(layout(false).find(QStringLiteral("Stop Keeping Awake")));

        // "Quit Quillmoth" quits in order: the session's inhibitor goes with it. (Read from the
        // menu as it is now: it changes while the session settles, and ids are not reused.)
        root = layout();
        quit = root.find(QStringLiteral("Quit Quillmoth"));
        QVERIFY(quit);
        menuCall(QStringLiteral("Event"),
                 {quit->id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
        QVERIFY(program.process.waitForFinished(10000));
        QCOMPARE(program.process.exitCode(), 0);
        QCOMPARE(quillmothInhibitors(*x.logind, QStringLiteral("idle")), 0);
    }

    // swaybar's right click: ContextMenu(x, y) and nothing else. The program shows its own quick
    // menu at that point. Plasma and GNOME hand over an activation token before a click; it is
    // accepted (on X11 the window takes the focus without it).
    void contextMenuShowsTheQuickMenuAtThePoint()
    {
        TrayDesktop x;
        QVERIFY(x.start());
        auto watcher = startWatcher(x.buses);
        QVERIFY(watcher);
        RealProgram program(x.buses, x.display.name());
        program.writeSettings("[General]\nkeepAwakeWithLidClosed=false\n");
        QVERIFY(program.start());
        const QString item = registeredItem(*watcher);
        QVERIFY(!item.isEmpty());

        QCOMPARE(
            itemCall(x.buses, item, QStringLiteral("ProvideXdgActivationToken"), {QStringLiteral("token-1")}).type(),
            QDBusMessage::ReplyMessage);
        // The pointer is elsewhere: the menu goes where the host says, not to the pointer.
        QVERIFY(x.display.xdotool({QStringLiteral("mousemove"), QStringLiteral("20"), QStringLiteral("500")}));
        QCOMPARE(itemCall(x.buses, item, QStringLiteral("ContextMenu"), {300, 120}).type(), QDBusMessage::ReplyMessage);
        QVERIFY2(waitUntil([&] {
                     const auto windows = programWindows(*x.desktop, 100);
                     return std::any_of(windows.cbegin(), windows.cend(),
                                        [](const QRect &r) { return r.topLeft() == QPoint(300, 120); });
                 }),
                 "no menu at the point");
        // It is the quick menu: its first item that can be chosen starts a session.
        QVERIFY(x.chooseFirstMenuItem());
        QVERIFY(x.sessionRuns(true));

        // The middle click toggles the session off again.
        QCOMPARE(itemCall(x.buses, item, QStringLiteral("SecondaryActivate"), {300, 5}).type(),
                 QDBusMessage::ReplyMessage);
        QVERIFY(x.sessionRuns(false));
        QVERIFY(program.stop());
    }

    // A program started before the panel (or docked in an X11 tray) moves its icon to the D-Bus
    // tray when a watcher appears, back to the X11 tray when it goes, and registers again with a
    // watcher that restarts.
    void followsTheWatcherAsItComesAndGoes()
    {
        TrayDesktop x;
        QVERIFY(x.start());
        QVERIFY(x.desktop->startTray(
            {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--height"), QStringLiteral("24")}));
        QVERIFY(x.desktop->run(QStringLiteral("xdotool"),
                               {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                QStringLiteral("--class"), QStringLiteral("trayer")}));
        RealProgram program(x.buses, x.display.name());
        program.writeSettings("[General]\nkeepAwakeWithLidClosed=false\n");
        QVERIFY(program.start());
        const auto docked = [&] {
            const auto windows = programWindows(*x.desktop, 1);
            return std::any_of(windows.cbegin(), windows.cend(),
                               [](const QRect &r) { return r.size() == QSize(22, 22); });
        };
        QVERIFY2(waitUntil(docked, 20000), "the icon never docked in the X11 tray");

        auto watcher = startWatcher(x.buses);
        QVERIFY(watcher);
        QVERIFY(!registeredItem(*watcher).isEmpty());
        QVERIFY2(waitUntil([&] { return !docked(); }), "the icon stayed in the X11 tray as well");

        // The panel restarts: the X11 tray holds the icon meanwhile, and the new watcher gets it.
        watcher.reset();
        QVERIFY(TestBuses::waitForName(x.buses.session(), QStringLiteral("org.kde.StatusNotifierWatcher"), false));
        QVERIFY2(waitUntil(docked, 20000), "the icon did not come back to the X11 tray");
        watcher = startWatcher(x.buses);
        QVERIFY(watcher);
        const QString item = registeredItem(*watcher);
        QVERIFY(!item.isEmpty());
        QVERIFY(waitUntil([&] { return !docked(); }));
        // And it works there.
        QCOMPARE(itemCall(x.buses, item, QStringLiteral("SecondaryActivate"), {0, 0}).type(),
                 QDBusMessage::ReplyMessage);
        QVERIFY(x.sessionRuns(true));
        QVERIFY(program.stop());
    }

    // A watcher that takes its time to answer (KDE's on its first start) never holds the program
    // up: it answers the host's menu calls and its own command line while the registration waits.
    void slowWatcherDoesNotFreezeTheProgram()
    {
        TrayDesktop x;
        QVERIFY(x.start());
        // Its name is on the bus at once; its answers come ten seconds later.
        auto watcher = startWatcher(x.buses, 10);
        QVERIFY(watcher);
        RealProgram program(x.buses, x.display.name());
        program.writeSettings("[General]\nkeepAwakeWithLidClosed=false\n");
        QVERIFY(program.start());
        QString owner;
        QVERIFY(waitUntil([&] {
            const QDBusMessage reply = x.buses.session().call(QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames")));
            for (const QString &name : reply.arguments().value(0).toStringList()) {
                const QDBusMessage pid =
                    x.buses.session().call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                                          QStringLiteral("/org/freedesktop/DBus"),
                                                                          QStringLiteral("org.freedesktop.DBus"),
                                                                          QStringLiteral("GetConnectionUnixProcessID"))
                                           << name);
                if (name.startsWith(u':') && pid.arguments().value(0).toLongLong() == program.process.processId())
                    owner = name;
            }
            return !owner.isEmpty();
        }));
        QDBusMessage layout = QDBusMessage::createMethodCall(
            owner, QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("GetLayout"));
        layout << 0 << -1 << QStringList();
        // Long before the watcher answers (a frozen program would answer after it).
        const QDBusMessage reply = x.buses.session().call(layout, QDBus::Block, 4000);
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        // The registration completes once the watcher answers.
        QVERIFY(!registeredItem(*watcher).isEmpty());
        QVERIFY(program.stop());
    }
};

QTEST_GUILESS_MAIN(ProgramSniTest)
#include "tst_program_sni.moc"
