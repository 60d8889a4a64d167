// The real program on Qt's Wayland platform in a real sway 1.7 (headless). A tiling compositor
// tiles every ordinary window across the screen: the panel must come up as a small floating
// window instead, both as the window shown without a tray and as the popover a tray click opens,
// and the popover must close when the focus leaves it (no pointer grab exists on Wayland).
#include "DesktopTools.h"
#include "HeadlessCompositor.h"
#include "RealProgram.h"
#include "TestBuses.h"
#include "TrayHost.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTest>

#include <unistd.h>

namespace {
// sway with one 1280×800 output, and what this test asks of it.
class Sway
{
public:
    bool start() { return compositor_.start(1, {1280, 800}); }

    QString waylandSocket() const { return compositor_.socket(); }

    // swaymsg with these arguments; its output.
    QByteArray message(const QStringList &args) const
    {
        return compositor_.run(QStringLiteral("swaymsg"), args, 5000).value_or(QByteArray());
    }

    // The windows sway manages whose title is `title`.
    QList<QJsonObject> windows(const QString &title) const
    {
        QList<QJsonObject> found;
        const std::function<void(const QJsonObject &)> walk = [&](const QJsonObject &node) {
            if (node.value(QStringLiteral("name")).toString() == title && node.contains(QStringLiteral("pid")))
                found << node;
            for (const char *key : {"nodes", "floating_nodes"})
                for (const QJsonValue &child : node.value(QLatin1String(key)).toArray())
                    walk(child.toObject());
        };
        walk(QJsonDocument::fromJson(message({QStringLiteral("-t"), QStringLiteral("get_tree")})).object());
        return found;
    }

private:
    HeadlessCompositor compositor_{HeadlessCompositor::Kind::sway};
};

// A floating window clearly smaller than the 1280×800 output, not full-screen.
bool floatsSmall(const QJsonObject &window)
{
    const QJsonObject rect = window.value(QStringLiteral("rect")).toObject();
    return window.value(QStringLiteral("type")).toString() == QLatin1String("floating_con")
           && window.value(QStringLiteral("fullscreen_mode")).toInt() == 0
           && rect.value(QStringLiteral("width")).toInt() < 640 && rect.value(QStringLiteral("height")).toInt() < 700;
}

QString describe(const QList<QJsonObject> &windows)
{
    QStringList parts;
    for (const QJsonObject &w : windows)
        parts << QString::fromUtf8(QJsonDocument(w).toJson(QJsonDocument::Compact)).left(300);
    return parts.isEmpty() ? QStringLiteral("no window") : parts.join(u'\n');
}
} // namespace

class ProgramSwayTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestBuses> buses;
    std::unique_ptr<DBusMock> logind;
    Sway sway;

    RealProgram *program(std::unique_ptr<RealProgram> &holder)
    {
        holder = std::make_unique<RealProgram>(*buses);
        holder->extraEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        holder->extraEnvironment.insert(QStringLiteral("WAYLAND_DISPLAY"), sway.waylandSocket());
        holder->extraEnvironment.insert(
            QStringLiteral("QT_LOGGING_RULES"),
            QStringLiteral("com.tarnwick.quillmoth.app.debug=true;com.tarnwick.quillmoth.popover.debug=true"));
        holder->writeSettings("[General]\nkeepAwakeWithLidClosed=false\n");
        return holder.get();
    }

    // The program with its tray item registered on a fresh watcher, as a tray host sees it.
    bool startWithTrayItem(std::unique_ptr<DBusMock> &watcher, std::unique_ptr<RealProgram> &holder, QString &item)
    {
        watcher = TrayHost::startWatcher(*buses);
        if (!watcher || !program(holder)->start())
            return false;
        item = TrayHost::registeredItem(*watcher);
        return !item.isEmpty();
    }
    bool callItem(const QString &item, const QString &method, const QVariantList &args)
    {
        return TrayHost::itemCall(*buses, item, method, args).type() == QDBusMessage::ReplyMessage;
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sway")).isEmpty())
            QSKIP("sway is not installed");
        buses = std::make_unique<TestBuses>();
        QVERIFY(buses->start());
        logind = buses->startLogind();
        QVERIFY(logind);
        QVERIFY(sway.start());
    }

    void panelWindowWithoutATrayFloats()
    {
        std::unique_ptr<RealProgram> holder;
        RealProgram *p = program(holder);
        QVERIFY(p->start());
        QVERIFY(waitUntil([&] { return p->errors().contains("no system tray; showing the panel as a window"); }));
        QList<QJsonObject> shown;
        QVERIFY2(waitUntil([&] { return (shown = sway.windows(QStringLiteral("Quillmoth"))).size() == 1; }),
                 qPrintable(describe(shown)));
        QVERIFY2(waitUntil([&] {
                     shown = sway.windows(QStringLiteral("Quillmoth"));
                     return shown.size() == 1 && floatsSmall(shown.constFirst());
                 }),
                 qPrintable(describe(shown)));
        QVERIFY(p->stop());
    }

    // A tray host's click (with the activation token Plasma and GNOME hand over first) opens the
    // popover as a small floating window; moving the focus elsewhere closes it.
    void popoverFloatsAndClosesOnFocusLoss()
    {
        std::unique_ptr<DBusMock> watcher;
        std::unique_ptr<RealProgram> holder;
        QString item;
        QVERIFY(startWithTrayItem(watcher, holder, item));
        RealProgram *p = holder.get();
        const auto call = [&](const QString &method, const QVariantList &args) { return callItem(item, method, args); };
        QVERIFY(call(QStringLiteral("ProvideXdgActivationToken"), {QStringLiteral("not-a-real-token")}));
        QVERIFY(call(QStringLiteral("Activate"), {1200, 10}));
        QList<QJsonObject> shown;
        QVERIFY2(waitUntil([&] {
                     shown = sway.windows(QStringLiteral("Quillmoth"));
                     return shown.size() == 1 && floatsSmall(shown.constFirst())
                            && shown.constFirst().value(QStringLiteral("focused")).toBool();
                 }),
                 qPrintable(describe(shown)));

        // Another workspace takes the focus: the popover goes.
        QVERIFY(waitUntil([&] { return p->errors().contains("the popover has the focus"); }));
        sway.message({QStringLiteral("workspace"), QStringLiteral("2")});
        QVERIFY(waitUntil([&] { return p->errors().contains("closing the popover: it lost the focus"); }));
        sway.message({QStringLiteral("workspace"), QStringLiteral("1")});
        QVERIFY(waitUntil([&] { return sway.windows(QStringLiteral("Quillmoth")).isEmpty(); }));

        // swaybar's right click: ContextMenu alone. The quick menu floats too.
        QVERIFY(call(QStringLiteral("ContextMenu"), {1200, 10}));
        QVERIFY2(waitUntil([&] {
                     shown = sway.windows(QStringLiteral("Quillmoth"));
                     return shown.size() == 1 && floatsSmall(shown.constFirst());
                 }),
                 qPrintable(describe(shown)));
        QVERIFY(p->stop());
    }

    // The quick menu is a window of its own on Wayland (no parent, no grab): moving the focus
    // elsewhere closes it, as a click outside a menu does elsewhere.
    void quickMenuClosesOnFocusLoss()
    {
        std::unique_ptr<DBusMock> watcher;
        std::unique_ptr<RealProgram> holder;
        QString item;
        QVERIFY(startWithTrayItem(watcher, holder, item));
        RealProgram *p = holder.get();
        QVERIFY(callItem(item, QStringLiteral("ContextMenu"), {1200, 10}));
        QList<QJsonObject> shown;
        QVERIFY2(waitUntil([&] {
                     shown = sway.windows(QStringLiteral("Quillmoth"));
                     return shown.size() == 1 && shown.constFirst().value(QStringLiteral("focused")).toBool();
                 }),
                 qPrintable(describe(shown)));
        QVERIFY(waitUntil([&] { return p->errors().contains("the quick menu has the focus"); }));

        sway.message({QStringLiteral("workspace"), QStringLiteral("2")});
        sway.message({QStringLiteral("workspace"), QStringLiteral("1")});
        QVERIFY2(waitUntil([&] { return (shown = sway.windows(QStringLiteral("Quillmoth"))).isEmpty(); }),
                 qPrintable(describe(shown)));
        QVERIFY(p->stop());
    }

    // A session on sway holds the compositor's idle inhibitor, and sway 1.7 then sends no idle
    // notifications: the Lock When Idle submenu says it cannot lock by itself here. (The menu
    // offers the idle lock where something can lock: logind's session lock, with a login session.)
    void idleLockSaysItCannotFireWhileKeptAwake()
    {
        logind->control(QStringLiteral("AddSeat"), {QStringLiteral("seat0")});
        logind->control(QStringLiteral("AddUser"), {uint(getuid()), QStringLiteral("user"), true});
        logind->control(QStringLiteral("AddSession"),
                        {QStringLiteral("c1"), QStringLiteral("seat0"), uint(getuid()), QStringLiteral("user"), true});
        logind->addMethod(QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("GetSession"),
                          QStringLiteral("s"), QStringLiteral("o"),
                          QStringLiteral("ret = dbus.ObjectPath('/org/freedesktop/login1/session/c1')"));
        std::unique_ptr<DBusMock> watcher;
        std::unique_ptr<RealProgram> holder;
        QString item;
        QVERIFY(startWithTrayItem(watcher, holder, item));
        const QString note =
            QStringLiteral("Can't lock by itself while kept awake on this desktop: lock before you leave");
        QVERIFY(
            waitUntil([&] { return TrayHost::menuLabels(*buses, item).contains(QStringLiteral("Lock When Idle")); }));
        QVERIFY(!TrayHost::menuLabels(*buses, item).contains(note));
        QVERIFY(runTool(holder->environment(), QStringLiteral(QUILLMOTH_BINARY_DIR "/quillmoth"),
                        {QStringLiteral("start")}));
        QStringList labels;
        QVERIFY2(waitUntil([&] { return (labels = TrayHost::menuLabels(*buses, item)).contains(note); }),
                 qPrintable(labels.join(u'|')));
        QVERIFY(holder->stop());
    }
};

QTEST_GUILESS_MAIN(ProgramSwayTest)
#include "tst_program_sway.moc"
