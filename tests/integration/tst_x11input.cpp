#include "CategoryLog.h"
#include "Lock/HotKeys.h"
#include "Platform/Linux/X11/X11HotKeys.h"
#include "Platform/Linux/X11/X11IdleClock.h"
#include "TestBuses.h"
#include "XvfbDisplay.h"

#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <utility>

namespace {
// Another X client, to hold a combination before us and to see whether ours are free.
class OtherClient
{
public:
    explicit OtherClient(const QString &display)
    {
        connection_ = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        ok_ = !xcb_connection_has_error(connection_);
        if (ok_)
            root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~OtherClient() { xcb_disconnect(connection_); }
    // False when the test X server could not be reached: the test fails, the next ones run.
    bool ok() const { return ok_; }

    // Grabs Ctrl+Alt+Super+<keysym> (no lock keys); false when another client holds it.
    bool grab(quint32 keysym)
    {
        const xcb_keycode_t code = keycode(keysym);
        const uint16_t mods = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
        xcb_generic_error_t *error =
            xcb_request_check(connection_, xcb_grab_key_checked(connection_, 1, root_, mods, code, XCB_GRAB_MODE_ASYNC,
                                                                XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return !error;
    }
    void ungrab(quint32 keysym)
    {
        // Checked, so the grab is gone when this returns.
        std::free(xcb_request_check(connection_,
                                    xcb_ungrab_key_checked(connection_, keycode(keysym), root_,
                                                           XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4)));
    }
    // Whether some other client holds the combination (probes by grabbing it for a moment).
    bool heldElsewhere(quint32 keysym)
    {
        if (!grab(keysym))
            return true;
        ungrab(keysym);
        return false;
    }

    xcb_keycode_t keycode(quint32 keysym)
    {
        const xcb_setup_t *setup = xcb_get_setup(connection_);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t *map = xcb_get_keyboard_mapping_reply(
            connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, count), nullptr);
        if (!map) {
            qWarning("the test X server sent no keyboard mapping");
            return 0; // no key: every grab fails, and so does the test
        }
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map);
        xcb_keycode_t found = 0;
        for (int i = 0; i < xcb_get_keyboard_mapping_keysyms_length(map) && !found; ++i)
            if (syms[i] == keysym)
                found = xcb_keycode_t(setup->min_keycode + i / map->keysyms_per_keycode);
        std::free(map);
        return found;
    }

private:
    xcb_connection_t *connection_;
    xcb_window_t root_ = 0;
    bool ok_ = false;
};

constexpr quint32 keyL = 0x6c;
constexpr quint32 keyK = 0x6b;
constexpr quint32 keyJ = 0x6a;
} // namespace

class X11InputTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<CategoryLog> hotKeyLog_;
    XvfbDisplay x;
    std::function<void()> restoreMapping_;

    // The server lets go of a closed connection's grabs when it notices the close; the
    // previous test's registrar may still hold them for a moment.
    bool keysFree()
    {
        OtherClient probe(x.name());
        if (!probe.ok())
            return false;
        return waitUntil([&] { return !probe.heldElsewhere(keyL) && !probe.heldElsewhere(keyK); }, 5000);
    }

private slots:
    void init() { QVERIFY(keysFree()); }

    void initTestCase()
    {
        hotKeyLog_ = std::make_unique<CategoryLog>("com.tarnwick.quillmoth.hotkeys");
        QVERIFY(x.start());
    }

    void pressesReachOnPress_data()
    {
        QTest::addColumn<QString>("lockKey"); // toggled on before the presses, off after
        QTest::newRow("no lock key") << QString();
        QTest::newRow("NumLock on") << "Num_Lock";
        QTest::newRow("CapsLock on") << "Caps_Lock";
    }
    void pressesReachOnPress()
    {
        QFETCH(QString, lockKey);
        X11HotKeys registrar(x.name());
        QList<quint32> ids;
        QObject::connect(&registrar, &HotKeyRegistering::pressed, [&](quint32 id) { ids << id; });
        QVERIFY(registrar.registerKey(HotKey::lockScreen));
        QVERIFY(registrar.registerKey(HotKey::toggleKeepAwake));
        if (!lockKey.isEmpty())
            QVERIFY(x.xdotool({"key", lockKey}));
        QVERIFY(x.xdotool({"key", "ctrl+alt+super+k"}));
        QVERIFY(x.xdotool({"key", "ctrl+alt+super+l"}));
        QVERIFY(waitUntil([&] { return ids.size() >= 2; }, 5000));
        if (!lockKey.isEmpty())
            QVERIFY(x.xdotool({"key", lockKey}));
        QCOMPARE(ids, (QList<quint32>{2, 1}));
    }

    void takenCombinationFailsOnlyThatKey()
    {
        hotKeyLog_->clear();
        OtherClient other(x.name());
        QVERIFY(other.ok());
        QVERIFY(other.grab(keyL));

        X11HotKeys registrar(x.name());
        QList<quint32> ids;
        HotKeys hotKeys(registrar, [] { return false; });
        QObject::connect(&hotKeys, &HotKeys::lockScreenPressed, [&] { ids << 1; });
        QObject::connect(&hotKeys, &HotKeys::toggleKeepAwakePressed, [&] { ids << 2; });
        hotKeys.setEnabled(true);
        QCOMPARE(hotKeys.registered(), QSet<HotKey>{HotKey::toggleKeepAwake});
        QCOMPARE(hotKeyLog_->messages(), QStringList{"could not register lockScreen; another app may own it"});
        // The partial grabs of the refused key were let go: once the other client leaves, L is free.
        QVERIFY(x.xdotool({"key", "ctrl+alt+super+k"}));
        QVERIFY(waitUntil([&] { return ids == QList<quint32>{2}; }, 5000));

        other.ungrab(keyL);
        hotKeys.setEnabled(true);
        QCOMPARE(hotKeys.registered().size(), 2);
        QVERIFY(other.heldElsewhere(keyL));
    }

    void disablingUngrabs()
    {
        X11HotKeys registrar(x.name());
        QList<quint32> ids;
        QObject::connect(&registrar, &HotKeyRegistering::pressed, [&](quint32 id) { ids << id; });
        QVERIFY(registrar.registerKey(HotKey::lockScreen));
        QVERIFY(registrar.registerKey(HotKey::toggleKeepAwake));
        OtherClient other(x.name());
        QVERIFY(other.ok());
        QVERIFY(other.heldElsewhere(keyK));

        registrar.unregisterKey(HotKey::toggleKeepAwake);
        QVERIFY(!other.heldElsewhere(keyK));
        // K no longer arrives; L, pressed after it, still does.
        QVERIFY(x.xdotool({"key", "ctrl+alt+super+k"}));
        QVERIFY(x.xdotool({"key", "ctrl+alt+super+l"}));
        QVERIFY(waitUntil([&] { return !ids.isEmpty(); }, 5000));
        QCOMPARE(ids, QList<quint32>{1});
    }

    // After a keyboard mapping change K lives on another keycode; the registrar follows it.
    void shortcutsFollowMappingChanges()
    {
        X11HotKeys registrar(x.name());
        QList<quint32> ids;
        QObject::connect(&registrar, &HotKeyRegistering::pressed, [&](quint32 id) { ids << id; });
        QVERIFY(registrar.registerKey(HotKey::toggleKeepAwake));
        QVERIFY(registrar.registerKey(HotKey::lockScreen));

        OtherClient probe(x.name());
        QVERIFY(probe.ok());

        const int codeK = probe.keycode(keyK), codeJ = probe.keycode(keyJ);
        QVERIFY(codeK && codeJ);
        const auto swap = [&](int forK, int forJ) {
            return x.run(QStringLiteral("xmodmap"), {"-e", QStringLiteral("keycode %1 = k K").arg(forK), "-e",
                                                     QStringLiteral("keycode %1 = j J").arg(forJ)});
        };
        QVERIFY(swap(codeJ, codeK));
        restoreMapping_ = [swap, codeK, codeJ] { swap(codeK, codeJ); };
        // The registrar has followed once K's new keycode is held.
        QVERIFY(waitUntil([&] { return probe.keycode(keyK) == codeJ && probe.heldElsewhere(keyK); }, 5000));

        // The new K arrives; L, pressed after it, is the sentinel that K had its chance.
        QVERIFY(x.xdotool({"key", "ctrl+alt+super+k"}));
        QVERIFY(x.xdotool({"key", "ctrl+alt+super+l"}));
        QVERIFY(waitUntil([&] { return ids.contains(1); }, 5000));
        QCOMPARE(ids, (QList<quint32>{2, 1}));
    }

    void cleanup()
    {
        if (restoreMapping_)
            std::exchange(restoreMapping_, nullptr)();
    }

    void heldShortcutCountsOnce()
    {
        X11HotKeys registrar(x.name());
        QList<quint32> ids;
        QObject::connect(&registrar, &HotKeyRegistering::pressed, [&](quint32 id) { ids << id; });
        QVERIFY(registrar.registerKey(HotKey::toggleKeepAwake));
        QVERIFY(registrar.registerKey(HotKey::lockScreen));
        // Held for well past the key-repeat delay.
        QVERIFY(x.xdotool({"keydown", "ctrl+alt+super+k", "sleep", "1.5", "keyup", "ctrl+alt+super+k"}));
        QVERIFY(x.xdotool({"key", "ctrl+alt+super+l"}));
        QVERIFY(waitUntil([&] { return ids.contains(1); }, 5000));
        QCOMPARE(ids, (QList<quint32>{2, 1}));
    }

    void withoutDisplayEveryRegistrationFails()
    {
        X11HotKeys registrar(QStringLiteral(":4095"));
        QVERIFY(!registrar.connected());
        QVERIFY(!registrar.registerKey(HotKey::lockScreen));
        QVERIFY(!registrar.registerKey(HotKey::toggleKeepAwake));
        registrar.unregisterKey(HotKey::lockScreen);

        X11IdleClock idle(QStringLiteral(":4095"));
        QCOMPARE(idle.secondsSinceLastInput(), 0.0);
    }

    void idleTimeGrowsAndResets()
    {
        X11IdleClock idle(x.name());
        QVERIFY(waitUntil([&] { return idle.secondsSinceLastInput() >= 1.0; }, 5000));
        QVERIFY(x.xdotool({"key", "shift"}));
        QVERIFY(waitUntil([&] { return idle.secondsSinceLastInput() < 0.5; }, 5000));
    }
};

QTEST_GUILESS_MAIN(X11InputTest)
#include "tst_x11input.moc"
