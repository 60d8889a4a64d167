// The real program with a D-Bus tray (StatusNotifierItem): a mocked StatusNotifierWatcher on
// the session bus stands for the panel. The program registers its item there, and the host's
// Activate(x, y) opens the popover at the pointer, since that tray never tells where its icon is.
#include "RealProgram.h"
#include "TestBuses.h"
#include "XvfbDisplay.h"

#include <QDBusInterface>
#include <QDBusMessage>
#include <QTest>

class ProgramSniTest : public QObject
{
    Q_OBJECT
private slots:
    void itemRegistersAndActivateOpensThePopover()
    {
        TestBuses buses;
        QVERIFY(buses.start());
        auto logind = buses.startLogind();
        QVERIFY(logind);
        XvfbDisplay display;
        QVERIFY(display.start());

        auto watcher = buses.startObject(false, QStringLiteral("org.kde.StatusNotifierWatcher"),
                                         QStringLiteral("/StatusNotifierWatcher"),
                                         QStringLiteral("org.kde.StatusNotifierWatcher"));
        QVERIFY(watcher);
        const QString iface = QStringLiteral("org.kde.StatusNotifierWatcher");
        watcher->addProperties(iface, {{QStringLiteral("IsStatusNotifierHostRegistered"), true},
                                       {QStringLiteral("ProtocolVersion"), 0},
                                       {QStringLiteral("RegisteredStatusNotifierItems"), QStringList()}});
        watcher->addMethod(iface, QStringLiteral("RegisterStatusNotifierItem"), QStringLiteral("s"), QString(), QString());
        watcher->addMethod(iface, QStringLiteral("RegisterStatusNotifierHost"), QStringLiteral("s"), QString(), QString());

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
};

QTEST_GUILESS_MAIN(ProgramSniTest)
#include "tst_program_sni.moc"
