// The real program inside a Wayland session while Qt runs on X11 (Xwayland's place is taken by
// Xvfb): the X11 cover is never used there. `quillmoth lock` locks through the desktop's lock
// screen (a mocked GNOME screen shield) and the program stays an unlocked one; with no lock
// screen on the desktop the lock is refused with the reason, and the menu offers no Lock.
#include "RealProgram.h"
#include "TestBuses.h"
#include "TrayHost.h"
#include "XClient.h"
#include "XvfbDisplay.h"

#include <QProcess>
#include <QTest>

namespace {
const QByteArray guardName = "Quillmoth lock guard";
const QString shieldName = QStringLiteral("org.gnome.ScreenSaver");
const QString shieldPath = QStringLiteral("/org/gnome/ScreenSaver");
} // namespace

class ProgramDesktopLockTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestBuses> buses;
    std::unique_ptr<DBusMock> logind;
    std::unique_ptr<DBusMock> watcher;
    XvfbDisplay x;
    std::unique_ptr<XClient> observer;

    // The program in a Wayland session with its Qt on the Xvfb display.
    std::unique_ptr<RealProgram> startInWaylandSession()
    {
        auto program = std::make_unique<RealProgram>(*buses, x.name());
        program->extraEnvironment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wlock-absent"));
        program->extraEnvironment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        program->extraEnvironment.insert(QStringLiteral("XDG_SESSION_ID"), QStringLiteral("c1"));
        if (!program->acceptPassword(QStringLiteral("right horse")) || !program->start())
            return nullptr;
        return program;
    }

    // `quillmoth lock` from a terminal: its exit status (-1 when it did not end in time).
    static int lockFromCommandLine(const RealProgram &program, QByteArray *errors)
    {
        QProcess cli;
        cli.setProcessEnvironment(program.environment());
        cli.start(QStringLiteral(QUILLMOTH_BINARY_DIR "/quillmoth"), {QStringLiteral("lock")});
        if (!cli.waitForFinished(20000)) {
            cli.kill();
            cli.waitForFinished();
            return -1;
        }
        *errors = cli.readAllStandardError();
        return cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    }

    // Every label of the quick menu as the tray host reads it.
    QStringList menuLabels()
    {
        const auto calls = watcher->callsOf(QStringLiteral("RegisterStatusNotifierItem"));
        if (calls.isEmpty())
            return {};
        return TrayHost::menuLabels(*buses, calls.constLast().value(0).toString());
    }

private slots:
    void initTestCase()
    {
        buses = std::make_unique<TestBuses>();
        QVERIFY(buses->start());
        logind = buses->startLogind();
        QVERIFY(logind);
        // A tray host, so that the quick menu is exported.
        watcher = buses->startObject(false, QStringLiteral("org.kde.StatusNotifierWatcher"),
                                     QStringLiteral("/StatusNotifierWatcher"),
                                     QStringLiteral("org.kde.StatusNotifierWatcher"));
        QVERIFY(watcher);
        watcher->addMethod(QStringLiteral("org.kde.StatusNotifierWatcher"),
                           QStringLiteral("RegisterStatusNotifierItem"), QStringLiteral("s"), QString(), QString());
        watcher->addProperties(QStringLiteral("org.kde.StatusNotifierWatcher"),
                               {{QStringLiteral("IsStatusNotifierHostRegistered"), true},
                                {QStringLiteral("ProtocolVersion"), 0},
                                {QStringLiteral("RegisteredStatusNotifierItems"), QStringList()}});
        QVERIFY(x.start());
        observer = std::make_unique<XClient>(x.name());
        QVERIFY(observer->ok());
    }

    // GNOME's screen shield locks; the X11 cover never shows, nothing grabs the X keyboard, and
    // the program is not "locked" (a plain quit ends it).
    void lockGoesThroughTheDesktop()
    {
        auto shield = buses->startObject(false, shieldName, shieldPath, shieldName);
        QVERIFY(shield);
        shield->addProperties(shieldName, {{QStringLiteral("Active"), false}});
        shield->addMethod(shieldName, QStringLiteral("GetActive"), QString(), QStringLiteral("b"),
                          QStringLiteral("ret = self.Get('%1', 'Active')").arg(shieldName));
        shield->addMethod(shieldName, QStringLiteral("Lock"), QString(), QString(),
                          QStringLiteral("self.UpdateProperties('%1', {'Active': dbus.Boolean(True)}); "
                                         "self.EmitSignal('%1', 'ActiveChanged', 'b', [True])")
                              .arg(shieldName));
        auto program = startInWaylandSession();
        QVERIFY(program);

        QByteArray errors;
        QCOMPARE(lockFromCommandLine(*program, &errors), 0);
        QCOMPARE(shield->calledMethods().count(QStringLiteral("Lock")), 1);
        QVERIFY(observer->viewableNamed(guardName).isEmpty());
        QVERIFY(observer->canGrabKeyboard());
        QVERIFY(program->errors().contains("Locking through GNOME Shell's screen shield"));
        QVERIFY(!program->errors().contains("quillmoth-lock-guard"));
        // The lock items stay, without the note that only our own lock view shows.
        QVERIFY(waitUntil([&] { return menuLabels().contains(QStringLiteral("Lock Screen")); }));
        QVERIFY(!menuLabels().contains(QStringLiteral("Lock Screen Note…")));
        QVERIFY(program->stop());
    }

    // Nothing on the desktop can lock (no lock screen service, no logind session): the command
    // fails with the reason, no cover appears, and the menu shows the reason instead of Lock.
    void noDesktopLockRefusesWithTheReason()
    {
        auto program = startInWaylandSession();
        QVERIFY(program);
        QByteArray errors;
        QCOMPARE(lockFromCommandLine(*program, &errors), 1);
        QVERIFY2(errors.contains("offers no lock screen"), errors.constData());
        QVERIFY(observer->viewableNamed(guardName).isEmpty());
        QVERIFY(observer->canGrabKeyboard());
        QStringList labels;
        QVERIFY(waitUntil([&] {
            labels = menuLabels();
            return labels.contains(QStringLiteral("This desktop offers no lock screen that Quillmoth can start."));
        }));
        QVERIFY(!labels.contains(QStringLiteral("Lock Screen")));
        QVERIFY(!labels.contains(QStringLiteral("Lock When Idle")));
        QVERIFY(program->stop());
    }
};

QTEST_GUILESS_MAIN(ProgramDesktopLockTest)
#include "tst_program_desktoplock.moc"
