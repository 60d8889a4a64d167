// Keeping awake by itself, in the real program against private buses with a mocked logind: a
// real process named in an application rule, and a python3-dbusmock media player.

#include "RealProgram.h"
#include "TestBuses.h"

#include <QDBusInterface>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {
const QString service = QStringLiteral("com.tarnwick.Quillmoth");
const QString path = QStringLiteral("/com/tarnwick/Quillmoth");
const QString interface = QStringLiteral("com.tarnwick.Quillmoth");
} // namespace

class AutoAwakeRulesTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        buses_ = std::make_unique<TestBuses>();
        QVERIFY(buses_->start());
        logind_ = buses_->startLogind();
        QVERIFY(logind_);
    }

    // A running copy of a program with a name of its own holds the idle inhibitor; its exit
    // releases it. The program scans every few seconds, so the waits allow for one scan.
    void applicationRule()
    {
        QTemporaryDir dir;
        const QString name = QStringLiteral("qmrule%1").arg(::getpid() % 100000);
        const QString program = dir.filePath(name);
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), program));

        RealProgram app(*buses_);
        app.writeSettings("[General]\nkeepAwakeWithLidClosed=false\nautoAwakeApps=" + name.toUtf8() + "\n");
        QVERIFY(app.start());
        QVERIFY(TestBuses::waitForName(buses_->session(), service));
        QDBusInterface object(service, path, interface, buses_->session());
        QCOMPARE(object.property("Awake").toBool(), false);

        QProcess child;
        child.start(program, {QStringLiteral("60")});
        QVERIFY(child.waitForStarted());
        QVERIFY(waitUntil([&] { return quillmothInhibitors(*logind_, "idle") == 1; }, 15000));
        QCOMPARE(object.property("AutomaticRule").toString(), QStringLiteral("app:") + name);
        QCOMPARE(object.property("Status").toString(), QStringLiteral("Awake while %1 runs").arg(name));
        QCOMPARE(object.property("Active").toBool(), false); // no session was started

        // A session on top, stopped again: the rule still holds.
        QCOMPARE(object.call(QStringLiteral("StartFor"), 600.0).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(object.call(QStringLiteral("Stop")).type(), QDBusMessage::ReplyMessage);
        QVERIFY(waitUntil([&] { return quillmothInhibitors(*logind_, "idle") == 1; }));
        QCOMPARE(object.property("Awake").toBool(), true);

        child.kill();
        child.waitForFinished();
        QVERIFY(waitUntil([&] { return quillmothInhibitors(*logind_, "idle") == 0; }, 15000));
        QCOMPARE(object.property("Awake").toBool(), false);
        QVERIFY(app.stop());
    }

    // A player switching between Playing and Paused, and one that leaves while playing.
    void mediaRule()
    {
        const QString player = QStringLiteral("org.mpris.MediaPlayer2.testplayer");
        const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
        auto mock = buses_->startObject(false, player, QStringLiteral("/org/mpris/MediaPlayer2"), playerInterface);
        QVERIFY(mock);
        mock->addProperties(playerInterface, {{QStringLiteral("PlaybackStatus"), QStringLiteral("Playing")}});

        RealProgram app(*buses_);
        app.writeSettings("[General]\nkeepAwakeWithLidClosed=false\nautoAwakeMedia=true\n");
        QVERIFY(app.start());
        QVERIFY(TestBuses::waitForName(buses_->session(), service));
        QDBusInterface object(service, path, interface, buses_->session());
        // Already playing at launch.
        QVERIFY(waitUntil([&] { return quillmothInhibitors(*logind_, "idle") == 1; }));
        QCOMPARE(object.property("Status").toString(), QStringLiteral("Awake while media plays"));

        mock->setProperty(playerInterface, QStringLiteral("PlaybackStatus"), QStringLiteral("Paused"));
        QVERIFY(waitUntil([&] { return quillmothInhibitors(*logind_, "idle") == 0; }));
        mock->setProperty(playerInterface, QStringLiteral("PlaybackStatus"), QStringLiteral("Playing"));
        QVERIFY(waitUntil([&] { return quillmothInhibitors(*logind_, "idle") == 1; }));
        QCOMPARE(object.property("AutomaticRule").toString(), QStringLiteral("media"));

        // Another client cannot speak for the player.
        mock->setProperty(playerInterface, QStringLiteral("PlaybackStatus"), QStringLiteral("Paused"));
        QVERIFY(waitUntil([&] { return quillmothInhibitors(*logind_, "idle") == 0; }));
        QDBusMessage fake = QDBusMessage::createSignal(QStringLiteral("/org/mpris/MediaPlayer2"),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("PropertiesChanged"));
        fake << playerInterface << QVariantMap{{QStringLiteral("PlaybackStatus"), QStringLiteral("Playing")}}
             << QStringList();
        QVERIFY(buses_->session().send(fake));
        QTest::qWait(500); // a wrongly taken signal would take the inhibitor in this time
        QCOMPARE(quillmothInhibitors(*logind_, "idle"), 0);

        // A player that leaves while playing takes its state with it.
        mock->setProperty(playerInterface, QStringLiteral("PlaybackStatus"), QStringLiteral("Playing"));
        QVERIFY(waitUntil([&] { return quillmothInhibitors(*logind_, "idle") == 1; }));
        mock->process.kill();
        mock->process.waitForFinished();
        QVERIFY(waitUntil([&] { return quillmothInhibitors(*logind_, "idle") == 0; }));
        QVERIFY(app.stop());
    }

private:
    std::unique_ptr<TestBuses> buses_;
    std::unique_ptr<DBusMock> logind_;
};

QTEST_GUILESS_MAIN(AutoAwakeRulesTest)
#include "tst_autoawakerules.moc"
