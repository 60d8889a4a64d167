// The real program's keep-awake sessions under Xvfb with a mocked logind: the locks it holds,
// what it leaves behind when it is stopped or killed, and lid-closed mode from end to end.

#include "RealProgram.h"
#include "TestBuses.h"
#include "XvfbDisplay.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <csignal>

namespace {
// Interface whose LidClosed, Docked and HandleLidSwitch properties the lid tests set on the logind
// mock; Suspend calls on that mock are recorded and read back with callsOf.
const QString manager = QStringLiteral("org.freedesktop.login1.Manager");
}

class ProgramSessionTest : public QObject
{
    Q_OBJECT
private slots:
    // The buses and the Xvfb display are started once and shared by every test; only logind is
    // replaced per test.
    void initTestCase()
    {
        buses_ = std::make_unique<TestBuses>();
        QVERIFY(buses_->start());
        QVERIFY(x_.start());
    }
    void init()
    {
        // A fresh logind mock for each test, so inhibitors, recorded Suspend calls and properties
        // such as LidClosed never carry over from an earlier test.
        logind_ = buses_->startLogind();
        QVERIFY(logind_);
    }
    void cleanup()
    {
        logind_.reset();
        // After the mock is dropped, the test checks that the login1 name has left the system bus
        // before the next init starts another mock under the same name.
        QVERIFY(TestBuses::waitForName(buses_->system(), QStringLiteral("org.freedesktop.login1"), false));
    }

    void lidClosedModeFollowsTheSession()
    {
        RealProgram app(*buses_, x_.name());
        QVERIFY(app.start());
        // Presses the session shortcut. With default settings lid-closed mode is on, so a session
        // takes two inhibitors: idle and handle-lid-switch.
        QVERIFY(toggle());
        QVERIFY(waitUntil([&] { return held("idle") == 1 && held("handle-lid-switch") == 1; }));
        // The settings file records that the program turned lid sleep off, so that a later launch
        // can undo it if this one cannot.
        QVERIFY(app.settingsSay("lidSleepDisabledByApp=true"));

        QVERIFY(toggle());
        QVERIFY(waitUntil([&] { return held("idle") == 0 && held("handle-lid-switch") == 0; }));
        // Polled rather than checked once, because the setting may be written after the inhibitors
        // are released.
        QVERIFY(waitUntil([&] { return app.settingsSay("lidSleepDisabledByApp=false"); }));
        // The lid was open: no sleep.
        QVERIFY(logind_->callsOf(QStringLiteral("Suspend")).isEmpty());
        QVERIFY(app.stop());
    }

    void sessionEndWithTheLidClosedSuspends()
    {
        // Lid closed, not docked, and logind would suspend on the lid: ending the session now
        // should put the machine to sleep.
        logind_->addProperties(manager, {{QStringLiteral("LidClosed"), true},
                                         {QStringLiteral("Docked"), false},
                                         {QStringLiteral("HandleLidSwitch"), QStringLiteral("suspend")}});
        RealProgram app(*buses_, x_.name());
        QVERIFY(app.start());
        QVERIFY(toggle());
        QVERIFY(waitUntil([&] { return held("handle-lid-switch") == 1; }));
        QVERIFY(toggle());
        QVERIFY(waitUntil([&] { return logind_->callsOf(QStringLiteral("Suspend")).size() == 1; }));
        // The single argument of logind's Suspend is the interactive flag, and it is expected to
        // be false.
        QCOMPARE(logind_->callsOf(QStringLiteral("Suspend"))[0].value(0).toBool(), false);
        QVERIFY(app.stop());
    }

    void sigtermRestoresBeforeExit()
    {
        RealProgram app(*buses_, x_.name());
        QVERIFY(app.start());
        QVERIFY(toggle());
        QVERIFY(waitUntil([&] { return held("idle") == 1 && held("handle-lid-switch") == 1; }));
        QVERIFY(app.stop(SIGTERM));
        // No wait is needed here: stop returns only after the process exited, so the setting was
        // already written during shutdown.
        QVERIFY(app.settingsSay("lidSleepDisabledByApp=false")); // the promise was kept at shutdown
        QVERIFY(waitUntil([&] { return logindInhibitors(*logind_).isEmpty(); }));
        QVERIFY(logind_->callsOf(QStringLiteral("Suspend")).isEmpty());
    }

    // SIGKILL leaves no lock behind; the next launch settles the promise it could not keep.
    void sigkillHoldsNothingAndNextLaunchSettles()
    {
        RealProgram app(*buses_, x_.name());
        QVERIFY(app.start());
        QVERIFY(toggle());
        QVERIFY(waitUntil([&] { return held("idle") == 1 && held("handle-lid-switch") == 1; }));
        ::kill(pid_t(app.process.processId()), SIGKILL);
        QVERIFY(app.process.waitForFinished(10000));
        QVERIFY(waitUntil([&] { return logindInhibitors(*logind_).isEmpty(); }));
        // The killed process had no chance to clear the record, so it still says true for the next
        // launch to settle.
        QVERIFY(app.settingsSay("lidSleepDisabledByApp=true"));

        // Relaunches through the same RealProgram, so the same settings file is read.
        QVERIFY(app.start());
        QVERIFY(waitUntil([&] { return app.settingsSay("lidSleepDisabledByApp=false"); }));
        QCOMPARE(held("handle-lid-switch"), 0);
        QVERIFY(logind_->callsOf(QStringLiteral("Suspend")).isEmpty()); // no sleep at launch
        QVERIFY(app.stop());
    }

    // On KDE Plasma the desktop's lid action is switched off with the lock; switching off, and
    // a SIGKILL followed by the next launch, each leave the user's file exactly as it was.
    void plasmaLidSettingComesBackExactly()
    {
        const QString service = QStringLiteral("org.kde.Solid.PowerManagement");
        auto powerDevil =
            buses_->startObject(false, service, QStringLiteral("/org/kde/Solid/PowerManagement"), service);
        QVERIFY(powerDevil);
        // refreshStatus takes and returns nothing; the test only counts its calls at the end.
        powerDevil->addMethod(service, QStringLiteral("refreshStatus"), {}, {}, {});
        RealProgram app(*buses_, x_.name());
        // This variable makes the program treat the desktop as KDE Plasma.
        app.extraEnvironment.insert(QStringLiteral("KDE_SESSION_VERSION"), QStringLiteral("5"));
        // Only the lidAction values may change; powerButtonAction and the blank line between
        // groups must come back byte for byte.
        const QByteArray original = "[AC][HandleButtonEvents]\nlidAction=1\npowerButtonAction=16\n\n"
                                    "[Battery][HandleButtonEvents]\nlidAction=32\n";
        QVERIFY(QDir().mkpath(app.configHome()));
        const QString path = app.configHome() + QStringLiteral("/powermanagementprofilesrc");
        auto contents = [&] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(original);
        }
        const QByteArray off = "[AC][HandleButtonEvents]\nlidAction=0\npowerButtonAction=16\n\n"
                               "[Battery][HandleButtonEvents]\nlidAction=0\n";

        QVERIFY(app.start());
        QVERIFY(toggle());
        // The inhibitor and the rewritten file are awaited together, since either may appear
        // first.
        QVERIFY(waitUntil([&] { return held("handle-lid-switch") == 1 && contents() == off; }));
        // The lid is closed when the session ends: sleep comes after the desktop's setting is back.
        logind_->addProperties(manager, {{QStringLiteral("LidClosed"), true},
                                         {QStringLiteral("Docked"), false},
                                         {QStringLiteral("HandleLidSwitch"), QStringLiteral("suspend")}});
        QVERIFY(toggle());
        QVERIFY(waitUntil([&] { return logind_->callsOf(QStringLiteral("Suspend")).size() == 1; }));
        // Checked as soon as Suspend was called: the user's file is already restored before sleep.
        QCOMPARE(contents(), original);
        QVERIFY(waitUntil([&] { return held("handle-lid-switch") == 0; }));
        // Reopens the lid so that the next session end does not suspend.
        logind_->setProperty(manager, QStringLiteral("LidClosed"), false);

        QVERIFY(toggle());
        QVERIFY(waitUntil([&] { return held("handle-lid-switch") == 1 && contents() == off; }));
        ::kill(pid_t(app.process.processId()), SIGKILL);
        QVERIFY(app.process.waitForFinished(10000));
        // After SIGKILL the file still has its lid actions off; only the next launch puts them
        // back.
        QCOMPARE(contents(), off);
        QVERIFY(app.start());
        QVERIFY(waitUntil([&] { return contents() == original; }));
        QVERIFY(waitUntil([&] { return app.settingsSay("lidSleepDisabledByApp=false"); }));
        QVERIFY(app.stop());
        QCOMPARE(contents(), original);
        // The file is rewritten four times above (off, restored, off, restored at launch), and
        // each rewrite is expected to ask the desktop to reload.
        QVERIFY(powerDevil->callsOf(QStringLiteral("refreshStatus")).size() >= 4);
    }

    void withoutLidModeOnlyTheIdleLock()
    {
        RealProgram app(*buses_, x_.name());
        app.writeSettings("[General]\nkeepAwakeWithLidClosed=false\n");
        QVERIFY(app.start());
        QVERIFY(toggle());
        QVERIFY(waitUntil([&] { return held("idle") == 1; }));
        QCOMPARE(held("handle-lid-switch"), 0);
        // With lid mode off the record of disabled lid sleep is never written at all.
        QVERIFY(!app.settingsSay("lidSleepDisabledByApp=true"));
        QVERIFY(app.stop());
    }

    // A session started on external power at 15 % ends when the machine goes on battery
    // (the default cutoff is 20 %).
    void unpluggingAt15PercentEndsTheSession()
    {
        const QString upower = QStringLiteral("org.freedesktop.UPower");
        // A UPower mock on external power, built from the upower template.
        auto upowerd =
            buses_->startTemplate(QStringLiteral("upower"), true, upower, QStringLiteral("/org/freedesktop/UPower"),
                                  {{"DaemonVersion", "0.99.20"}, {"OnBattery", false}});
        QVERIFY(upowerd);
        // Adds one battery charging at 15 %, below the 20 % default cutoff.
        QCOMPARE(upowerd
                     ->control(QStringLiteral("AddChargingBattery"),
                               {QStringLiteral("BAT0"), QStringLiteral("Battery"), 15.0, qlonglong(3600)})
                     .type(),
                 QDBusMessage::ReplyMessage);
        RealProgram app(*buses_, x_.name());
        app.writeSettings("[General]\nkeepAwakeWithLidClosed=false\n");
        QVERIFY(app.start());
        // Waits until the program has listed the power devices, so it knows the battery before the
        // session starts.
        QVERIFY(waitUntil([&] { return !upowerd->callsOf(QStringLiteral("EnumerateDevices")).isEmpty(); }));
        QVERIFY(toggle());
        QVERIFY(waitUntil([&] { return held("idle") == 1; }));

        // Switching to battery at 15 % ends the session, while the program itself keeps running.
        upowerd->setProperty(upower, QStringLiteral("OnBattery"), true);
        QVERIFY(waitUntil([&] { return held("idle") == 0; }));
        QCOMPARE(app.process.state(), QProcess::Running);
        QVERIFY(app.stop());
    }

private:
    // Sends the session shortcut to Xvfb; the result only says whether xdotool succeeded, not
    // whether the session changed.
    bool toggle() { return x_.xdotool({"key", "ctrl+alt+super+k"}); }
    // Counts the logind inhibitors of the given kind that belong to the program.
    int held(const QString &what) { return quillmothInhibitors(*logind_, what); }

    std::unique_ptr<TestBuses> buses_;
    std::unique_ptr<DBusMock> logind_;
    XvfbDisplay x_;
};

QTEST_GUILESS_MAIN(ProgramSessionTest)
#include "tst_program_session.moc"
