// Every text the core shows (status lines, the panel's and the lock view's texts, both menus,
// the tool tip, the inhibitor reason) speaks of this computer and this desktop: no other
// system's names for the machine, its accounts, its fingerprint reader or its key glyphs.
#include "Engine/Prefs.h"
#include "Engine/SleepManager.h"
#include "FakeBiometrics.h"
#include "FakeLidControl.h"
#include "FakeLock.h"
#include "FakePowerManagement.h"
#include "Lock/LockViewModel.h"
#include "Lock/ScreenLock.h"
#include "Lock/TouchIDUnlock.h"
#include "ManualClock.h"
#include "MemorySettingsStore.h"
#include "Tray/BatteryMenuItems.h"
#include "Tray/ControlPanel.h"
#include "Tray/LoginItem.h"
#include "Tray/QuickMenu.h"
#include "Tray/StatusIcon.h"
#include "Tray/ThermalMenuItems.h"

#include <QMetaProperty>
#include <QRegularExpression>
#include <QTest>

#include <functional>

namespace {
// Reports an unregistered login item and refuses every registration with a reason, so the control
// panel can be read after a failed attempt to start at login.
class FailingLoginService : public LoginItemService
{
public:
    Status status() const override { return Status::notRegistered; }
    bool registerApp(QString *why) override
    {
        *why = QStringLiteral("read-only");
        return false;
    }
    bool unregisterApp(QString *) override { return true; }
};

struct Rig
{
    // Prefs are registered before the SleepManager is built, so it reads defaults from a filled
    // store. Shortcuts are on so the menu items carry shortcut texts for the glyph check.
    Rig()
    {
        Prefs::registerIn(store);
        store.setBool(Prefs::keyboardShortcutsEnabled, true);
        sleep = std::make_unique<SleepManager>(lid, store, power, clock);
        lid.drain();
    }
    ManualClock clock;
    MemorySettingsStore store;
    FakeLidControl lid;
    FakePowerManagement power;
    // Declared last, so it is destroyed first, while the clock, store, lid and power it was given
    // still exist.
    std::unique_ptr<SleepManager> sleep;
};

// The string properties of an object, as a view binds them.
QStringList stringProperties(const QObject &object)
{
    QStringList texts;
    const QMetaObject *meta = object.metaObject();
    // Starting at propertyOffset keeps only the properties the object's own class declares, so
    // inherited ones such as objectName are skipped. Values that are neither a string nor a string
    // list are ignored.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QVariant value = meta->property(i).read(&object);
        if (value.typeId() == QMetaType::QString)
            texts << value.toString();
        else if (value.typeId() == QMetaType::QStringList)
            texts << value.toStringList();
    }
    return texts;
}

void menuTexts(const QList<QuickMenu::Item> &items, QStringList &texts)
{
    for (const QuickMenu::Item &item : items) {
        texts << item.title << QuickMenu::shortcutText(item.shortcut);
        // The recursion covers submenus at any depth.
        menuTexts(item.submenu, texts);
    }
}

// Each session state the texts depend on: idle, timed, unlimited, refused, and each way a
// session ends.
void everySession(Rig &r, const std::function<void()> &read)
{
    // This makes nine reads in all: idle, a 600 s session, an unlimited session, a refused one,
    // then one after each of the five end reasons.
    read();
    r.sleep->activate(600);
    r.power.settle();
    read();
    r.sleep->deactivate(SleepManager::EndReason::user());
    r.sleep->activate(std::nullopt);
    r.power.settle();
    read();
    r.sleep->deactivate(SleepManager::EndReason::user());
    // The refusal is set before activate and settle delivers it. It is cleared again so that the
    // sessions in the loop start normally.
    r.power.refuse = true;
    r.sleep->activate(600);
    r.power.settle();
    read();
    r.power.refuse = false;
    for (const auto &reason :
         {SleepManager::EndReason::user(), SleepManager::EndReason::timer(), SleepManager::EndReason::unplugged(),
          SleepManager::EndReason::overheating(), SleepManager::EndReason::lowBattery(10)}) {
        r.sleep->deactivate(reason);
        read();
        // A new timed session starts after each read, so the next reason ends a running session
        // rather than an idle one.
        r.sleep->activate(600);
        r.power.settle();
    }
}

QStringList sessionTexts()
{
    Rig r;
    // The assertion name plus nine status lines gives ten texts.
    QStringList texts{SleepManager::assertionName()};
    everySession(r, [&] { texts << r.sleep->statusDescription(r.clock.now()); });
    return texts;
}

QStringList menuTexts()
{
    Rig r;
    QStringList texts;
    for (const bool battery : {false, true}) {
        everySession(r, [&] {
            QuickMenu::State state = QuickMenu::State::read(*r.sleep, r.store, r.clock.now());
            // hasBattery is overridden after reading the state, so the battery items are built
            // without a fake battery.
            state.hasBattery = battery;
            menuTexts(QuickMenu::build(state), texts);
            menuTexts(QuickMenu::moreOptions(state), texts);
        });
    }
    texts << ThermalMenuItems::title() << BatteryMenuItems::stopOnUnplugTitle();
    // Every cutoff choice gets both its choice title and its cutoff title.
    for (const int percent : BatteryMenuItems::cutoffChoices)
        texts << BatteryMenuItems::choiceTitle(percent) << BatteryMenuItems::cutoffTitle(percent);
    return texts;
}

QStringList panelTexts()
{
    Rig r;
    FailingLoginService service;
    LoginItem login(service);
    ControlPanel panel(*r.sleep, login, r.store, r.clock);
    QStringList texts;
    for (const bool lidClosed : {false, true}) {
        r.store.setBool(Prefs::keepAwakeWithLidClosed, lidClosed);
        // Each lid-closed setting runs through every session state.
        r.lid.drain();
        everySession(r, [&] { texts << stringProperties(panel); });
    }
    // This registration goes through FailingLoginService and fails, so the last read covers the
    // panel after the refusal.
    login.setEnabled(true);
    texts << stringProperties(panel);
    return texts;
}

QStringList statusIconTexts()
{
    Rig r;
    StatusIcon icon(*r.sleep, r.clock);
    QStringList texts;
    everySession(r, [&] {
        // Refreshing before each read makes the tip and the accessible value match the session
        // just set.
        icon.refresh();
        texts << icon.toolTip() << icon.accessibleValue();
    });
    return texts;
}

QStringList lockTexts()
{
    Rig r;
    FakePasswordCheck password;
    FakeCover cover;
    ScreenLock lock(password, r.clock);
    FakeBiometrics sensor;
    lock.setCover(&cover);
    // The lock view is read three times: locked before it appears, after the sensor is available
    // and startDelay has passed, and after a wrong password.
    lock.lock();
    LockViewModel::Inputs in{.lock = lock, .sleep = *r.sleep, .settings = r.store, .clock = r.clock};
    in.biometrics = &sensor;
    in.screen = QStringLiteral("DP-1");
    in.showsPrompt = true;
    LockViewModel model(in);
    QStringList texts{TouchIDUnlock::lockoutText()};
    texts << stringProperties(model);
    model.appear();
    sensor.answerPrepare(Biometrics::Availability::Available);
    r.clock.advance(TouchIDUnlock::startDelay);
    texts << stringProperties(model);
    if (model.submit(QStringLiteral("wrong")))
        password.answer(false);
    texts << stringProperties(model);
    return texts;
}
} // namespace

class WordingTest : public QObject
{
    Q_OBJECT
private slots:
    void noOtherSystemWords_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("status line and inhibitor reason") << sessionTexts();
        QTest::newRow("quick menu and More Options") << menuTexts();
        QTest::newRow("control panel") << panelTexts();
        QTest::newRow("tray icon") << statusIconTexts();
        QTest::newRow("lock view") << lockTexts();
    }
    void noOtherSystemWords()
    {
        QFETCH(QStringList, texts);
        // A source that yields five texts or fewer fails here rather than passing a near-empty
        // check.
        QVERIFY(texts.size() > 5);
        // The \b anchors match "Mac" only as a whole word, so "Machine" passes while "Mac mini"
        // fails. The four glyphs are the modifier-key symbols.
        static const QRegularExpression foreign(QStringLiteral("\\bMac\\b|macOS|Touch ID|[⌃⌥⌘⇧]"));
        for (const QString &text : texts)
            QVERIFY2(!foreign.match(text).hasMatch(), qPrintable(text));
    }
};

// The test runs with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(WordingTest)
#include "tst_wording.moc"
