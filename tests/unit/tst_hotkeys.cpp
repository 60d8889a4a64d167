/*
 * Tests the class that registers the two global hot keys through a registrar and turns their
 * presses into signals, using a fake registrar that records calls, can refuse keys or report that
 * registering is impossible, and can simulate presses. Each test builds its own rig, so no state
 * passes between tests except the captured log, which is cleared before each one.
 */
#include "CategoryLog.h"
#include "FakeLock.h"
#include "Lock/HotKeys.h"

#include <QSignalSpy>
#include <QTest>

namespace {
// Holds a fake registrar, a locked flag read by the hot keys through a lambda, and the names of
// the press signals heard, in order.
struct Rig
{
    Rig()
    {
        // The connections are made in the constructor body, so every member, including hotKeys, is
        // already built.
        QObject::connect(&hotKeys, &HotKeys::lockScreenPressed, [this] { pressed << QStringLiteral("lockScreen"); });
        QObject::connect(&hotKeys, &HotKeys::toggleKeepAwakePressed,
                         [this] { pressed << QStringLiteral("toggleKeepAwake"); });
    }
    // Members are built in declaration order, so registrar and locked must come before hotKeys,
    // which takes both when it is constructed.
    FakeHotKeyRegistrar registrar;
    bool locked = false;
    HotKeys hotKeys{registrar, [this] { return locked; }};
    QStringList pressed;
};
} // namespace

class HotKeysTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<CategoryLog> hotKeyLog_;
private slots:
    // The log capture lives for the whole test case; init() empties it, so each test sees only its
    // own messages.
    void initTestCase() { hotKeyLog_ = std::make_unique<CategoryLog>("com.tarnwick.quillmoth.hotkeys"); }
    void init() { hotKeyLog_->clear(); }

    void enablingIsIdempotent()
    {
        Rig r;
        r.hotKeys.setEnabled(false); // nothing registered: no system calls
        QVERIFY(r.registrar.calls.isEmpty());

        // The second enable must add no calls: registering is done once per key.
        r.hotKeys.setEnabled(true);
        r.hotKeys.setEnabled(true);
        // Keys are registered in this order, lockScreen first.
        QCOMPARE(r.registrar.calls, (QStringList{"register lockScreen", "register toggleKeepAwake"}));
        QCOMPARE(r.hotKeys.registered(), (QSet<HotKey>{HotKey::lockScreen, HotKey::toggleKeepAwake}));
        QVERIFY(hotKeyLog_->messages().isEmpty());

        // Cleared so that only the unregister calls are compared below.
        r.registrar.calls.clear();
        r.hotKeys.setEnabled(false);
        r.hotKeys.setEnabled(false);
        QCOMPARE(r.registrar.calls, (QStringList{"unregister lockScreen", "unregister toggleKeepAwake"}));
        QVERIFY(r.registrar.active.isEmpty());
    }

    void refusedKeyIsLoggedAndRetried()
    {
        Rig r;
        // The fake refuses this key, as if another program held it; the other key still registers.
        r.registrar.refuse = {HotKey::lockScreen};
        r.hotKeys.setEnabled(true);
        QCOMPARE(r.hotKeys.registered(), QSet<HotKey>{HotKey::toggleKeepAwake});
        QCOMPARE(hotKeyLog_->messages(), QStringList{"could not register lockScreen; another app may own it"});

        // The next enable tries only the missing key again, and succeeds once it is free.
        r.registrar.calls.clear();
        // The key is free again from here on.
        r.registrar.refuse.clear();
        r.hotKeys.setEnabled(true);
        // The key that is already registered is not asked for again.
        QCOMPARE(r.registrar.calls, QStringList{"register lockScreen"});
        // Still the one message from the refusal: a successful retry logs nothing.
        QCOMPARE(hotKeyLog_->messages().size(), 1);
        QCOMPARE(r.hotKeys.registered().size(), 2);
    }

    // The shown status: off unless managed and switched on, else the registrar's; a desktop
    // without a way to register is logged as such, not as a taken key.
    void statusFollowsTheSettingAndTheRegistrar()
    {
        Rig r;
        QSignalSpy changed(&r.hotKeys, &HotKeys::statusChanged);
        QCOMPARE(r.hotKeys.status(HotKey::lockScreen), HotKeyStatus::off);
        r.hotKeys.setEnabled(true);
        QCOMPARE(r.hotKeys.status(HotKey::lockScreen), HotKeyStatus::registered);
        // Only checks that the signal came at least once, not how often.
        QVERIFY(!changed.isEmpty());
        // Narrowing the managed keys turns a dropped key off even though hot keys stay enabled.
        r.hotKeys.setKeys({HotKey::toggleKeepAwake});
        QCOMPARE(r.hotKeys.status(HotKey::lockScreen), HotKeyStatus::off);
        r.hotKeys.setEnabled(false);
        QCOMPARE(r.hotKeys.status(HotKey::toggleKeepAwake), HotKeyStatus::off);

        // The key is both refused and impossible to register; the status and the one message show
        // that "unavailable" is what gets reported.
        r.registrar.refuse = {HotKey::toggleKeepAwake};
        r.registrar.unavailable = true;
        r.hotKeys.setEnabled(true);
        QCOMPARE(r.hotKeys.status(HotKey::toggleKeepAwake), HotKeyStatus::unavailable);
        QCOMPARE(hotKeyLog_->messages(), QStringList{"toggleKeepAwake: this desktop offers no way to register it"});
    }

    void onlyTheGivenKeysAreManaged()
    {
        FakeHotKeyRegistrar registrar;
        // The third argument limits the managed keys from construction, so only that key is
        // registered.
        HotKeys hotKeys(registrar, [] { return false; }, {HotKey::toggleKeepAwake});
        hotKeys.setEnabled(true);
        QCOMPARE(registrar.calls, QStringList{"register toggleKeepAwake"});
    }

    void presses_data()
    {
        QTest::addColumn<quint32>("id");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QString>("action"); // empty = ignored
        // Id 1 maps to lockScreen and id 2 to toggleKeepAwake; the rig never enables, so presses
        // are handled without setEnabled(true).
        QTest::newRow("L") << 1u << false << "lockScreen";
        QTest::newRow("K") << 2u << false << "toggleKeepAwake";
        // While the predicate reports locked, presses of either key emit nothing.
        QTest::newRow("K while locked") << 2u << true << "";
        QTest::newRow("L while locked") << 1u << true << "";
        // Ids outside the two keys emit nothing.
        QTest::newRow("id 0") << 0u << false << "";
        QTest::newRow("id 3") << 3u << false << "";
    }
    void presses()
    {
        QFETCH(quint32, id);
        QFETCH(bool, locked);
        QFETCH(QString, action);
        Rig r;
        r.locked = locked;
        r.registrar.press(id);
        QCOMPARE(r.pressed, action.isEmpty() ? QStringList() : QStringList{action});
    }

    // A second listener of the registrar does not take presses away from the first, and one
    // that is gone hears nothing.
    void everyListenerHearsAPress()
    {
        FakeHotKeyRegistrar registrar;
        HotKeys first(registrar, [] { return false; });
        QSignalSpy heardByFirst(&first, &HotKeys::toggleKeepAwakePressed);
        {
            // A second instance on the same registrar; it is destroyed at the end of this block.
            HotKeys second(registrar, [] { return false; });
            QSignalSpy heardBySecond(&second, &HotKeys::toggleKeepAwakePressed);
            registrar.press(2);
            QCOMPARE(heardBySecond.count(), 1);
        }
        registrar.press(2);
        // The first heard both presses: one while the second existed and one after it was gone.
        QCOMPARE(heardByFirst.count(), 2);
    }
};

QTEST_GUILESS_MAIN(HotKeysTest)
#include "tst_hotkeys.moc"
