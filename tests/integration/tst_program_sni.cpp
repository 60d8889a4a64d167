// The real program with a D-Bus tray (StatusNotifierItem): a mocked StatusNotifierWatcher on
// the session bus stands for the panel. The program registers its item there, and the host's
// Activate(x, y) opens the popover at the pointer, since that tray never tells where its icon is.
// The host draws the quick menu itself from the exported com.canonical.dbusmenu layout.
#include "RealProgram.h"
#include "TestBuses.h"
#include "XvfbDisplay.h"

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

class ProgramSniTest : public QObject
{
    Q_OBJECT

    // A StatusNotifierWatcher that reports a host, as a panel's would.
    static std::unique_ptr<DBusMock> startWatcher(TestBuses &buses)
    {
        auto watcher = buses.startObject(false, QStringLiteral("org.kde.StatusNotifierWatcher"),
                                         QStringLiteral("/StatusNotifierWatcher"),
                                         QStringLiteral("org.kde.StatusNotifierWatcher"));
        if (!watcher)
            return nullptr;
        const QString iface = QStringLiteral("org.kde.StatusNotifierWatcher");
        watcher->addProperties(iface, {{QStringLiteral("IsStatusNotifierHostRegistered"), true},
                                       {QStringLiteral("ProtocolVersion"), 0},
                                       {QStringLiteral("RegisteredStatusNotifierItems"), QStringList()}});
        watcher->addMethod(iface, QStringLiteral("RegisterStatusNotifierItem"), QStringLiteral("s"), QString(),
                           QString());
        watcher->addMethod(iface, QStringLiteral("RegisterStatusNotifierHost"), QStringLiteral("s"), QString(),
                           QString());
        return watcher;
    }

private slots:
    void itemRegistersAndActivateOpensThePopover()
    {
        TestBuses buses;
        QVERIFY(buses.start());
        auto logind = buses.startLogind();
        QVERIFY(logind);
        XvfbDisplay display;
        QVERIFY(display.start());

        auto watcher = startWatcher(buses);
        QVERIFY(watcher);

        RealProgram program(buses, display.name());
        program.extraEnvironment.insert(
            QStringLiteral("QT_LOGGING_RULES"),
            QStringLiteral("com.tarnwick.quillmoth.app.debug=true;com.tarnwick.quillmoth.popover.debug=true"));
        program.writeSettings("[General]\nkeepAwakeWithLidClosed=false\n");
        QVERIFY(program.start());

        // The item registers with the watcher under the program's bus name.
        QString item;
        QVERIFY(waitUntil([&] {
            const auto calls = watcher->callsOf(QStringLiteral("RegisterStatusNotifierItem"));
            if (!calls.isEmpty())
                item = calls.constFirst().value(0).toString();
            return !item.isEmpty();
        }));

        // The host activates the item where the user clicked: the popover opens there.
        QVERIFY(display.xdotool({QStringLiteral("mousemove"), QStringLiteral("700"), QStringLiteral("5")}));
        QDBusMessage activate = QDBusMessage::createMethodCall(
            item.startsWith(u'/') ? QString() : item, QStringLiteral("/StatusNotifierItem"),
            QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"));
        activate << 700 << 5;
        const QDBusMessage reply = buses.session().call(activate);
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QVERIFY(waitUntil([&] { return program.errors().contains("popover shown"); }, 20000));
        QVERIFY(program.stop());
    }

    // As a host does it: AboutToShow on the menu's root, then GetLayout, then a click Event; or
    // GetLayout alone, as xfce4-panel does.
    void quickMenuIsExportedFreshAndItsItemsAct()
    {
        TestBuses buses;
        QVERIFY(buses.start());
        auto logind = buses.startLogind();
        QVERIFY(logind);
        XvfbDisplay display;
        QVERIFY(display.start());
        auto watcher = startWatcher(buses);
        QVERIFY(watcher);
        RealProgram program(buses, display.name());
        program.writeSettings("[General]\nkeepAwakeWithLidClosed=false\n");
        QVERIFY(program.start());
        QString item;
        QVERIFY(waitUntil([&] {
            const auto calls = watcher->callsOf(QStringLiteral("RegisterStatusNotifierItem"));
            if (!calls.isEmpty())
                item = calls.constFirst().value(0).toString();
            return !item.isEmpty();
        }));

        const auto menuCall = [&](const QString &method, const QVariantList &args) {
            QDBusMessage call = QDBusMessage::createMethodCall(item, QStringLiteral("/MenuBar"),
                                                               QStringLiteral("com.canonical.dbusmenu"), method);
            call.setArguments(args);
            return buses.session().call(call);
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

        // The host reports a click on the start item: the session begins.
        QCOMPARE(quillmothInhibitors(*logind, QStringLiteral("idle")), 0);
        const QDBusMessage clicked = menuCall(
            QStringLiteral("Event"), {start->id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
        QCOMPARE(clicked.type(), QDBusMessage::ReplyMessage);
        QVERIFY(waitUntil([&] { return quillmothInhibitors(*logind, QStringLiteral("idle")) == 1; }));
        QVERIFY(waitUntil([&] { return layout(false).find(QStringLiteral("Stop Keeping Awake")) != nullptr; }));

        // The next opening shows the running session.
        root = layout();
        QVERIFY(root.find(QStringLiteral("Stop Keeping Awake")));
        QVERIFY(root.find(QStringLiteral("Add 15 Minutes")));
        QVERIFY(!root.find(QStringLiteral("Keep Awake for 10 min")));
        QVERIFY(root.children.constFirst().label().startsWith(QStringLiteral("Awake until ")));

        // "Quit Quillmoth" quits in order: the session's inhibitor goes with it.
        quit = root.find(QStringLiteral("Quit Quillmoth"));
        QVERIFY(quit);
        menuCall(QStringLiteral("Event"),
                 {quit->id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
        QVERIFY(program.process.waitForFinished(10000));
        QCOMPARE(program.process.exitCode(), 0);
        QCOMPARE(quillmothInhibitors(*logind, QStringLiteral("idle")), 0);
    }
};

QTEST_GUILESS_MAIN(ProgramSniTest)
#include "tst_program_sni.moc"
