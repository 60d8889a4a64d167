/*
 * Tests the lock cover, which covers every display with one content view each, picks a key display
 * from the pointer, blocks shortcuts and reasserts the key view once per second while shown,
 * together with the screen lock that drives it. A fake platform records each request as a string
 * in calls, and fake views count themselves in liveViews and log their destruction, so tests can
 * check the exact order of placing, dropping and uncovering. Time runs only through a manual
 * clock, so timers fire only on advance().
 */
#include "FakeLock.h"
#include "Lock/LockCover.h"
#include "Lock/ScreenLock.h"
#include "ManualClock.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTest>

namespace {

// Records what the cover asks of the platform.
class FakePlatform : public LockCoverPlatform
{
public:
    // Decides both available() and whether cover() succeeds.
    bool canCover = true;
    bool covered = false;
    QList<LockDisplay> screens;
    // Index of the main display, or none; may be out of range for the list.
    std::optional<int> main;
    QPoint mouse;
    QStringList calls; // "cover", "place A key", "reassert A", "uncover", ...
    // The views that exist right now; incremented and decremented by FakeView.
    int liveViews = 0; // views that exist right now (kept by FakeView)

    bool holds = true; // the input is held as soon as covered
    bool available() const override { return canCover; }
    bool holdsInput() const override { return holds; }
    // Simulates the platform taking or refusing the input later, by emitting the matching signal.
    void hold(bool ok)
    {
        holds = ok;
        if (ok)
            emit inputHeld();
        else
            emit inputRefused();
    }
    bool cover() override
    {
        calls << QStringLiteral("cover");
        // Marked covered only when covering was possible.
        covered = canCover;
        return canCover;
    }
    void uncover() override
    {
        // Records how many views still exist, so tests can check they were dropped before
        // uncovering.
        calls << QStringLiteral("uncover live=%1").arg(liveViews);
        covered = false;
    }
    QList<LockDisplay> displays() const override { return screens; }
    std::optional<int> mainDisplay() const override { return main; }
    QPoint pointer() const override { return mouse; }
    void place(LockContentView &view, const LockDisplay &display, bool isKey) override;
    void reassert(LockContentView *keyView) override;
    // Simulates a change of the displays, after screens has been edited.
    void relayout() { emit layoutChanged(); }
};

// A view without a real window; it exists only to be counted and named.
class FakeView : public LockContentView
{
public:
    FakeView(FakePlatform &platform, QString name) : platform_(platform), name(std::move(name))
    {
        ++platform_.liveViews;
    }
    ~FakeView() override
    {
        // The destructor logs "drop" so the order of destruction shows up in calls.
        --platform_.liveViews;
        platform_.calls << QStringLiteral("drop %1").arg(name);
    }
    QWindow *window() override { return nullptr; }
    void showAt(const QRect &) override {}

    FakePlatform &platform_;
    QString name;
};

void FakePlatform::place(LockContentView &view, const LockDisplay &, bool isKey)
{
    // The cast holds only because every factory in these tests makes FakeView objects.
    calls << QStringLiteral("place %1%2")
                 .arg(static_cast<FakeView &>(view).name, isKey ? QStringLiteral(" key") : QString());
}

void FakePlatform::reassert(LockContentView *keyView)
{
    // A null key view is logged as "-".
    calls << QStringLiteral("reassert %1").arg(keyView ? static_cast<FakeView *>(keyView)->name : QStringLiteral("-"));
}

struct Rig
{
    Rig()
    {
        // Two displays side by side: A covers x 0 to 799 and B starts at x 800.
        platform.screens = {{QStringLiteral("A"), QRect(0, 0, 800, 600)},
                            {QStringLiteral("B"), QRect(800, 0, 1024, 768)}};
    }
    ManualClock clock;
    FakePlatform platform;
    int built = 0;
    // The factory ignores its flag argument and counts each view it builds.
    LockCover cover{platform, clock, [this](const LockDisplay &d, bool) {
                        ++built;
                        return std::make_unique<FakeView>(platform, d.name);
                    }};
};

} // namespace

class LockCoverTest : public QObject
{
    Q_OBJECT
private slots:
    void keyDisplay_data()
    {
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<int>("main"); // -1: none
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("expected"); // -1: none
        // Pointer at x 900 lies in B, so B (index 1) is chosen regardless of the main display.
        QTest::newRow("pointer on the second") << QPoint(900, 100) << 0 << 2 << 1;
        QTest::newRow("pointer on the first") << QPoint(10, 10) << 1 << 2 << 0;
        // A covers x 0 to 799, so x 799 falls in A, the first display.
        QTest::newRow("on the shared edge: the first that holds it") << QPoint(799, 0) << 1 << 2 << 0;
        // A pointer on no display falls back to the main display.
        QTest::newRow("outside every display: the main one") << QPoint(5000, 5000) << 1 << 2 << 1;
        QTest::newRow("outside, no main display: the first") << QPoint(-10, -10) << -1 << 2 << 0;
        // A main index past the end of the list is ignored, as if there were none.
        QTest::newRow("outside, main out of range: the first") << QPoint(-10, -10) << 7 << 2 << 0;
        // No displays give no key display, shown as -1 through value_or.
        QTest::newRow("no displays") << QPoint(0, 0) << 0 << 0 << -1;
    }
    void keyDisplay()
    {
        QFETCH(QPoint, pointer);
        QFETCH(int, main);
        QFETCH(int, count);
        QFETCH(int, expected);
        const QList<LockDisplay> all{{QStringLiteral("A"), QRect(0, 0, 800, 600)},
                                     {QStringLiteral("B"), QRect(800, 0, 1024, 768)}};
        const auto key =
            LockCover::chooseKeyDisplay(all.mid(0, count), pointer, main < 0 ? std::nullopt : std::optional<int>(main));
        QCOMPARE(key.value_or(-1), expected);
    }

    void allows_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("passes");
        const int ctrl = Qt::ControlModifier, meta = Qt::MetaModifier, shift = Qt::ShiftModifier, alt = Qt::AltModifier;
        // Plain, Shift and Alt keys pass, including Alt+Tab and Return.
        QTest::newRow("plain letter") << int(Qt::Key_Q) << 0 << true;
        QTest::newRow("shift letter") << int(Qt::Key_Q) << shift << true;
        QTest::newRow("alt letter") << int(Qt::Key_E) << alt << true;
        QTest::newRow("alt+tab stays typing") << int(Qt::Key_Tab) << alt << true;
        QTest::newRow("return") << int(Qt::Key_Return) << 0 << true;
        // Control is allowed only with these editing keys, also with Shift as in Ctrl+Shift+Left.
        for (int k :
             {Qt::Key_A, Qt::Key_C, Qt::Key_X, Qt::Key_V, Qt::Key_Z, Qt::Key_Left, Qt::Key_Right, Qt::Key_Backspace})
            QTest::addRow("ctrl+%s passes", qPrintable(QKeySequence(k).toString())) << k << ctrl << true;
        QTest::newRow("ctrl+shift+left selects") << int(Qt::Key_Left) << (ctrl | shift) << true;
        // Any other Control combination is dropped, as is anything with the Meta key.
        for (int k : {Qt::Key_Q, Qt::Key_W, Qt::Key_Tab, Qt::Key_Space, Qt::Key_T, Qt::Key_Up})
            QTest::addRow("ctrl+%s dropped", qPrintable(QKeySequence(k).toString())) << k << ctrl << false;
        QTest::newRow("super+l dropped") << int(Qt::Key_L) << meta << false;
        QTest::newRow("ctrl+super+v dropped") << int(Qt::Key_V) << (ctrl | meta) << false;
        // Function keys up to F20 are dropped, with or without Alt; F21 passes.
        QTest::newRow("F1") << int(Qt::Key_F1) << 0 << false;
        QTest::newRow("alt+F4") << int(Qt::Key_F4) << alt << false;
        QTest::newRow("F20") << int(Qt::Key_F20) << 0 << false;
        QTest::newRow("F21 is no function key of the set") << int(Qt::Key_F21) << 0 << true;
    }
    void allows()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, passes);
        QCOMPARE(ShortcutBlocker::allows(key, Qt::KeyboardModifiers(modifiers)), passes);
    }

    // While started, rejected keys never reach any object of the program; after stop they do.
    void blockerFiltersTheApplication()
    {
        // Receives the key events directly, so anything missing was removed by a filter at the
        // application level.
        struct Sink : QObject
        {
            QList<int> seen;
            bool event(QEvent *e) override
            {
                if (e->type() == QEvent::KeyPress)
                    seen << static_cast<QKeyEvent *>(e)->key();
                return QObject::event(e);
            }
        } sink;
        ShortcutBlocker blocker;
        const auto press = [&](int key, Qt::KeyboardModifiers mods) {
            QKeyEvent e(QEvent::KeyPress, key, mods);
            QCoreApplication::sendEvent(&sink, &e);
        };
        // Starting twice must not need two stops: a single stop below lets Ctrl+Q through again.
        blocker.start();
        blocker.start();
        press(Qt::Key_Q, Qt::ControlModifier);
        press(Qt::Key_F5, Qt::NoModifier);
        press(Qt::Key_V, Qt::ControlModifier);
        press(Qt::Key_S, Qt::NoModifier);
        // Ctrl+Q and F5 are dropped; Ctrl+V and a plain S reach the object.
        QCOMPARE(sink.seen, (QList<int>{Qt::Key_V, Qt::Key_S}));
        blocker.stop();
        press(Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(sink.seen.last(), int(Qt::Key_Q));
    }

    void showBuildsOneViewPerDisplayOnce()
    {
        Rig r;
        // The pointer is on B, so B is the key view, placed last and reasserted.
        r.platform.mouse = QPoint(900, 10);
        r.cover.show();
        r.cover.show();
        // The second show adds no calls.
        QCOMPARE(r.platform.calls, (QStringList{"cover", "place A", "place B key", "reassert B"}));
        QCOMPARE(r.cover.windows().size(), size_t(2));
        QVERIFY(r.cover.shortcuts().isActive());
        // The one pending timer is the once-per-second reassert.
        QCOMPARE(r.clock.pendingTimers(), 1);
    }

    // The views of the old layout go only after the new ones are placed.
    void layoutChangeRebuildsBeforeDropping()
    {
        Rig r;
        r.cover.show();
        r.platform.calls.clear();
        // C lies below A, from y 600 to 1079, and the pointer at (10, 700) is on it.
        r.platform.screens << LockDisplay{QStringLiteral("C"), QRect(0, 600, 640, 480)};
        r.platform.mouse = QPoint(10, 700);
        r.platform.relayout();
        QCOMPARE(r.platform.calls,
                 (QStringList{"place A", "place B", "place C key", "drop A", "drop B", "reassert C"}));
        QCOMPARE(r.platform.liveViews, 3);
    }

    // The platform may need a moment before content can be placed: the cover then builds when told.
    void buildsWhenThePlatformIsReady()
    {
        Rig r;
        const QList<LockDisplay> later = r.platform.screens;
        // No displays yet: show succeeds but builds no views until the layout changes.
        r.platform.screens.clear();
        r.cover.show();
        QCOMPARE(r.cover.windows().size(), size_t(0));
        QVERIFY(r.cover.isShown());
        r.platform.screens = later;
        r.platform.relayout();
        QCOMPARE(r.cover.windows().size(), size_t(2));
    }

    void reassertsEverySecondWhileShown()
    {
        Rig r;
        r.cover.show();
        r.platform.calls.clear();
        // The pointer stays at (0, 0) on A, so A is the key view; nothing happens before one
        // second.
        r.clock.advance(0.9);
        QVERIFY(r.platform.calls.isEmpty());
        r.clock.advance(0.1);
        r.clock.advance(2.0);
        // One reassert at one second and two more over the next two seconds.
        QCOMPARE(r.platform.calls, (QStringList{"reassert A", "reassert A", "reassert A"}));
        r.cover.hide();
        r.platform.calls.clear();
        r.clock.advance(5);
        // After hide, neither the timer nor a layout change causes any call.
        r.platform.relayout();
        QVERIFY(r.platform.calls.isEmpty());
    }

    void hideDropsTheViewsBeforeUncovering()
    {
        Rig r;
        r.cover.show();
        r.platform.calls.clear();
        r.cover.hide();
        r.cover.hide();
        // Views are dropped before uncovering, so none exist when the platform uncovers; the
        // second hide adds nothing.
        QCOMPARE(r.platform.calls, (QStringList{"drop A", "drop B", "uncover live=0"}));
        QVERIFY(!r.cover.shortcuts().isActive());
        QCOMPARE(r.clock.pendingTimers(), 0);
        // Shown again later: a fresh set.
        r.cover.show();
        QCOMPARE(r.cover.windows().size(), size_t(2));
    }

    void nothingToCoverShowsNothing()
    {
        Rig r;
        r.platform.canCover = false;
        QVERIFY(!r.cover.canCover());
        // With nothing to cover, show fails, no view is built, shortcuts stay unblocked and no
        // timer runs.
        QVERIFY(!r.cover.show());
        QVERIFY(!r.cover.isShown());
        QCOMPARE(r.built, 0);
        QVERIFY(!r.cover.shortcuts().isActive());
        QCOMPARE(r.clock.pendingTimers(), 0);
    }

    // Going away while locked (a termination signal) must not uncover: only an unlock does.
    void destroyedWhileShownLeavesTheScreenCovered()
    {
        ManualClock clock;
        FakePlatform platform;
        platform.screens = {{QStringLiteral("A"), QRect(0, 0, 800, 600)}};
        {
            LockCover cover(platform, clock,
                            [&](const LockDisplay &d, bool) { return std::make_unique<FakeView>(platform, d.name); });
            cover.show();
        }
        // The views are destroyed, but the platform is never told to uncover.
        QVERIFY(platform.covered);
        QCOMPARE(platform.liveViews, 0);
    }

    // A platform that takes the input later: the lock waits for it; one that cannot take it
    // gets the cover taken down again and the lock is refused.
    void screenLockWaitsForTheInput_data()
    {
        QTest::addColumn<bool>("held");
        QTest::newRow("held") << true;
        QTest::newRow("refused") << false;
    }
    void screenLockWaitsForTheInput()
    {
        QFETCH(bool, held);
        Rig r;
        // The input is not held yet, so the lock is in progress while the screen is covered.
        r.platform.holds = false;
        FakePasswordCheck password;
        ScreenLock lock(password, r.clock);
        lock.setCover(&r.cover);
        QVERIFY(lock.lock());
        QVERIFY(lock.isLocking());
        QVERIFY(r.platform.covered);
        // Held completes the lock and keeps the reassert timer; refused takes the cover down and
        // leaves no timer.
        r.platform.hold(held);
        QCOMPARE(lock.isLocked(), held);
        QVERIFY(!lock.isLocking());
        QCOMPARE(r.platform.covered, held);
        QCOMPARE(r.cover.isShown(), held);
        QCOMPARE(r.clock.pendingTimers(), held ? 1 : 0);
    }

    void screenLockDrivesTheCover()
    {
        Rig r;
        FakePasswordCheck password;
        ScreenLock lock(password, r.clock);
        lock.setCover(&r.cover);
        QVERIFY(lock.lock());
        QVERIFY(r.platform.covered);
        // The password check answers later; only after the true answer is the cover taken down and
        // every view destroyed.
        lock.attempt(QStringLiteral("right"));
        password.answer(true);
        QVERIFY(!r.platform.covered);
        QCOMPARE(r.platform.liveViews, 0);
    }
};

QTEST_MAIN(LockCoverTest)
#include "tst_lockcover.moc"
