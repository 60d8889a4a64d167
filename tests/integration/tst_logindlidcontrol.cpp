// LogindLidControl against dbusmock's logind and polkitd on a private system bus, and a stand-in
// pkexec for the rule install; the lid table and the login-name rule as plain functions.

#include "Platform/Linux/Lid/LogindLidAction.h"
#include "Platform/Linux/Lid/LogindLidControl.h"
#include "Platform/Linux/Lid/PolkitLidRule.h"
#include "TestBuses.h"

#include <QDBusArgument>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <optional>
#include <utility>

using LidSleep::Outcome;

namespace {
// Runs a LogindLidControl against simulated logind and polkit services on TestBuses' private
// system bus, and against a pkexec script put first on PATH. initTestCase points TMPDIR and PATH
// at scratch folders, and init gives each test a fresh Answers, an empty rules folder and no
// pkexec. Each test builds a control with makeControl and submits asynchronous requests whose
// handlers write into Answers. It then waits through waitForOutcome or waitForAnswer and checks
// the calls the services recorded or the files left behind. The lid verdict and the login-name
// check are tested as plain functions, without a bus.
const QString login1Service = QStringLiteral("org.freedesktop.login1");
const QString login1Path = QStringLiteral("/org/freedesktop/login1");
const QString login1Manager = QStringLiteral("org.freedesktop.login1.Manager");
const QString polkitService = QStringLiteral("org.freedesktop.PolicyKit1");
const QString polkitPath = QStringLiteral("/org/freedesktop/PolicyKit1/Authority");
// The polkit action that CheckAuthorization must be asked about; the installed rule names the same
// id.
const QString lidAction = QStringLiteral("org.freedesktop.login1.inhibit-handle-lid-switch");

// Collects the answers of one control, in the order they arrive.
struct Answers : QObject
{
    // One entry per answer, as "tag:value", so tests can compare the exact order in which answers
    // came back.
    QStringList log;
    // Cleared by waitForOutcome before each wait, so only an answer that arrives after the request
    // counts.
    std::optional<Outcome> last;
    std::optional<bool> lastBool;

    // The handler captures this. The tests also pass this same object to the control as its
    // context, and operationsRunInSubmissionOrder shows that a destroyed context gets no call. For
    // example, tag "on" with Outcome::success logs "on:" followed by the integer value of success.
    LidControl::OutcomeHandler outcome(const QString &tag)
    {
        return [this, tag](Outcome o) {
            last = o;
            log << tag + u':' + QString::number(int(o));
        };
    }
    // Same pattern as outcome, for yes/no answers; for example, tag "check" with false logs
    // "check:false".
    LidControl::BoolHandler answer(const QString &tag)
    {
        return [this, tag](bool b) {
            lastBool = b;
            log << tag + (b ? QStringLiteral(":true") : QStringLiteral(":false"));
        };
    }
};

// Builds the entry that a successful outcome handler logs, so comparisons need not spell out the
// enum's integer value.
QString ok(const QString &tag) { return tag + u':' + QString::number(int(Outcome::success)); }
} // namespace

class TestLogindLidControl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void lockIsTakenOnceAndReleased();
    void operationsRunInSubmissionOrder();
    void blockingRestoreWaitsForQueuedWork();
    void blockingRestoreGivesUpOnAnUnansweredLock();
    void blockingRestoreGivesUpOnARunningPkexec();
    void refusedLockFails_data();
    void refusedLockFails();
    void sleepNowSuspends();
    void passwordlessRuleFollowsPolkit_data();
    void passwordlessRuleFollowsPolkit();
    void lidClosedAndWouldSleep_data();
    void lidClosedAndWouldSleep();
    void lidQueryAsksLogind_data();
    void lidQueryAsksLogind();
    void installRunsPkexec_data();
    void installRunsPkexec();
    void installRefusesBadLoginNames_data();
    void installRefusesBadLoginNames();
    void installedChildHasNoBlockedSignals();

private:
    std::unique_ptr<LogindLidControl> makeControl(const QByteArray &loginName = "user1");
    Outcome waitForOutcome(Answers &answers);
    bool waitForAnswer(Answers &answers);
    void writeStandInPkexec(const QString &body);
    QStringList leftoverFolders() const;

    std::unique_ptr<TestBuses> buses_;
    std::unique_ptr<Answers> answers_;
    // Holds tmp, bin, rules.d, pkexec.log and the pid and mask files; all of them go when the
    // object is destroyed.
    QTemporaryDir scratch_;
    QString tmp_;      // TMPDIR for the code under test
    QString bin_;      // first on PATH: the stand-in pkexec
    QString rulesDir_; // stands in for /etc/polkit-1/rules.d
    // PID of the sleeping pkexec process that blockingRestoreGivesUpOnARunningPkexec leaves
    // running; zero means none. cleanup kills it.
    pid_t standInPid_ = 0;
};

void TestLogindLidControl::initTestCase()
{
    buses_ = std::make_unique<TestBuses>();
    QVERIFY(buses_->start());
    QVERIFY(scratch_.isValid());
    tmp_ = scratch_.filePath(QStringLiteral("tmp"));
    bin_ = scratch_.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(tmp_));
    QVERIFY(QDir().mkpath(bin_));
    // The control makes its private install folder under TMPDIR, so the folder lands in tmp_,
    // where leftoverFolders and the path pattern in installRunsPkexec look for it.
    qputenv("TMPDIR", QFile::encodeName(tmp_));
    // Prepending bin_ makes the control's pkexec resolve to the script from writeStandInPkexec. In
    // a test that writes no script, the lookup falls through to the rest of PATH.
    qputenv("PATH", QFile::encodeName(bin_) + ':' + qgetenv("PATH"));
}

void TestLogindLidControl::init()
{
    answers_ = std::make_unique<Answers>();
    rulesDir_ = scratch_.filePath(QStringLiteral("rules.d"));
    // Recreated empty for every test, because the install tests require the folder to hold
    // nothing, or only the rule.
    QDir(rulesDir_).removeRecursively();
    QVERIFY(QDir().mkpath(rulesDir_));
    QFile::remove(bin_ + QStringLiteral("/pkexec"));
    // Removing the log lets installRefusesBadLoginNames prove that pkexec never ran.
    QFile::remove(scratch_.filePath(QStringLiteral("pkexec.log")));
}

void TestLogindLidControl::cleanup()
{
    answers_.reset();
    if (standInPid_ > 0)
        ::kill(std::exchange(standInPid_, 0), SIGKILL);
    // installedChildHasNoBlockedSignals blocks SIGTERM on this thread. Unblocking it here, after
    // every test, restores the usual mask even when a QVERIFY returned early from that test.
    sigset_t termination;
    sigemptyset(&termination);
    sigaddset(&termination, SIGTERM);
    ::pthread_sigmask(SIG_UNBLOCK, &termination, nullptr);
}

std::unique_ptr<LogindLidControl> TestLogindLidControl::makeControl(const QByteArray &loginName)
{
    // The file name 50-quillmoth.rules is the one installRunsPkexec reads back and lists.
    return std::make_unique<LogindLidControl>(buses_->system(), rulesDir_ + QStringLiteral("/50-quillmoth.rules"),
                                              loginName);
}

Outcome TestLogindLidControl::waitForOutcome(Answers &answers)
{
    // Clearing first keeps an answer left over from an earlier step from being taken as the answer
    // to this one.
    answers.last.reset();
    if (!waitUntil([&] { return answers.last.has_value(); })) {
        qWarning("no outcome arrived");
        // A value outside those the tests compare against, so the QCOMPARE that follows fails and
        // the warning explains why.
        return Outcome(-1);
    }
    return *answers.last;
}

bool TestLogindLidControl::waitForAnswer(Answers &answers)
{
    answers.lastBool.reset();
    if (!waitUntil([&] { return answers.lastBool.has_value(); })) {
        qWarning("no answer arrived");
        return false;
    }
    return *answers.lastBool;
}

void TestLogindLidControl::writeStandInPkexec(const QString &body)
{
    // Records its arguments and the mode of the script's folder, then does what the row says.
    QFile file(bin_ + QStringLiteral("/pkexec"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The script's second line writes each argument on its own line, then the octal mode of the
    // folder holding $2 (the script path), into pkexec.log. With arguments "/bin/bash" and a
    // script path, that gives the three lines installRunsPkexec expects. The row's body follows.
    file.write(QStringLiteral("#!/bin/sh\n"
                              "{ printf '%s\\n' \"$@\"; stat -c %a \"$(dirname \"$2\")\"; } > '%1'\n")
                   .arg(scratch_.filePath(QStringLiteral("pkexec.log")))
                   .toUtf8());
    file.write(body.toUtf8() + '\n');
    file.close();
    // Owner read, write and execute only; without the execute bit the PATH lookup could not run
    // the script.
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

QStringList TestLogindLidControl::leftoverFolders() const
{
    // Hidden is included so that no folder the control makes under TMPDIR escapes the check.
    return QDir(tmp_).entryList({QStringLiteral("quillmoth-*")},
                                QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// The lock

void TestLogindLidControl::lockIsTakenOnceAndReleased()
{
    auto logind = buses_->startLogind();
    QVERIFY(logind);
    auto lid = makeControl();

    // Taking the lock must create exactly one logind inhibitor, in block mode, for
    // handle-lid-switch, with these who and why strings.
    lid->setDisabled(true, answers_.get(), answers_->outcome(QStringLiteral("on")));
    QCOMPARE(waitForOutcome(*answers_), Outcome::success);
    QList<LogindInhibitor> held = logindInhibitors(*logind);
    QCOMPARE(held.size(), 1);
    QCOMPARE(held[0].what, QStringLiteral("handle-lid-switch"));
    QCOMPARE(held[0].who, QStringLiteral("Quillmoth"));
    QCOMPARE(held[0].why, QStringLiteral("Keeping the computer running with the lid closed"));
    QCOMPARE(held[0].mode, QStringLiteral("block"));

    // Already held: success, and logind is not asked again.
    lid->setDisabled(true, answers_.get(), answers_->outcome(QStringLiteral("on")));
    QCOMPARE(waitForOutcome(*answers_), Outcome::success);
    // A single Inhibit call in all proves that the second request was answered from the lock
    // already held.
    QCOMPARE(logind->callsOf(QStringLiteral("Inhibit")).size(), 1);
    QCOMPARE(logindInhibitors(*logind).size(), 1);

    lid->setDisabled(false, answers_.get(), answers_->outcome(QStringLiteral("off")));
    QCOMPARE(waitForOutcome(*answers_), Outcome::success);
    // The inhibitor leaves logind's list only after the control's release has been seen, so the
    // test polls rather than checking once.
    QVERIFY(waitUntil([&] { return logindInhibitors(*logind).isEmpty(); }));

    // Nothing held: the restore succeeds at once.
    lid->setDisabled(false, answers_.get(), answers_->outcome(QStringLiteral("off")));
    QCOMPARE(waitForOutcome(*answers_), Outcome::success);
    // Still one Inhibit call: the restore made no request of logind.
    QCOMPARE(logind->callsOf(QStringLiteral("Inhibit")).size(), 1);
}

void TestLogindLidControl::operationsRunInSubmissionOrder()
{
    auto logind = buses_->startLogind();
    QVERIFY(logind);
    // polkit is started because hasPasswordlessRule asks it. It has been told to allow nothing,
    // hence the "check:false" entry below.
    auto polkit = buses_->startTemplate(QStringLiteral("polkitd"), true, polkitService, polkitPath);
    QVERIFY(polkit);
    auto lid = makeControl();

    // Submitted together: the restore must not run before the lock has come back, or the lock
    // would be left held.
    lid->setDisabled(true, answers_.get(), answers_->outcome(QStringLiteral("on")));
    lid->hasPasswordlessRule(answers_.get(), answers_->answer(QStringLiteral("check")));
    lid->setDisabled(false, answers_.get(), answers_->outcome(QStringLiteral("off")));
    lid->setDisabled(true, answers_.get(), answers_->outcome(QStringLiteral("on")));
    QVERIFY(waitUntil([&] { return answers_->log.size() == 4; }));
    QCOMPARE(answers_->log, QStringList({ok("on"), QStringLiteral("check:false"), ok("off"), ok("on")}));
    // Two Inhibit calls: the first switch-on takes the lock, the restore gives it back, so the
    // last switch-on must take a new one.
    QCOMPARE(logind->callsOf(QStringLiteral("Inhibit")).size(), 2);
    QVERIFY(waitUntil([&] { return logindInhibitors(*logind).size() == 1; }));

    // A context that is gone gets no answer, and the queue goes on.
    {
        // The Answers is destroyed before its answer can arrive. The three Inhibit calls
        // afterwards show that the dropped restore still ran: had it been skipped, the lock would
        // still be held and the switch-on would not call Inhibit.
        Answers gone;
        lid->setDisabled(false, &gone, gone.outcome(QStringLiteral("off")));
    }
    lid->setDisabled(true, answers_.get(), answers_->outcome(QStringLiteral("on")));
    QCOMPARE(waitForOutcome(*answers_), Outcome::success);
    QCOMPARE(logind->callsOf(QStringLiteral("Inhibit")).size(), 3);
}

void TestLogindLidControl::blockingRestoreWaitsForQueuedWork()
{
    auto logind = buses_->startLogind();
    QVERIFY(logind);
    auto polkit = buses_->startTemplate(QStringLiteral("polkitd"), true, polkitService, polkitPath);
    QVERIFY(polkit);
    auto lid = makeControl();

    // The switch-on and the check are still on their way when the termination restore comes.
    lid->setDisabled(true, answers_.get(), answers_->outcome(QStringLiteral("on")));
    lid->hasPasswordlessRule(answers_.get(), answers_->answer(QStringLiteral("check")));
    // The blocking restore returns only once the queued switch-on and check have reached logind
    // and polkit, as the single Inhibit and the single CheckAuthorization show.
    QCOMPARE(lid->setDisabledBlocking(false), Outcome::success);
    QCOMPARE(logind->callsOf(QStringLiteral("Inhibit")).size(), 1);
    QCOMPARE(polkit->callsOf(QStringLiteral("CheckAuthorization")).size(), 1);

    // The switch-on's answer arrives afterwards, in order; its lock was already given back.
    QVERIFY(waitUntil([&] { return answers_->log.size() == 2; }));
    QCOMPARE(answers_->log, QStringList({ok("on"), QStringLiteral("check:false")}));
    QVERIFY(waitUntil([&] { return logindInhibitors(*logind).isEmpty(); }));

    // With nothing queued, the blocking switch-on and restore work on their own.
    QCOMPARE(lid->setDisabledBlocking(true), Outcome::success);
    QCOMPARE(logindInhibitors(*logind).size(), 1);
    QCOMPARE(lid->setDisabledBlocking(false), Outcome::success);
    QVERIFY(waitUntil([&] { return logindInhibitors(*logind).isEmpty(); }));
}

// A lock request waiting at polkit's dialog must not hold up termination. The restore gives up
// after its limit; the lock granted afterwards is released as soon as its answer comes.
void TestLogindLidControl::blockingRestoreGivesUpOnAnUnansweredLock()
{
    // A bare logind object with only the two methods added below. Inhibit answers after 2 s with
    // the write end of a pipe and keeps the read end. LockReleased is true once the read end is
    // readable and reads end-of-file, meaning every write end, including the control's, is closed.
    auto logind = buses_->startObject(true, login1Service, login1Path, login1Manager);
    QVERIFY(logind);
    // The answer takes 2 s; the lock is one end of a pipe whose other end tells whether it is closed.
    logind->addMethod(login1Manager, QStringLiteral("Inhibit"), QStringLiteral("ssss"), QStringLiteral("h"),
                      QStringLiteral("import os, time\n"
                                     "time.sleep(2)\n"
                                     "r, w = os.pipe()\n"
                                     "self.lidPipe = r\n"
                                     "ret = dbus.types.UnixFd(w)\n"
                                     "os.close(w)"));
    logind->addMethod(
        login1Manager, QStringLiteral("LockReleased"), QString(), QStringLiteral("b"),
        QStringLiteral("import os, select\n"
                       "ret = bool(select.select([self.lidPipe], [], [], 0)[0]) and os.read(self.lidPipe, 1) == b''"));
    auto lid = makeControl();
    // A limit of 300, compared with the 2000 ms allowed below, makes the restore give up long
    // before the Inhibit answer arrives.
    lid->setBlockingLimit(300);

    lid->setDisabled(true, answers_.get(), answers_->outcome(QStringLiteral("on")));
    QElapsedTimer elapsed;
    elapsed.start();
    QCOMPARE(lid->setDisabledBlocking(false), Outcome::failed);
    QVERIFY2(elapsed.elapsed() < 2000, "the restore waited for the lock's answer");

    // The switch-on queued before the restore also reports failed, even though logind grants the
    // lock later.
    QCOMPARE(waitForOutcome(*answers_), Outcome::failed);
    // Polling shows that the lock granted after the restore gave up is closed by the control, not
    // kept.
    QVERIFY(waitUntil(
        [&] { return logind->call(login1Manager, QStringLiteral("LockReleased")).arguments().value(0).toBool(); }));
}

// A pkexec waiting at its dialog must not hold up termination either; it is left to itself.
void TestLogindLidControl::blockingRestoreGivesUpOnARunningPkexec()
{
    const QString pidFile = scratch_.filePath(QStringLiteral("pkexec.pid"));
    QFile::remove(pidFile);
    // The script records its own PID and then execs sleep, so the recorded PID is the long-running
    // process.
    writeStandInPkexec(QStringLiteral("echo $$ > '%1'\nexec sleep 30").arg(pidFile));
    auto lid = makeControl();
    lid->setBlockingLimit(300);
    lid->installPasswordlessRule(answers_.get(), answers_->outcome(QStringLiteral("install")));
    // A non-empty PID file means pkexec has started and the install is waiting on it.
    QVERIFY(waitUntil([&] { return QFileInfo(pidFile).size() > 0; }));
    QFile file(pidFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    standInPid_ = file.readAll().trimmed().toInt();
    QVERIFY(standInPid_ > 0);

    QElapsedTimer elapsed;
    elapsed.start();
    // The restore must return failed well within the 30 s the script sleeps.
    QCOMPARE(lid->setDisabledBlocking(false), Outcome::failed);
    QVERIFY2(elapsed.elapsed() < 10000, "the restore waited for pkexec");
    QCOMPARE(waitForOutcome(*answers_), Outcome::failed);
    // The private install folder is removed even though pkexec is still running.
    QCOMPARE(leftoverFolders(), QStringList());
    // Destroying the control neither kills nor waits for the stand-in.
    lid.reset();
    // Signal 0 only tests that the process exists; a result of 0 means it survived the control's
    // destruction.
    QCOMPARE(::kill(standInPid_, 0), 0);
}

void TestLogindLidControl::refusedLockFails_data()
{
    QTest::addColumn<bool>("logindRuns");
    // logind answering Inhibit with AccessDenied, and no logind on the bus at all, must both end
    // in failed.
    QTest::newRow("logind refuses") << true;
    QTest::newRow("no logind") << false;
}

void TestLogindLidControl::refusedLockFails()
{
    QFETCH(bool, logindRuns);
    std::unique_ptr<DBusMock> logind;
    if (logindRuns) {
        logind = buses_->startObject(true, login1Service, login1Path, login1Manager);
        QVERIFY(logind);
        logind->addMethod(login1Manager, QStringLiteral("Inhibit"), QStringLiteral("ssss"), QStringLiteral("h"),
                          QStringLiteral("raise dbus.exceptions.DBusException('Access denied', "
                                         "name='org.freedesktop.DBus.Error.AccessDenied')"));
    }
    auto lid = makeControl();
    lid->setDisabled(true, answers_.get(), answers_->outcome(QStringLiteral("on")));
    QCOMPARE(waitForOutcome(*answers_), Outcome::failed);
    // One Inhibit call: the refused request is not retried.
    if (logind)
        QCOMPARE(logind->callsOf(QStringLiteral("Inhibit")).size(), 1);
    // Nothing is held afterwards, so the restore has nothing to do.
    lid->setDisabled(false, answers_.get(), answers_->outcome(QStringLiteral("off")));
    QCOMPARE(waitForOutcome(*answers_), Outcome::success);
}

void TestLogindLidControl::sleepNowSuspends()
{
    // The lid is closed, not docked, and set to suspend, a state in which the lid would cause
    // sleep. Any Suspend call can then only come from the control.
    auto logind = buses_->startLogind({{QStringLiteral("LidClosed"), true},
                                       {QStringLiteral("Docked"), false},
                                       {QStringLiteral("HandleLidSwitch"), QStringLiteral("suspend")}});
    QVERIFY(logind);
    auto lid = makeControl();

    // Asking about the lid and holding the lock never suspend.
    lid->lidClosedAndWouldSleep(answers_.get(), answers_->answer(QStringLiteral("lid")));
    QVERIFY(waitForAnswer(*answers_));
    lid->setDisabled(true, answers_.get(), answers_->outcome(QStringLiteral("on")));
    QCOMPARE(waitForOutcome(*answers_), Outcome::success);
    lid->setDisabled(false, answers_.get(), answers_->outcome(QStringLiteral("off")));
    QCOMPARE(waitForOutcome(*answers_), Outcome::success);
    // Neither the query nor taking and giving back the lock called Suspend.
    QVERIFY(logind->callsOf(QStringLiteral("Suspend")).isEmpty());

    lid->sleepNow();
    QVERIFY(waitUntil([&] { return !logind->callsOf(QStringLiteral("Suspend")).isEmpty(); }));
    const QList<QVariantList> calls = logind->callsOf(QStringLiteral("Suspend"));
    QCOMPARE(calls.size(), 1);
    // Exactly one Suspend call, whose single argument, interactive, is false.
    QCOMPARE(calls[0], QVariantList{false});
}

// The passwordless rule

void TestLogindLidControl::passwordlessRuleFollowsPolkit_data()
{
    QTest::addColumn<bool>("polkitRuns");
    QTest::addColumn<QStringList>("allowed");
    QTest::addColumn<bool>("allowUnknown");
    // The rows cover an exact grant, no grant, a grant for a different login1 action, a blanket
    // grant through AllowUnknown, and polkit absent.
    QTest::addColumn<bool>("expected");
    QTest::newRow("lid action allowed") << true << QStringList{lidAction} << false << true;
    QTest::newRow("not allowed") << true << QStringList{} << false << false;
    QTest::newRow("only another action allowed")
        << true << QStringList{QStringLiteral("org.freedesktop.login1.inhibit-handle-power-key")} << false << false;
    QTest::newRow("everything allowed") << true << QStringList{} << true << true;
    QTest::newRow("no polkit") << false << QStringList{} << false << false;
}

void TestLogindLidControl::passwordlessRuleFollowsPolkit()
{
    QFETCH(bool, polkitRuns);
    QFETCH(QStringList, allowed);
    QFETCH(bool, allowUnknown);
    QFETCH(bool, expected);

    std::unique_ptr<DBusMock> polkit;
    if (polkitRuns) {
        polkit = buses_->startTemplate(QStringLiteral("polkitd"), true, polkitService, polkitPath);
        QVERIFY(polkit);
        // SetAllowed lists the actions this polkit grants; AllowUnknown grants every action.
        polkit->control(QStringLiteral("SetAllowed"), {allowed});
        polkit->control(QStringLiteral("AllowUnknown"), {allowUnknown});
    }
    auto lid = makeControl();
    lid->hasPasswordlessRule(answers_.get(), answers_->answer(QStringLiteral("check")));
    QCOMPARE(waitForAnswer(*answers_), expected);
    // Without polkit there are no recorded calls to inspect; the answer alone must be false.
    if (!polkit)
        return;

    // Asked about ourselves, for the lid action, without any interaction.
    const QList<QVariantList> calls = polkit->callsOf(QStringLiteral("CheckAuthorization"));
    QCOMPARE(calls.size(), 1);
    const QVariantList &args = calls[0];
    // CheckAuthorization takes the subject, action id, details, flags and cancellation id, in that
    // order.
    QCOMPARE(args.size(), 5);
    QString kind;
    QVariantMap subject;
    // The subject is a (sa{sv}) structure: a kind string and a map of details.
    const auto s = args[0].value<QDBusArgument>();
    s.beginStructure();
    s >> kind >> subject;
    s.endStructure();
    QCOMPARE(kind, QStringLiteral("system-bus-name"));
    // The subject must be this test's own connection, named by its unique bus name.
    QCOMPARE(subject.value(QStringLiteral("name")).toString(), buses_->system().baseService());
    QCOMPARE(args[1].toString(), lidAction);
    // Flags of 0 leave out AllowUserInteraction, so the check never raises a dialog.
    QCOMPARE(args[3].toUInt(), 0u);
}

// The lid

void TestLogindLidControl::lidClosedAndWouldSleep_data()
{
    QTest::addColumn<QVariantMap>("properties");
    QTest::addColumn<bool>("expected");

    const QString closed = QStringLiteral("LidClosed"), docked = QStringLiteral("Docked"),
                  power = QStringLiteral("OnExternalPower"), plain = QStringLiteral("HandleLidSwitch"),
                  external = QStringLiteral("HandleLidSwitchExternalPower"),
                  dock = QStringLiteral("HandleLidSwitchDocked");
    // Builds a property map with the lid and docked state and the plain action, an empty
    // external-power action and an ignoring docked action; OnExternalPower is left unset.
    auto lid = [&](bool isClosed, bool isDocked, const QString &plainAction) {
        return QVariantMap{{closed, isClosed},
                           {docked, isDocked},
                           {plain, plainAction},
                           {external, QString()},
                           {dock, QStringLiteral("ignore")}};
    };
    // Both helpers take the map by value and return an edited copy, so the rows below can be built
    // from one another.
    auto with = [](QVariantMap map, const QString &key, const QVariant &value) {
        map.insert(key, value);
        return map;
    };
    auto without = [](QVariantMap map, const QString &key) {
        map.remove(key);
        return map;
    };

    // Only suspend, hibernate, hybrid-sleep and suspend-then-hibernate count as sleep. An open
    // lid, ignore, lock and poweroff do not.
    QTest::newRow("closed, suspend") << lid(true, false, QStringLiteral("suspend")) << true;
    QTest::newRow("closed, hibernate") << lid(true, false, QStringLiteral("hibernate")) << true;
    QTest::newRow("closed, hybrid-sleep") << lid(true, false, QStringLiteral("hybrid-sleep")) << true;
    QTest::newRow("closed, suspend-then-hibernate")
        << lid(true, false, QStringLiteral("suspend-then-hibernate")) << true;
    QTest::newRow("open") << lid(false, false, QStringLiteral("suspend")) << false;
    QTest::newRow("closed, ignore") << lid(true, false, QStringLiteral("ignore")) << false;
    QTest::newRow("closed, lock") << lid(true, false, QStringLiteral("lock")) << false;
    QTest::newRow("closed, poweroff") << lid(true, false, QStringLiteral("poweroff")) << false;

    // Docked, the docked action (ignore) decides, even though the plain action is suspend.
    QTest::newRow("docked: the docked action counts") << lid(true, true, QStringLiteral("suspend")) << false;
    QTest::newRow("docked, docked action suspends")
        << with(lid(true, true, QStringLiteral("ignore")), dock, QStringLiteral("suspend")) << true;

    // On external power, with an external-power action that ignores and a plain action that
    // suspends.
    const QVariantMap onPowerIgnoring =
        with(with(lid(true, false, QStringLiteral("suspend")), power, true), external, QStringLiteral("ignore"));
    QTest::newRow("external power: its action counts") << onPowerIgnoring << false;
    // An empty external-power action falls back to the plain action, which suspends.
    QTest::newRow("external power, its action unset") << with(onPowerIgnoring, external, QString()) << true;
    QTest::newRow("on battery: the plain action counts") << with(onPowerIgnoring, power, false) << true;
    QTest::newRow("no OnExternalPower: the plain action counts") << without(onPowerIgnoring, power) << true;
    QTest::newRow("external power suspends, plain ignores")
        << with(with(onPowerIgnoring, external, QStringLiteral("suspend")), plain, QStringLiteral("ignore")) << true;

    // A missing or wrongly typed property yields false rather than a guess.
    QTest::newRow("no LidClosed") << without(lid(true, false, QStringLiteral("suspend")), closed) << false;
    QTest::newRow("no Docked") << without(lid(true, false, QStringLiteral("suspend")), docked) << false;
    QTest::newRow("no HandleLidSwitch") << without(lid(true, false, QStringLiteral("suspend")), plain) << false;
    QTest::newRow("LidClosed not a boolean")
        << with(lid(true, false, QStringLiteral("suspend")), closed, QStringLiteral("yes")) << false;
    QTest::newRow("no properties") << QVariantMap{} << false;
}

void TestLogindLidControl::lidClosedAndWouldSleep()
{
    QFETCH(QVariantMap, properties);
    QFETCH(bool, expected);
    // Pure function over the property map; only its wouldSleep field is checked here.
    const LogindLidVerdict verdict = logindLidWouldSleep(properties);
    QCOMPARE(verdict.wouldSleep, expected);
}

// The query itself, against logind: a missing property is logged once, whatever the number of
// queries; no logind reads as "would not sleep" without a word.
void TestLogindLidControl::lidQueryAsksLogind_data()
{
    QTest::addColumn<bool>("logindRuns");
    QTest::addColumn<QVariantMap>("properties");
    QTest::addColumn<bool>("expected");
    const QVariantMap suspending{{QStringLiteral("LidClosed"), true},
                                 {QStringLiteral("Docked"), false},
                                 {QStringLiteral("HandleLidSwitch"), QStringLiteral("suspend")}};
    QTest::newRow("closed, suspend") << true << suspending << true;
    QTest::newRow("LidClosed not a boolean")
        << true << QVariantMap{{QStringLiteral("LidClosed"), QStringLiteral("yes")}} << false;
    // With no logind on the bus the answer is false, and the failOnWarning below makes sure
    // nothing is logged.
    QTest::newRow("no logind") << false << QVariantMap{} << false;
}

void TestLogindLidControl::lidQueryAsksLogind()
{
    QFETCH(bool, logindRuns);
    QFETCH(QVariantMap, properties);
    QFETCH(bool, expected);

    std::unique_ptr<DBusMock> logind;
    if (logindRuns) {
        logind = buses_->startLogind(properties);
        QVERIFY(logind);
    }
    // Any warning fails the test. The mistyped row expects its warning only once, so a second
    // warning from the second query would also fail it.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    if (QByteArray(QTest::currentDataTag()) == "LidClosed not a boolean")
        QTest::ignoreMessage(QtWarningMsg, "logind offers no usable LidClosed; treating the lid as not causing sleep");
    auto lid = makeControl();
    // Two queries in a row check that the warning is logged once, not once per query.
    for (int i = 0; i < 2; ++i) {
        lid->lidClosedAndWouldSleep(answers_.get(), answers_->answer(QStringLiteral("lid")));
        QCOMPARE(waitForAnswer(*answers_), expected);
    }
}

// The rule install

void TestLogindLidControl::installRunsPkexec_data()
{
    QTest::addColumn<QByteArray>("loginName");
    QTest::addColumn<QString>("standIn");
    QTest::addColumn<bool>("rulesDirExists");
    QTest::addColumn<int>("expected");

    // pkexec runs the program with its arguments; here as ourselves.
    const QString run = QStringLiteral("exec \"$@\"");
    QTest::newRow("authorised") << QByteArray("user1") << run << true << int(Outcome::success);
    QTest::newRow("authorised, dotted name") << QByteArray("first.last_2-x") << run << true << int(Outcome::success);
    // Exit status 126 must read as cancelled and 127 as failed; any other non-zero status also
    // reads as failed.
    QTest::newRow("dialog dismissed") << QByteArray("user1") << QStringLiteral("exit 126") << true
                                      << int(Outcome::cancelled);
    QTest::newRow("not authorised") << QByteArray("user1") << QStringLiteral("exit 127") << true
                                    << int(Outcome::failed);
    QTest::newRow("pkexec fails") << QByteArray("user1") << QStringLiteral("exit 1") << true << int(Outcome::failed);
    // Removing the rules folder makes the install script itself fail, with pkexec otherwise
    // succeeding.
    QTest::newRow("script fails") << QByteArray("user1") << run << false << int(Outcome::failed);
}

void TestLogindLidControl::installRunsPkexec()
{
    QFETCH(QByteArray, loginName);
    QFETCH(QString, standIn);
    QFETCH(bool, rulesDirExists);
    QFETCH(int, expected);

    writeStandInPkexec(standIn);
    if (!rulesDirExists)
        QVERIFY(QDir(rulesDir_).removeRecursively());
    auto lid = makeControl(loginName);
    lid->installPasswordlessRule(answers_.get(), answers_->outcome(QStringLiteral("install")));
    QCOMPARE(int(waitForOutcome(*answers_)), expected);

    // pkexec was given bash and the script, as an argument list, from a private folder.
    QFile log(scratch_.filePath(QStringLiteral("pkexec.log")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QStringList logged = QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // Three lines: the interpreter, the script path, and the octal mode of the script's folder.
    QCOMPARE(logged.size(), 3);
    QCOMPARE(logged[0], QStringLiteral("/bin/bash"));
    QVERIFY2(
        QRegularExpression(
            QStringLiteral("^%1/quillmoth-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}/install\\.sh$")
                .arg(QRegularExpression::escape(tmp_)))
            .match(logged[1])
            .hasMatch(),
        qPrintable(logged[1]));
    // 700: only the owner can reach the folder holding the script.
    QCOMPARE(logged[2], QStringLiteral("700"));

    // The folder is gone whatever the outcome.
    QCOMPARE(leftoverFolders(), QStringList());

    const QString rule = rulesDir_ + QStringLiteral("/50-quillmoth.rules");
    // On any failure no rule appears, and an existing rules folder keeps no temporary file either.
    if (expected != int(Outcome::success)) {
        QVERIFY(!QFile::exists(rule));
        if (rulesDirExists)
            QCOMPARE(QDir(rulesDir_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        return;
    }
    QFile file(rule);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The rule grants the lid action to the exact login name, quoted inside the JavaScript text.
    QCOMPARE(QString::fromUtf8(file.readAll()),
             QStringLiteral("polkit.addRule(function (action, subject) {\n"
                            "    if (action.id === \"org.freedesktop.login1.inhibit-handle-lid-switch\" && "
                            "subject.user === \"%1\") {\n"
                            "        return polkit.Result.YES;\n"
                            "    }\n"
                            "});\n")
                 .arg(QString::fromUtf8(loginName)));
    // Qt's permission flags use one hex digit per class of user, so the 0x7777 mask keeps all of
    // them. The expected value is read and write for the owner and read for group and others,
    // which is 644.
    QCOMPARE(int(QFileInfo(rule).permissions() & 0x7777),
             int(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup
                 | QFile::ReadOther));
    // Only the rule: the temporary file beside it was moved, not copied.
    QCOMPARE(QDir(rulesDir_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("50-quillmoth.rules")});
}

void TestLogindLidControl::installRefusesBadLoginNames_data()
{
    QTest::addColumn<QByteArray>("loginName");
    QTest::newRow("empty") << QByteArray();
    // Spaces, quotes, slashes, semicolons and newlines would all end up in the rule text or a
    // path.
    QTest::newRow("space") << QByteArray("john smith");
    QTest::newRow("apostrophe") << QByteArray("o'brien");
    QTest::newRow("double quote") << QByteArray("a\"b");
    QTest::newRow("slash") << QByteArray("../root");
    QTest::newRow("semicolon") << QByteArray("a;b");
    QTest::newRow("newline") << QByteArray("a\nb");
    // Bytes that a lenient decode would turn into another, valid-looking name.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBFuser1");
    QTest::newRow("not UTF-8 (Latin-1 e acute)") << QByteArray("caf\xE9");
    QTest::newRow("encoded surrogate") << QByteArray("a\xED\xA0\x80");
    QTest::newRow("overlong dot") << QByteArray("a\xC0\xAE"
                                                "b");
}

void TestLogindLidControl::installRefusesBadLoginNames()
{
    QFETCH(QByteArray, loginName);
    // The name check rejects the name on its own, and the install must then stop before doing
    // anything.
    QVERIFY(!PolkitLidRule::isValidLoginName(loginName));
    writeStandInPkexec(QStringLiteral("exec \"$@\""));
    auto lid = makeControl(loginName);
    lid->installPasswordlessRule(answers_.get(), answers_->outcome(QStringLiteral("install")));
    QCOMPARE(waitForOutcome(*answers_), Outcome::failed);
    // No pkexec log, no folder under TMPDIR and an empty rules folder together show that nothing
    // was started or written.
    QVERIFY(!QFile::exists(scratch_.filePath(QStringLiteral("pkexec.log"))));
    QCOMPARE(QDir(tmp_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(QDir(rulesDir_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// The program runs with the termination signals blocked until its loop runs; pkexec (and the
// script it runs) must not inherit that.
void TestLogindLidControl::installedChildHasNoBlockedSignals()
{
    const QString maskFile = scratch_.filePath(QStringLiteral("sigblk"));
    // The script writes its own SigBlk line, the mask of blocked signals, to the file.
    writeStandInPkexec(QStringLiteral("grep SigBlk /proc/self/status > '%1'").arg(maskFile));
    sigset_t termination;
    sigemptyset(&termination);
    sigaddset(&termination, SIGTERM);
    // SIGTERM is blocked on this thread before the control is made, so anything it starts would
    // inherit the mask unless it clears it; cleanup unblocks it.
    QCOMPARE(::pthread_sigmask(SIG_BLOCK, &termination, nullptr), 0);
    auto lid = makeControl();
    lid->installPasswordlessRule(answers_.get(), answers_->outcome(QStringLiteral("install")));
    QCOMPARE(waitForOutcome(*answers_), Outcome::success);
    QFile file(maskFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // All zeros: the pkexec process started with no signal blocked.
    QCOMPARE(file.readAll().trimmed(), QByteArray("SigBlk:\t0000000000000000"));
}

QTEST_GUILESS_MAIN(TestLogindLidControl)
#include "tst_logindlidcontrol.moc"
