// Lid-closed mode on desktops whose power manager takes the lid (KDE Plasma 5.27 and 6, Xfce):
// LogindLidControl with its desktop steps against a mocked logind that lists the desktop's lid
// lock, a mocked PowerDevil and a mocked xfconfd on private buses, and real-looking Plasma
// configuration files in a scratch config home.

#include "Platform/Linux/Lid/DesktopLidSetting.h"
#include "Platform/Linux/Lid/KConfigText.h"
#include "Platform/Linux/Lid/LogindLidControl.h"
#include "TestBuses.h"

#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <optional>

using LidSleep::Outcome;

namespace {
// Name and path of the mocked PowerDevil object; the service name doubles as its interface.
const QString plasmaService = QStringLiteral("org.kde.Solid.PowerManagement");
const QString plasmaPath = QStringLiteral("/org/kde/Solid/PowerManagement");
// The xfce4-power-manager channel holds one lid action for mains power and one for battery, and
// both are switched and restored.
const QString xfconfService = QStringLiteral("org.xfce.Xfconf");
const QString channel = QStringLiteral("xfce4-power-manager");
const QString onAc = QStringLiteral("/xfce4-power-manager/lid-action-on-ac");
const QString onBattery = QStringLiteral("/xfce4-power-manager/lid-action-on-battery");

// An unreadable fixture gives an empty array, which the data rows read as "no file"; a missing
// fixture therefore turns a row into its no-file case.
QByteArray fixture(const QString &name)
{
    QFile file(QStringLiteral(QUILLMOTH_TEST_DATA_DIR "/desktoplid/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed read gives "<unreadable>" rather than an empty array, so a missing file never compares
// equal to an expected empty or original contents.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// QVERIFY here returns from this helper only; the failure is recorded, but the calling test goes
// on.
void writeAll(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

// The lid actions a KDE file sets, group by group ("AC/HandleButtonEvents=0").
QStringList lidActions(const QByteArray &text, const QByteArray &key)
{
    QStringList result;
    // An unparsable file yields the single entry "<unparsable>", so any comparison with expected
    // actions fails and shows why.
    const auto config = KConfigText::parse(text);
    if (!config)
        return {QStringLiteral("<unparsable>")};
    // The value is what follows the first '=' of the entry's line, trimmed: "lidAction = 0" in
    // group [AC][HandleButtonEvents] gives "AC/HandleButtonEvents=0".
    for (const auto &group : config->groups())
        if (const auto line = config->entryLine(group, key))
            result << QString::fromUtf8(group.join('/') + '=' + line->mid(line->indexOf('=') + 1).trimmed());
    return result;
}

// Replaces one of the mocked xfconfd's calls with one that does not answer for a long while
// (the mock serves nothing else meanwhile), as a hung xfconfd would.
constexpr int hangMs = 5000;
// The mock's Python body sleeps hangMs / 1000 whole seconds (5 here), so hangMs must stay a
// multiple of 1000.
void hang(DBusMock &xfconf, const QString &method, const QString &inSignature)
{
    xfconf.addMethod(xfconfService, method, inSignature, {},
                     QStringLiteral("__import__('time').sleep(%1)").arg(hangMs / 1000));
}

// The longest time the event loop went without serving a 10 ms timer until `done` holds.
qint64 longestStallUntil(const std::function<bool()> &done)
{
    // Each tick records the gap since the previous tick; the first gap counts from the clock's
    // start, and the gap after the last tick up to `done` is added at the end.
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    tick.start();
    // Ticks fire only while the wait serves events; -1 means `done` never held within the wait.
    if (!waitUntil(done))
        return -1;
    return std::max(longest, clock.elapsed() - last);
}
} // namespace

// The buses live for the whole case; logind, the desktop mock and the config and state folders are
// made fresh for each test in init and torn down in cleanup.
class TestDesktopLid : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void plasmaRoundTripIsExact_data();
    void plasmaRoundTripIsExact();
    void restoreLeavesOtherEditsAlone();
    void unusableFileFailsCleanly_data();
    void unusableFileFailsCleanly();
    void xfconfRoundTripIsExact_data();
    void xfconfRoundTripIsExact();
    void hungXfconfFailsWithoutHoldingTheLoop();
    void restoreAtTerminationIsCappedWhenXfconfHangs_data();
    void restoreAtTerminationIsCappedWhenXfconfHangs();
    void restoreOwedByAnEarlierRun();
    void xfconfRecordWithAnUnreadableValue();

private:
    // The control gets a rules folder in the scratch folder and user "user1"; its desktop step
    // edits config_ and keeps its record in stateFile(), with callTimeoutMs as the limit on each
    // desktop call.
    std::unique_ptr<LogindLidControl> makeControl(int callTimeoutMs = DesktopLidCalls::defaultTimeoutMs);
    // Waits for the asynchronous setDisabled to report; a timeout returns Outcome(-1), a value the
    // tests never expect, so the comparison fails.
    Outcome switchTo(LogindLidControl &lid, bool on);
    void startPlasma(int version);
    void startXfce();
    // The record exists exactly while a desktop change is still owed a restore, as the tests check
    // after each switch.
    QString stateFile() const { return scratch_.filePath(QStringLiteral("state/quillmoth/desktop-lid.json")); }

    std::unique_ptr<TestBuses> buses_;
    std::unique_ptr<DBusMock> logind_;
    std::unique_ptr<DBusMock> desktop_;
    // Holding this descriptor keeps the desktop's lid lock listed by the mocked logind; releasing
    // it drops the lock.
    std::optional<QDBusUnixFileDescriptor> desktopLock_;
    QTemporaryDir scratch_;
    QString config_;
    // Context for the setDisabled callbacks; it outlives every control made in a test.
    QObject context_;
};

void TestDesktopLid::initTestCase()
{
    buses_ = std::make_unique<TestBuses>();
    QVERIFY(buses_->start());
    QVERIFY(scratch_.isValid());
}

// Emptying the config and state folders keeps one test's files and records from leaking into the
// next.
void TestDesktopLid::init()
{
    config_ = scratch_.filePath(QStringLiteral("config"));
    QDir(config_).removeRecursively();
    QDir(scratch_.filePath(QStringLiteral("state"))).removeRecursively();
    QVERIFY(QDir().mkpath(config_));
    logind_ = buses_->startLogind();
    QVERIFY(logind_);
}

// The desktop's lock is released before the mocks stop; the permissions go back because
// unusableFileFailsCleanly can leave config_ read-only, which would make the next init's
// removeRecursively fail; logind's name must be gone before init starts another.
void TestDesktopLid::cleanup()
{
    desktopLock_.reset();
    desktop_.reset();
    logind_.reset();
    qunsetenv("KDE_SESSION_VERSION");
    QFile(config_).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(TestBuses::waitForName(buses_->system(), QStringLiteral("org.freedesktop.login1"), false));
}

std::unique_ptr<LogindLidControl> TestDesktopLid::makeControl(int callTimeoutMs)
{
    auto lid =
        std::make_unique<LogindLidControl>(buses_->system(), scratch_.filePath(QStringLiteral("rules")), "user1");
    auto desktop = std::make_unique<DesktopLidSetting>(buses_->system(), buses_->session(), config_, stateFile());
    // The time-out is set while this code still owns the step, before it moves into the control.
    desktop->setCallTimeout(callTimeoutMs);
    lid->setDesktopStep(std::move(desktop));
    return lid;
}

Outcome TestDesktopLid::switchTo(LogindLidControl &lid, bool on)
{
    std::optional<Outcome> outcome;
    lid.setDisabled(on, &context_, [&](Outcome o) { outcome = o; });
    if (!waitUntil([&] { return outcome.has_value(); }))
        return Outcome(-1);
    return *outcome;
}

void TestDesktopLid::startPlasma(int version)
{
    // PowerDevil holds logind's lid lock as itself, and offers its reload call.
    const QDBusMessage reply =
        logind_->call(QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"),
                      {QStringLiteral("handle-lid-switch:sleep"), QStringLiteral("PowerDevil"),
                       QStringLiteral("KDE handles power events"), QStringLiteral("block")});
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    // The first reply argument is the inhibitor descriptor; the lock lasts as long as it is held.
    desktopLock_ = reply.arguments().constFirst().value<QDBusUnixFileDescriptor>();
    desktop_ = buses_->startObject(false, plasmaService, plasmaPath, plasmaService);
    QVERIFY(desktop_);
    // refreshStatus takes and returns nothing; the mock only records the call, so the tests can
    // count reloads.
    desktop_->addMethod(plasmaService, QStringLiteral("refreshStatus"), {}, {}, {});
    // The version picks the file and key: 5 uses powermanagementprofilesrc with lidAction, 6 uses
    // powerdevilrc with LidAction.
    qputenv("KDE_SESSION_VERSION", QByteArray::number(version));
}

void TestDesktopLid::startXfce()
{
    // Xfce's power manager blocks both the power key and the lid switch in a single lock.
    const QDBusMessage reply =
        logind_->call(QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"),
                      {QStringLiteral("handle-power-key:handle-lid-switch"), QStringLiteral("xfce4-power-manager"),
                       QStringLiteral("xfce4-power-manager handles these events"), QStringLiteral("block")});
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    desktopLock_ = reply.arguments().constFirst().value<QDBusUnixFileDescriptor>();
    // xfconfd's calls over a dictionary of (channel, property) → typed value.
    desktop_ = buses_->startObject(false, xfconfService, QStringLiteral("/org/xfce/Xfconf"), xfconfService);
    QVERIFY(desktop_);
    // setdefault creates the dictionary once on the mock object, so every method's body sees the
    // same properties across calls.
    const QString props = QStringLiteral("p = self.__dict__.setdefault('xfconf', {})\n");
    desktop_->addMethod(xfconfService, QStringLiteral("SetProperty"), QStringLiteral("ssv"), {},
                        props + QStringLiteral("p[(args[0], args[1])] = args[2]"));
    // An unset property raises PropertyNotFound, which the tests read as an invalid QVariant.
    desktop_->addMethod(xfconfService, QStringLiteral("GetProperty"), QStringLiteral("ss"), QStringLiteral("v"),
                        props
                            + QStringLiteral("if (args[0], args[1]) not in p:\n"
                                             "    raise dbus.exceptions.DBusException('no such property', "
                                             "name='org.xfce.Xfconf.Error.PropertyNotFound')\n"
                                             "ret = p[(args[0], args[1])]"));
    desktop_->addMethod(xfconfService, QStringLiteral("PropertyExists"), QStringLiteral("ss"), QStringLiteral("b"),
                        props + QStringLiteral("ret = (args[0], args[1]) in p"));
    // The third (bool) argument is ignored; popping with a default makes resetting an unset
    // property harmless.
    desktop_->addMethod(xfconfService, QStringLiteral("ResetProperty"), QStringLiteral("ssb"), {},
                        props + QStringLiteral("p.pop((args[0], args[1]), None)"));
}

// Plasma

void TestDesktopLid::plasmaRoundTripIsExact_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("original"); // empty: no file
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QStringList>("whileOn");

    const QString five = QStringLiteral("powermanagementprofilesrc");
    const QString six = QStringLiteral("powerdevilrc");
    QTest::newRow("5.27, every profile and activity")
        << 5 << five << fixture(five) << QByteArray("lidAction")
        << QStringList{"AC/HandleButtonEvents=0",
                       "Activities/8d3f2c1e-54a2-4c1b-9b1e-2f0d7c9a1b33/SeparateSettings/HandleButtonEvents=0",
                       "Battery/HandleButtonEvents=0", "LowBattery/HandleButtonEvents=0"};
    // In Plasma 6 all three profiles are expected to get LidAction=0 whatever the file held
    // before, even when it had no such groups.
    const QStringList sixOn{"Battery/SuspendAndShutdown=0", "AC/SuspendAndShutdown=0",
                            "LowBattery/SuspendAndShutdown=0"};
    QTest::newRow("6, defaults not written") << 6 << six << fixture(six) << QByteArray("LidAction") << sixOn;
    // With no file at the start, the restore must delete the file again, not leave an empty one.
    QTest::newRow("6, no file yet") << 6 << six << QByteArray() << QByteArray("LidAction") << sixOn;
    // A lid set to lock (32) is switched to 0 and must come back as 32.
    QTest::newRow("6, lid set to lock") << 6 << six << QByteArray("[AC][SuspendAndShutdown]\nLidAction=32\n")
                                        << QByteArray("LidAction") << sixOn;
}

void TestDesktopLid::plasmaRoundTripIsExact()
{
    QFETCH(int, version);
    QFETCH(QString, file);
    QFETCH(QByteArray, original);
    QFETCH(QByteArray, key);
    QFETCH(QStringList, whileOn);
    startPlasma(version);
    const QString path = config_ + u'/' + file;
    if (!original.isEmpty())
        writeAll(path, original);
    auto lid = makeControl();

    // Several sessions in a row: each leaves the file as it began.
    for (int round = 0; round < 2; ++round) {
        // Cleared per round, so exactly one refreshStatus is expected after switching on and a
        // second after switching off.
        desktop_->clearCalls();
        QCOMPARE(switchTo(*lid, true), Outcome::success);
        QStringList actions = lidActions(readAll(path), key);
        // Compared as sets, since the order of the groups in the file is not fixed here.
        QCOMPARE(QSet<QString>(actions.begin(), actions.end()), QSet<QString>(whileOn.begin(), whileOn.end()));
        QCOMPARE(desktop_->calledMethods(), QStringList{"refreshStatus"});
        QCOMPARE(quillmothInhibitors(*logind_, QStringLiteral("handle-lid-switch")), 1);
        QVERIFY(QFile::exists(stateFile()));

        QCOMPARE(switchTo(*lid, false), Outcome::success);
        if (original.isEmpty())
            QVERIFY(!QFile::exists(path));
        else
            QCOMPARE(readAll(path), original);
        QCOMPARE(desktop_->calledMethods(), (QStringList{"refreshStatus", "refreshStatus"}));
        QVERIFY(!QFile::exists(stateFile()));
        // The inhibitor is let go asynchronously, hence the wait.
        QVERIFY(waitUntil([&] { return quillmothInhibitors(*logind_, QStringLiteral("handle-lid-switch")) == 0; }));
    }
}

void TestDesktopLid::restoreLeavesOtherEditsAlone()
{
    // The user changes another setting while the session runs: only the lid goes back.
    startPlasma(5);
    const QString path = config_ + QStringLiteral("/powermanagementprofilesrc");
    const QByteArray original = fixture(QStringLiteral("powermanagementprofilesrc"));
    writeAll(path, original);
    auto lid = makeControl();
    QCOMPARE(switchTo(*lid, true), Outcome::success);
    QByteArray during = readAll(path);
    // The test edits the file itself while the mode is on: idleTime 600 becomes 1200.
    during.replace("idleTime=600\n", "idleTime=1200\n");
    writeAll(path, during);

    QCOMPARE(switchTo(*lid, false), Outcome::success);
    // The edit survives the restore, so only the lid entries may be put back, never a saved copy
    // of the whole file.
    QByteArray expected = original;
    expected.replace("idleTime=600\n", "idleTime=1200\n");
    QCOMPARE(readAll(path), expected);
}

void TestDesktopLid::unusableFileFailsCleanly_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("contents"); // empty: no file
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("5.27 file missing") << 5 << "powermanagementprofilesrc" << QByteArray() << false;
    QTest::newRow("5.27 read-only") << 5 << "powermanagementprofilesrc"
                                    << fixture(QStringLiteral("powermanagementprofilesrc")) << true;
    QTest::newRow("6 read-only") << 6 << "powerdevilrc" << QByteArray("[AC][SuspendAndShutdown]\nX=1\n") << true;
    // Owner read and execute without write, so no new file can be made in the folder.
    QTest::newRow("6 missing in a read-only folder") << 6 << "powerdevilrc" << QByteArray() << true;
    // The "[$i]" line marks the file immutable in KConfig, and switching on must fail rather than
    // write over it.
    QTest::newRow("locked by the administrator")
        << 5 << "powermanagementprofilesrc" << QByteArray("[$i]\n[AC][HandleButtonEvents]\nlidAction=1\n") << false;
    // The group header lacks its closing bracket.
    QTest::newRow("unparsable") << 5 << "powermanagementprofilesrc"
                                << QByteArray("[AC][HandleButtonEvents\nlidAction=1\n") << false;
}

void TestDesktopLid::unusableFileFailsCleanly()
{
    QFETCH(int, version);
    QFETCH(QString, file);
    QFETCH(QByteArray, contents);
    QFETCH(bool, readOnly);
    startPlasma(version);
    const QString path = config_ + u'/' + file;
    // With no contents, read-only applies to the folder instead of the file; cleanup gives the
    // folder back its write permission.
    if (!contents.isEmpty()) {
        writeAll(path, contents);
        if (readOnly)
            QVERIFY(QFile(path).setPermissions(QFile::ReadOwner));
    } else if (readOnly) {
        QVERIFY(QFile(config_).setPermissions(QFile::ReadOwner | QFile::ExeOwner));
    }
    auto lid = makeControl();
    // The warning must appear; if it does not, the test fails.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Cannot switch the desktop's lid action off"));
    QCOMPARE(switchTo(*lid, true), Outcome::failed);

    if (!contents.isEmpty())
        QCOMPARE(readAll(path), contents);
    // No backups or temporary files may be left in the config folder: nothing when there was no
    // file, or just the one file.
    QCOMPARE(QDir(config_).entryList(QDir::Files).size(), contents.isEmpty() ? 0 : 1);
    QVERIFY(!QFile::exists(stateFile()));
    // Nothing changed, so the desktop is not asked to reload.
    QVERIFY(desktop_->calledMethods().isEmpty());
    // The inhibitor taken for the attempt is released after the failure as well.
    QVERIFY(waitUntil([&] { return quillmothInhibitors(*logind_, QStringLiteral("handle-lid-switch")) == 0; }));
}

// Xfce

void TestDesktopLid::xfconfRoundTripIsExact_data()
{
    QTest::addColumn<bool>("atTermination");
    QTest::newRow("through the event loop") << false;
    // The termination row uses setDisabledBlocking, which has to finish without the event loop
    // being run.
    QTest::newRow("at termination, without it") << true;
}

void TestDesktopLid::xfconfRoundTripIsExact()
{
    QFETCH(bool, atTermination);
    startXfce();
    // On AC the user chose suspend; on battery the property was never set.
    QCOMPARE(desktop_
                 ->call(xfconfService, QStringLiteral("SetProperty"),
                        {channel, onAc, QVariant::fromValue(QDBusVariant(uint(1)))})
                 .type(),
             QDBusMessage::ReplyMessage);
    // Made after the AC property is set, so the control finds the user's choice already in place.
    auto lid = makeControl();
    // A failed GetProperty (property unset) gives an invalid QVariant.
    auto value = [&](const QString &property) -> QVariant {
        const QDBusMessage reply = desktop_->call(xfconfService, QStringLiteral("GetProperty"), {channel, property});
        if (reply.type() != QDBusMessage::ReplyMessage)
            return {};
        return reply.arguments().constFirst().value<QDBusVariant>().variant();
    };

    QCOMPARE(switchTo(*lid, true), Outcome::success);
    QCOMPARE(value(onAc), QVariant(uint(0)));
    QCOMPARE(value(onBattery), QVariant(uint(0)));

    desktop_->clearCalls();
    QCOMPARE(atTermination ? lid->setDisabledBlocking(false) : switchTo(*lid, false), Outcome::success);
    QCOMPARE(value(onAc), QVariant(uint(1)));
    // The restored value must keep its unsigned type, not merely compare equal to 1.
    QCOMPARE(value(onAc).metaType(), QMetaType::fromType<uint>());
    // The battery property was never set, so it must be unset again.
    QVERIFY(!value(onBattery).isValid());
    // The running power manager ignores a removal: the default goes back first.
    const auto sets = desktop_->callsOf(QStringLiteral("SetProperty"));
    QVERIFY(std::any_of(sets.begin(), sets.end(), [](const QVariantList &args) {
        return args.value(1) == onBattery && args.value(2).toUInt() == 3;
    }));
    QCOMPARE(desktop_->callsOf(QStringLiteral("ResetProperty")).size(), 1);
    QVERIFY(!QFile::exists(stateFile()));
}

// xfconfd hangs while the mode is switched on: the event loop (the tray, the panel, the lock
// view) goes on being served, and the request fails after the call's time-out with nothing
// left changed.
void TestDesktopLid::hungXfconfFailsWithoutHoldingTheLoop()
{
    startXfce();
    hang(*desktop_, QStringLiteral("PropertyExists"), QStringLiteral("ss"));
    // Well below the mock's 5 s hang, so only the call's own time-out can end the request.
    constexpr int callTimeoutMs = 600;
    auto lid = makeControl(callTimeoutMs);

    // Failed by the call's time-out, well before the hung xfconfd would answer.
    std::optional<Outcome> outcome;
    QElapsedTimer took;
    took.start();
    // The parentheses are escaped because the pattern is a regular expression.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Cannot switch the desktop's lid action off: xfconf did "
                                                          "not answer \\(org.freedesktop.DBus.Error.NoReply"));
    lid->setDisabled(true, &context_, [&](Outcome o) { outcome = o; });
    const qint64 stall = longestStallUntil([&] { return outcome.has_value(); });
    QVERIFY(outcome);
    QCOMPARE(*outcome, Outcome::failed);
    // A stall of -1 would mean the outcome never came within the wait.
    QVERIFY2(stall >= 0 && stall < 250, qPrintable(QStringLiteral("the event loop stalled for %1 ms").arg(stall)));
    // Ending before hangMs shows the request did not wait for the hung call to answer.
    QVERIFY2(took.elapsed() < hangMs, qPrintable(QString::number(took.elapsed())));
    QVERIFY(!QFile::exists(stateFile()));
    QVERIFY(waitUntil([&] { return quillmothInhibitors(*logind_, QStringLiteral("handle-lid-switch")) == 0; }));
}

// xfconfd hangs while the mode is switched on or off: the restore at termination gives up after
// the blocking limit instead of the calls' own time-outs and hands logind's lock back. A change
// still out stays recorded for the next launch.
void TestDesktopLid::restoreAtTerminationIsCappedWhenXfconfHangs_data()
{
    QTest::addColumn<bool>("hangWhileOn");
    QTest::newRow("while switching on") << true;
    QTest::newRow("while switching off") << false;
}

void TestDesktopLid::restoreAtTerminationIsCappedWhenXfconfHangs()
{
    QFETCH(bool, hangWhileOn);
    startXfce();
    auto lid = makeControl();
    // 500 ms is below DesktopLidCalls::defaultTimeoutMs, the limit checked below.
    lid->setBlockingLimit(500);
    std::optional<Outcome> on;
    if (hangWhileOn) {
        hang(*desktop_, QStringLiteral("PropertyExists"), QStringLiteral("ss"));
        // Switching on is left pending on the hung call; the blocking switch-off must then wait
        // for this earlier work and give up.
        lid->setDisabled(true, &context_, [&](Outcome o) { on = o; });
    } else {
        QCOMPARE(switchTo(*lid, true), Outcome::success);
        // Here switching on has completed, and it is the restore's writes that hang.
        hang(*desktop_, QStringLiteral("SetProperty"), QStringLiteral("ssv"));
    }

    QElapsedTimer took;
    took.start();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("gave up waiting for earlier lid work"));
    QCOMPARE(lid->setDisabledBlocking(false), Outcome::failed);
    QVERIFY2(took.elapsed() < DesktopLidCalls::defaultTimeoutMs, qPrintable(QString::number(took.elapsed())));
    // The record is left only when switching on had finished, leaving a change still out.
    QCOMPARE(QFile::exists(stateFile()), !hangWhileOn);
    if (hangWhileOn) {
        // The pending switch-on still reports later, as failed.
        QVERIFY(waitUntil([&] { return on.has_value(); }));
        QCOMPARE(*on, Outcome::failed);
    }
    QVERIFY(waitUntil([&] { return quillmothInhibitors(*logind_, QStringLiteral("handle-lid-switch")) == 0; }));
}

// A crash between on and off: the next control (the next launch) restores what the state file says.
void TestDesktopLid::restoreOwedByAnEarlierRun()
{
    startPlasma(5);
    const QString path = config_ + QStringLiteral("/powermanagementprofilesrc");
    const QByteArray original = fixture(QStringLiteral("powermanagementprofilesrc"));
    writeAll(path, original);
    {
        // Gone without switching off: the desktop's change stays out, only the record knows.
        auto crashed = makeControl();
        QCOMPARE(switchTo(*crashed, true), Outcome::success);
    }
    QVERIFY(readAll(path) != original);
    QVERIFY(QFile::exists(stateFile()));
    // Even before anyone asks for a restore: the state file alone is owed.
    auto lid = makeControl();
    QVERIFY(waitUntil([&] { return readAll(path) == original; }));
    QVERIFY(waitUntil([&] { return !QFile::exists(stateFile()); }));
    // Switching off with nothing owed still succeeds and leaves the file as it is.
    QCOMPARE(switchTo(*lid, false), Outcome::success);
    QCOMPARE(readAll(path), original);
}

// A record whose saved value cannot be read back (edited by hand, or written by a newer
// version): that property is left alone, the others are restored, and nothing crashes.
void TestDesktopLid::xfconfRecordWithAnUnreadableValue()
{
    startXfce();
    QCOMPARE(desktop_
                 ->call(xfconfService, QStringLiteral("SetProperty"),
                        {channel, onAc, QVariant::fromValue(QDBusVariant(uint(1)))})
                 .type(),
             QDBusMessage::ReplyMessage);
    {
        auto crashed = makeControl();
        QCOMPARE(switchTo(*crashed, true), Outcome::success);
    }
    QByteArray record = readAll(stateFile());
    QVERIFY2(record.contains("\"type\""), record.constData());
    // Both spacings are replaced, since the test does not fix how the record is laid out; "?" is a
    // type the control cannot read.
    record.replace("\"type\": \"u\"", "\"type\": \"?\"");
    record.replace("\"type\":\"u\"", "\"type\":\"?\"");
    writeAll(stateFile(), record);
    auto lid = makeControl(); // restores what the record owes at once
    // The record is removed even though one of its entries could not be restored.
    QVERIFY(waitUntil([&] { return !QFile::exists(stateFile()); }));
    QCOMPARE(switchTo(*lid, false), Outcome::success);
}

// The test runs with a QCoreApplication only, without a GUI.
QTEST_GUILESS_MAIN(TestDesktopLid)
#include "tst_desktoplid.moc"
