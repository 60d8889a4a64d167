// The real program under Xvfb with mocked logind and UPower: a session started on external
// power at 15 % ends when UPower reports the machine on battery (the default cutoff is 20 %).

#include "TestBuses.h"
#include "XvfbDisplay.h"

#include <QDBusArgument>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {
// Used both as the mock's bus name and as the interface whose OnBattery property the test later
// flips.
const QString upower = QStringLiteral("org.freedesktop.UPower");
// The keysym that heldElsewhere searches for in the keyboard mapping.
constexpr quint32 keyK = 0x6b;

// Whether another client holds Ctrl+Alt+Super+<keysym> on the root window: tries to grab it
// from a connection of our own and lets go at once.
bool heldElsewhere(const QString &display, quint32 keysym)
{
    xcb_connection_t *c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    // An unreachable display counts as not held, so the waitUntil in the test keeps polling.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const xcb_setup_t *setup = xcb_get_setup(c);
    const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
    // The mapping lists keysyms_per_keycode entries for each keycode from min_keycode upward, so
    // entry i belongs to keycode min_keycode + i / keysyms_per_keycode. For example, with 4
    // entries per keycode and min_keycode 8, entry 9 belongs to keycode 10.
    xcb_get_keyboard_mapping_reply_t *map = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, setup->max_keycode - setup->min_keycode + 1), nullptr);
    xcb_keycode_t code = 0;
    for (int i = 0; map && i < xcb_get_keyboard_mapping_keysyms_length(map) && !code; ++i)
        if (xcb_get_keyboard_mapping_keysyms(map)[i] == keysym)
            code = xcb_keycode_t(setup->min_keycode + i / map->keysyms_per_keycode);
    std::free(map);
    const uint16_t mods = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
    // The checked request makes the X server's answer synchronous; a grab that another client
    // already holds returns an error instead of succeeding.
    xcb_generic_error_t *error = xcb_request_check(
        c, xcb_grab_key_checked(c, 1, root, mods, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    const bool held = error != nullptr;
    std::free(error);
    // The probe grab is dropped before disconnecting; the ungrab's result is freed without being
    // read.
    std::free(xcb_request_check(c, xcb_ungrab_key_checked(c, code, root, mods)));
    xcb_disconnect(c);
    return held;
}

// The logind inhibitors of kind "idle" taken by Quillmoth.
int idleInhibitors(DBusMock &logind)
{
    const QDBusMessage reply = logind.call(QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("ListInhibitors"));
    // -1 never equals 0 or 1, so a failed call keeps the test's waits polling instead of passing
    // early.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return -1;
    int count = 0;
    // Each inhibitor is a structure of four strings (what, who, why, mode) followed by uid and
    // pid, read in that order.
    const QDBusArgument arg = reply.arguments().constFirst().value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        QString what, who, why, mode;
        uint uid, pid;
        arg.beginStructure();
        arg >> what >> who >> why >> mode >> uid >> pid;
        arg.endStructure();
        if (what == QStringLiteral("idle") && who == QStringLiteral("Quillmoth"))
            ++count;
    }
    arg.endArray();
    return count;
}
} // namespace

class ProgramBatteryTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestBuses> buses;
    std::unique_ptr<DBusMock> logind;
    std::unique_ptr<DBusMock> upowerd;
    XvfbDisplay x;
    QTemporaryDir home;
    QProcess program;

private slots:
    void initTestCase()
    {
        buses = std::make_unique<TestBuses>();
        QVERIFY(buses->start());
        logind = buses->startTemplate(QStringLiteral("logind"), true, QStringLiteral("org.freedesktop.login1"),
                                      QStringLiteral("/org/freedesktop/login1"));
        QVERIFY(logind);
        upowerd = buses->startTemplate(QStringLiteral("upower"), true, upower, QStringLiteral("/org/freedesktop/UPower"),
                                       {{"DaemonVersion", "0.99.20"}, {"OnBattery", false}});
        QVERIFY(upowerd);
        const QDBusMessage added = upowerd->control(QStringLiteral("AddChargingBattery"),
                                                    {QStringLiteral("BAT0"), QStringLiteral("Battery"), 15.0, qlonglong(3600)});
        // A ReplyMessage confirms that the mock accepted the new battery device.
        QCOMPARE(added.type(), QDBusMessage::ReplyMessage);
        QVERIFY(x.start());
        QVERIFY(home.isValid());

        QProcessEnvironment env = buses->environment();
        env.insert(QStringLiteral("DISPLAY"), x.name());
        env.insert(QStringLiteral("HOME"), home.path());
        // Each XDG folder points into the temporary home, so the program's settings and runtime
        // files stay out of the real user's folders.
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
            const QString folder = home.filePath(QString::fromLatin1(name));
            QVERIFY(QDir().mkpath(folder));
            // Owner-only permissions, as the XDG Base Directory specification requires for
            // XDG_RUNTIME_DIR.
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            env.insert(QString::fromLatin1(name), folder);
        }
        program.setProcessEnvironment(env);
        // The program's own output goes straight to the test's output for diagnosis.
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(QUILLMOTH_BINARY_DIR "/quillmoth"), {});
        QVERIFY(program.waitForStarted(5000));
        // The program asks UPower for its devices at launch.
        QVERIFY(waitUntil([&] { return !upowerd->callsOf(QStringLiteral("EnumerateDevices")).isEmpty(); }, 15000));
    }

    void unpluggingAt15PercentEndsTheSession()
    {
        // The shortcut press is sent only once the program holds the key grab; an earlier press
        // would reach no one.
        QVERIFY(waitUntil([&] { return heldElsewhere(x.name(), keyK); }, 15000));
        QVERIFY(x.xdotool({"key", "ctrl+alt+super+k"}));
        // Exactly one idle inhibitor means the shortcut started a session.
        QVERIFY(waitUntil([&] { return idleInhibitors(*logind) == 1; }));

        upowerd->setProperty(upower, QStringLiteral("OnBattery"), true);
        // Releasing the inhibitor is how the session's end shows up on the bus.
        QVERIFY(waitUntil([&] { return idleInhibitors(*logind) == 0; }));
        // Only the session ends; the program itself must still be running.
        QCOMPARE(program.state(), QProcess::Running);
    }

    void cleanupTestCase()
    {
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        // SIGTERM from terminate must lead to an orderly exit, not a crash.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    }
};

QTEST_GUILESS_MAIN(ProgramBatteryTest)
#include "tst_program_battery.moc"
