// Global shortcuts in a Wayland session, registered the desktop's way: KDE's shortcut service
// (a dbusmock stand-in on a private bus), GNOME's custom keybindings (real GSettings on a
// keyfile backend in a private configuration folder, read back with the real `gsettings`), and
// the configuration line suggested where the compositor offers programs nothing.
#include "ManualClock.h"
#include "Platform/Linux/Shortcuts/ConfigLineHotKeys.h"
#include "Platform/Linux/Shortcuts/GnomeCustomKeybindings.h"
#include "Platform/Linux/Shortcuts/KGlobalAccelHotKeys.h"
#include "Platform/Linux/Shortcuts/PortalGlobalShortcuts.h"
#include "TestBuses.h"

#include <QDBusArgument>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace {
const QString mediaKeys = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys");
const QString entrySchema = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys.custom-keybinding");
const QString userEntry = QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/");
} // namespace

class DesktopShortcutsTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestBuses> buses_;
    QTemporaryDir config_;

    // The real gsettings tool on the same keyfile.
    QString gsettings(const QStringList &args)
    {
        QProcess tool;
        tool.start(QStringLiteral("gsettings"), args);
        if (!tool.waitForFinished(10000) || tool.exitCode() != 0)
            return QStringLiteral("<failed: %1>").arg(QString::fromUtf8(tool.readAllStandardError()));
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }
    QString entry(const QString &path, const QString &key)
    {
        return gsettings({"get", entrySchema + u':' + path, key});
    }
    // What this process's GSettings reads: the keyfile backend learns of another process's
    // write through a file monitor, on the event loop.
    static QString seenHere(const QString &schema, const QString &path, const char *key)
    {
        GSettings *settings = path.isEmpty()
                                  ? g_settings_new(schema.toUtf8().constData())
                                  : g_settings_new_with_path(schema.toUtf8().constData(), path.toUtf8().constData());
        GVariant *value = g_settings_get_value(settings, key);
        gchar *text = g_variant_print(value, FALSE);
        const QString result = QString::fromUtf8(text);
        g_free(text);
        g_variant_unref(value);
        g_object_unref(settings);
        return result;
    }

private slots:
    void initTestCase()
    {
        // Before GSettings is first used in this process: settings in a keyfile of our own.
        qputenv("GSETTINGS_BACKEND", "keyfile");
        qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
        buses_ = std::make_unique<TestBuses>();
        QVERIFY(buses_->start());
    }

    // KDE: each key becomes an action of our component; a press of a registered one comes back.
    void kdeShortcutService()
    {
        auto service =
            buses_->startTemplate(TestBuses::templateFile(QStringLiteral("kglobalaccel")), false,
                                  KGlobalAccelHotKeys::serviceName, QStringLiteral("/kglobalaccel"),
                                  {{QStringLiteral("taken"), QStringList{QStringLiteral("toggle-keep-awake")}}});
        QVERIFY(service);
        KGlobalAccelHotKeys keys(buses_->session());
        QSignalSpy pressed(&keys, &HotKeyRegistering::pressed);

        QVERIFY(keys.registerKey(HotKey::lockScreen));
        QCOMPARE(keys.status(HotKey::lockScreen), HotKeyStatus::pending);
        QVERIFY(keys.registerKey(HotKey::toggleKeepAwake));
        QVERIFY(waitUntil([&] { return keys.status(HotKey::lockScreen) == HotKeyStatus::registered; }));
        // Keys another action owns: the service gives none, and the key is not shown as working.
        QVERIFY(waitUntil([&] { return keys.status(HotKey::toggleKeepAwake) == HotKeyStatus::unavailable; }));

        const QList<QVariantList> set = service->callsOf(QStringLiteral("setShortcut"));
        QVERIFY(!set.isEmpty());
        const QStringList id = qdbus_cast<QStringList>(set.first().value(0));
        QCOMPARE(id.mid(0, 3), (QStringList{"quillmoth", "lock-screen", "Quillmoth"}));
        const QList<int> keysSet = qdbus_cast<QList<int>>(set.first().value(1));
        QCOMPARE(keysSet, QList<int>{(Qt::CTRL | Qt::ALT | Qt::META | Qt::Key_L).toCombined()});
        QCOMPARE(service->calledMethods().first(), QStringLiteral("doRegister"));

        const auto press = [&](const QString &component, const QString &action) {
            service->emitSignal(QStringLiteral("org.kde.kglobalaccel.Component"),
                                QStringLiteral("globalShortcutPressed"), QStringLiteral("ssx"),
                                {component, action, qlonglong(1)}, QStringLiteral("/component/quillmoth"));
        };
        press(QStringLiteral("quillmoth"), QStringLiteral("lock-screen"));
        QVERIFY(pressed.wait(5000));
        QCOMPARE(pressed.takeFirst().value(0).toUInt(), quint32(HotKey::lockScreen));
        // Another component's action, and ours without keys, do nothing.
        press(QStringLiteral("kwin"), QStringLiteral("lock-screen"));
        press(QStringLiteral("quillmoth"), QStringLiteral("toggle-keep-awake"));
        QVERIFY(!pressed.wait(500));

        // Switched off: the action is made inactive (a key the user chose stays for next time).
        service->clearCalls();
        keys.unregisterKey(HotKey::lockScreen);
        QCOMPARE(keys.status(HotKey::lockScreen), HotKeyStatus::off);
        QVERIFY(waitUntil([&] { return service->calledMethods().contains(QStringLiteral("setInactive")); }));
        press(QStringLiteral("quillmoth"), QStringLiteral("lock-screen"));
        QVERIFY(!pressed.wait(500));
    }

    // Quitting frees the keys (the service would keep an active action's keys grabbed for a
    // program that is gone), with no event loop left to wait for replies; no binding is touched.
    void kdeKeysFreedOnQuit()
    {
        auto service =
            buses_->startTemplate(TestBuses::templateFile(QStringLiteral("kglobalaccel")), false,
                                  KGlobalAccelHotKeys::serviceName, QStringLiteral("/kglobalaccel"),
                                  {{QStringLiteral("taken"), QStringList{QStringLiteral("toggle-keep-awake")}}});
        QVERIFY(service);
        auto keys = std::make_unique<KGlobalAccelHotKeys>(buses_->session());
        QVERIFY(keys->registerKey(HotKey::lockScreen));
        QVERIFY(keys->registerKey(HotKey::toggleKeepAwake));
        QVERIFY(waitUntil([&] {
            return keys->status(HotKey::lockScreen) == HotKeyStatus::registered
                   && keys->status(HotKey::toggleKeepAwake) == HotKeyStatus::unavailable;
        }));
        service->clearCalls();
        keys.reset();
        // Read at once, without running the event loop: both actions (the one that got no key
        // exists in the service too) are inactive, and nothing else was asked.
        QStringList inactive;
        for (const QVariantList &args : service->callsOf(QStringLiteral("setInactive")))
            inactive << qdbus_cast<QStringList>(args.value(0)).mid(0, 2).join(u'/');
        QCOMPARE(inactive, (QStringList{"quillmoth/lock-screen", "quillmoth/toggle-keep-awake"}));
        QCOMPARE(service->calledMethods(), (QStringList{"setInactive", "setInactive"}));
    }

    // Without the service (no Plasma, no portal running) the keys are unavailable, not pending
    // for ever.
    void servicesMissing()
    {
        KGlobalAccelHotKeys kde(buses_->session());
        QVERIFY(kde.registerKey(HotKey::lockScreen));
        ManualClock clock;
        PortalGlobalShortcuts portal(clock, buses_->session(), {});
        QVERIFY(portal.registerKey(HotKey::lockScreen));
        QVERIFY(waitUntil([&] {
            return kde.status(HotKey::lockScreen) == HotKeyStatus::unavailable
                   && portal.status(HotKey::lockScreen) == HotKeyStatus::unavailable;
        }));
    }

    // The portal: what its answer lists is bound, whatever the response code says (GNOME's
    // portal answers 2 on success); an empty list (Plasma 5.27 to a program outside a sandbox)
    // leaves the keys unavailable with the fallback's suggestion.
    void portal_data()
    {
        QTest::addColumn<uint>("response");
        QTest::addColumn<QVariant>("bound"); // the ids the portal lists; invalid: all asked for
        QTest::addColumn<bool>("works");
        QTest::newRow("bound") << 0u << QVariant() << true;
        QTest::newRow("bound, answered 2") << 2u << QVariant() << true;
        QTest::newRow("empty list") << 0u << QVariant(QStringList{}) << false;
    }
    void portal()
    {
        QFETCH(uint, response);
        QFETCH(QVariant, bound);
        QFETCH(bool, works);
        QVariantMap parameters{{QStringLiteral("response"), response}};
        if (bound.isValid())
            parameters.insert(QStringLiteral("bound"), bound);
        auto portal = buses_->startTemplate(TestBuses::templateFile(QStringLiteral("globalshortcuts")), false,
                                            QStringLiteral("org.freedesktop.portal.Desktop"),
                                            QStringLiteral("/org/freedesktop/portal/desktop"), parameters);
        QVERIFY(portal);
        ManualClock clock;
        PortalGlobalShortcuts keys(clock, buses_->session(),
                                   [](HotKey key) { return ConfigLineHotKeys::configLine("sway", "quillmoth", key); });
        QSignalSpy pressed(&keys, &HotKeyRegistering::pressed);
        QVERIFY(keys.registerKey(HotKey::lockScreen));
        QVERIFY(keys.registerKey(HotKey::toggleKeepAwake));
        QCOMPARE(keys.status(HotKey::toggleKeepAwake), HotKeyStatus::pending);
        QVERIFY(waitUntil([&] { return keys.status(HotKey::toggleKeepAwake) != HotKeyStatus::pending; }));
        const HotKeyStatus expected = works ? HotKeyStatus::registered : HotKeyStatus::unavailable;
        QCOMPARE(keys.status(HotKey::lockScreen), expected);
        QCOMPARE(keys.status(HotKey::toggleKeepAwake), expected);
        QCOMPARE(keys.suggestion(HotKey::lockScreen),
                 works ? QString() : QStringLiteral("bindsym Mod4+Ctrl+Mod1+l exec quillmoth lock"));

        portal->call(QStringLiteral("com.tarnwick.Test"), QStringLiteral("Press"),
                     {QStringLiteral("toggle-keep-awake")});
        QCOMPARE(pressed.wait(works ? 5000 : 500), works);
        if (works)
            QCOMPARE(pressed.first().value(0).toUInt(), quint32(HotKey::toggleKeepAwake));
    }

    // A portal that never answers the binding: the keys are pending only until the answer is
    // overdue, then unavailable with the suggestion.
    void portalSilent()
    {
        auto portal = buses_->startTemplate(TestBuses::templateFile(QStringLiteral("globalshortcuts")), false,
                                            QStringLiteral("org.freedesktop.portal.Desktop"),
                                            QStringLiteral("/org/freedesktop/portal/desktop"),
                                            {{QStringLiteral("response"), -1}});
        QVERIFY(portal);
        ManualClock clock;
        PortalGlobalShortcuts keys(clock, buses_->session(),
                                   [](HotKey key) { return ConfigLineHotKeys::configLine("sway", "quillmoth", key); });
        QVERIFY(keys.registerKey(HotKey::lockScreen));
        QVERIFY(!waitUntil([&] { return keys.status(HotKey::lockScreen) != HotKeyStatus::pending; }, 500));
        clock.advance(10);
        QVERIFY(waitUntil([&] { return keys.status(HotKey::lockScreen) == HotKeyStatus::unavailable; }));
        QCOMPARE(keys.suggestion(HotKey::lockScreen), QStringLiteral("bindsym Mod4+Ctrl+Mod1+l exec quillmoth lock"));
    }

    // GNOME: our two entries join the user's list and leave it again; the user's entry stays.
    void gnomeCustomKeybindings()
    {
        if (!GnomeCustomKeybindings::available())
            QSKIP("GNOME's settings daemon schema is not installed");
        QCOMPARE(gsettings({"set", entrySchema + u':' + userEntry, "command", "firefox"}), QString());
        QCOMPARE(gsettings({"set", mediaKeys, "custom-keybindings", "['" + userEntry + "']"}), QString());
        QVERIFY(waitUntil([&] { return seenHere(mediaKeys, {}, "custom-keybindings").contains(userEntry); }));

        const QString program = QStringLiteral("/opt/Quill moth/bin/quillmoth");
        GnomeCustomKeybindings keys(program);
        QVERIFY(keys.registerKey(HotKey::lockScreen));
        QVERIFY(keys.registerKey(HotKey::toggleKeepAwake));
        QCOMPARE(keys.status(HotKey::lockScreen), HotKeyStatus::byDesktop);
        const QString lock = GnomeCustomKeybindings::entryPath(HotKey::lockScreen);
        const QString toggle = GnomeCustomKeybindings::entryPath(HotKey::toggleKeepAwake);
        QCOMPARE(gsettings({"get", mediaKeys, "custom-keybindings"}),
                 QStringLiteral("['%1', '%2', '%3']").arg(userEntry, lock, toggle));
        QCOMPARE(entry(lock, "binding"), QStringLiteral("'<Control><Alt><Super>l'"));
        QCOMPARE(entry(toggle, "binding"), QStringLiteral("'<Control><Alt><Super>k'"));
        // A path with a space is quoted for the desktop's shell-style command parser.
        QCOMPARE(entry(lock, "command"), QStringLiteral("\"'/opt/Quill moth/bin/quillmoth' lock\""));
        QCOMPARE(entry(toggle, "command"), QStringLiteral("\"'/opt/Quill moth/bin/quillmoth' toggle\""));

        // A binding the user changed in the desktop's settings survives the next start.
        QCOMPARE(gsettings({"set", entrySchema + u':' + lock, "binding", "<Super>Escape"}), QString());
        QVERIFY(waitUntil([&] { return seenHere(entrySchema, lock, "binding") == QLatin1String("'<Super>Escape'"); }));
        GnomeCustomKeybindings again(program);
        QVERIFY(again.registerKey(HotKey::lockScreen));
        QCOMPARE(entry(lock, "binding"), QStringLiteral("'<Super>Escape'"));
        QCOMPARE(gsettings({"get", mediaKeys, "custom-keybindings"}),
                 QStringLiteral("['%1', '%2', '%3']").arg(userEntry, lock, toggle));

        // Switched off: ours are gone, the user's entry is as it was.
        QVERIFY(again.registerKey(HotKey::toggleKeepAwake));
        again.unregisterKey(HotKey::lockScreen);
        again.unregisterKey(HotKey::toggleKeepAwake);
        QCOMPARE(again.status(HotKey::lockScreen), HotKeyStatus::off);
        QCOMPARE(gsettings({"get", mediaKeys, "custom-keybindings"}), QStringLiteral("['%1']").arg(userEntry));
        QCOMPARE(entry(lock, "command"), QStringLiteral("''"));
        QCOMPARE(entry(userEntry, "command"), QStringLiteral("'firefox'"));
    }

    void configLineSuggestions_data()
    {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QString>("program");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("line");
        const int lock = int(HotKey::lockScreen);
        const int toggle = int(HotKey::toggleKeepAwake);
        QTest::newRow("sway") << "sway"
                              << "/usr/bin/quillmoth" << lock
                              << "bindsym Mod4+Ctrl+Mod1+l exec /usr/bin/quillmoth lock";
        QTest::newRow("sway, quoted path") << "sway"
                                           << "/home/a b/it's/quillmoth" << toggle
                                           << "bindsym Mod4+Ctrl+Mod1+k exec '/home/a b/it'\\''s/quillmoth' toggle";
        QTest::newRow("labwc") << "labwc"
                               << "/usr/bin/quillmoth" << lock
                               << "<keybind key=\"C-A-W-l\"><action name=\"Execute\" command=\"/usr/bin/quillmoth "
                                  "lock\"/></keybind>";
        QTest::newRow("unknown") << "Hyprland"
                                 << "/usr/bin/quillmoth" << toggle << "/usr/bin/quillmoth toggle";
    }
    void configLineSuggestions()
    {
        QFETCH(QString, desktop);
        QFETCH(QString, program);
        QFETCH(int, key);
        QFETCH(QString, line);
        ConfigLineHotKeys keys(program, desktop);
        QVERIFY(!keys.registerKey(HotKey(key)));
        QCOMPARE(keys.status(HotKey(key)), HotKeyStatus::unavailable);
        QCOMPARE(keys.suggestion(HotKey(key)), line);
    }
};

QTEST_GUILESS_MAIN(DesktopShortcutsTest)
#include "tst_desktopshortcuts.moc"
