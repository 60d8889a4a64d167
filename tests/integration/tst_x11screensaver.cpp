#include "ManualClock.h"
#include "Platform/Linux/Power/LinuxPowerManagement.h"
#include "TestBuses.h"
#include "XvfbDisplay.h"

#include <QProcess>
#include <QTest>

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <csignal>

// A display assertion suspends the X server's own screen saver; releasing it, or the holder
// dying, gives the screen saver back. The server's saver is set to a one-second timeout, so
// this test waits a couple of real seconds for the server (not for any product timing).
class X11ScreenSaverTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        buses_ = std::make_unique<TestBuses>();
        QVERIFY(buses_->start());
        logind_ = buses_->startLogind();
        QVERIFY(logind_);
        QVERIFY(x_.start());
        display_ = x_.name();
        connection_ = xcb_connect(display_.toLatin1().constData(), nullptr);
        QVERIFY(!xcb_connection_has_error(connection_));
        xcb_set_screen_saver(connection_, 1, 1, XCB_BLANKING_PREFERRED, XCB_EXPOSURES_ALLOWED);
    }
    void cleanupTestCase() { xcb_disconnect(connection_); }

    void suspendedWhileHeld()
    {
        QVERIFY(saverComesOn()); // the server's saver works on its own
        ManualClock clock;
        LinuxPowerManagement power(clock, buses_->system(), buses_->session(), {.x11Display = display_});
        std::optional<bool> held;
        const auto id = power.createAssertion(AssertionType::preventUserIdleDisplaySleep, QStringLiteral("t"), &power,
                                              [&](PowerManagement::AssertionID, bool ok) { held = ok; });
        QVERIFY(waitUntil([&] { return held.has_value(); }));
        QVERIFY(*held);
        QVERIFY(!saverComesOn());

        power.releaseAssertion(id);
        QVERIFY(saverComesOn());

        // A system-only assertion leaves the display alone.
        held.reset();
        const auto system = power.createAssertion(AssertionType::preventUserIdleSystemSleep, QStringLiteral("t"),
                                                  &power, [&](PowerManagement::AssertionID, bool ok) { held = ok; });
        QVERIFY(waitUntil([&] { return held.has_value(); }));
        QVERIFY(saverComesOn());
        power.releaseAssertion(system);
    }

private:
    // Resets the idle time, then waits past the one-second timeout and says whether the
    // screen saver came on.
    bool saverComesOn()
    {
        xcb_force_screen_saver(connection_, XCB_SCREEN_SAVER_RESET);
        xcb_flush(connection_);
        return waitUntil(
            [&] {
                xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
                auto *reply = xcb_screensaver_query_info_reply(
                    connection_, xcb_screensaver_query_info(connection_, screen->root), nullptr);
                const bool on = reply && reply->state == XCB_SCREENSAVER_STATE_ON;
                free(reply);
                return on;
            },
            2500);
    }

    std::unique_ptr<TestBuses> buses_;
    std::unique_ptr<DBusMock> logind_;
    XvfbDisplay x_;
    QString display_;
    xcb_connection_t *connection_ = nullptr;
};

QTEST_GUILESS_MAIN(X11ScreenSaverTest)
#include "tst_x11screensaver.moc"
