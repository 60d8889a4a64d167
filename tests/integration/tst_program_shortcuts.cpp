// The real program under Xvfb with a mocked logind: the session shortcut starts and ends a
// keep-awake session, and the lock shortcut is taken since the lock can cover the screen.

#include "RealProgram.h"
#include "TestBuses.h"
#include "XvfbDisplay.h"

#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {
constexpr quint32 keyL = 0x6c;
constexpr quint32 keyK = 0x6b;

// Whether another client holds Ctrl+Alt+Super+<keysym> on the root window: tries to grab it
// from a connection of our own and lets go at once.
bool heldElsewhere(const QString &display, quint32 keysym)
{
    xcb_connection_t *c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const xcb_setup_t *setup = xcb_get_setup(c);
    const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
    xcb_get_keyboard_mapping_reply_t *map = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, setup->max_keycode - setup->min_keycode + 1), nullptr);
    xcb_keycode_t code = 0;
    for (int i = 0; map && i < xcb_get_keyboard_mapping_keysyms_length(map) && !code; ++i)
        if (xcb_get_keyboard_mapping_keysyms(map)[i] == keysym)
            code = xcb_keycode_t(setup->min_keycode + i / map->keysyms_per_keycode);
    std::free(map);
    const uint16_t mods = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
    xcb_generic_error_t *error =
        xcb_request_check(c, xcb_grab_key_checked(c, 1, root, mods, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    const bool held = error != nullptr;
    std::free(error);
    std::free(xcb_request_check(c, xcb_ungrab_key_checked(c, code, root, mods)));
    xcb_disconnect(c);
    return held;
}

} // namespace

class ProgramShortcutsTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestBuses> buses;
    std::unique_ptr<DBusMock> logind;
    XvfbDisplay x;
    std::unique_ptr<RealProgram> program;

private slots:
    void initTestCase()
    {
        buses = std::make_unique<TestBuses>();
        QVERIFY(buses->start());
        logind = buses->startLogind();
        QVERIFY(logind);
        QVERIFY(x.start());
        program = std::make_unique<RealProgram>(*buses, x.name());
        QVERIFY(program->start());
        // Ready once its session shortcut is grabbed.
        QVERIFY(waitUntil([&] { return heldElsewhere(x.name(), keyK); }, 15000));
    }

    void lockShortcutIsHeld() { QVERIFY(heldElsewhere(x.name(), keyL)); }

    void sessionShortcutTogglesTheSession()
    {
        QCOMPARE(quillmothInhibitors(*logind, QStringLiteral("idle")), 0);
        QVERIFY(x.xdotool({"key", "ctrl+alt+super+k"}));
        QVERIFY(waitUntil([&] { return quillmothInhibitors(*logind, QStringLiteral("idle")) == 1; }));
        QVERIFY(x.xdotool({"key", "ctrl+alt+super+k"}));
        QVERIFY(waitUntil([&] { return quillmothInhibitors(*logind, QStringLiteral("idle")) == 0; }));
        QCOMPARE(program->process.state(), QProcess::Running);
    }

    void cleanupTestCase() { QVERIFY(program->stop()); }
};

QTEST_GUILESS_MAIN(ProgramShortcutsTest)
#include "tst_program_shortcuts.moc"
