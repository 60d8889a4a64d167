// `quillmoth doctor --json` on the test desktops: what it finds and what it advises.
#include "DesktopTools.h"
#include "HeadlessCompositor.h"
#include "TestBuses.h"
#include "XvfbDisplay.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTest>

#include <cstdio>

class DoctorTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        buses_ = std::make_unique<TestBuses>();
        QVERIFY(buses_->start());
        logind_ = buses_->startLogind({{"HandleLidSwitch", "suspend"}});
        QVERIFY(logind_);
    }

    void desktops_data()
    {
        QTest::addColumn<QString>("desktop");
        // check id → expected value, "id=value" each
        QTest::addColumn<QStringList>("expect");
        const QStringList common{"inhibitors=logind", "readBack=logind", "lid=logind", "fingerprint=no-fprintd"};
        QTest::newRow("openbox + trayer")
            << "trayer" << common + QStringList{"session=x11", "tray=xembed", "lock=x11-cover", "shortcuts=available"};
        QTest::newRow("xfce4-panel") << "xfce4-panel"
                                     << common + QStringList{"session=x11", "tray=sni", "lock=x11-cover"};
        QTest::newRow("no tray") << "openbox" << common + QStringList{"session=x11", "tray=none", "lock=x11-cover"};
        // The logind mock has no session to lock: no desktop lock screen either.
        QTest::newRow("no X11") << "none"
                                << common
                                       + QStringList{"session=none", "tray=none", "lock=none", "shortcuts=unavailable"};
        // sway: nothing lets a program register shortcuts, so the configuration lines.
        QTest::newRow("Wayland: sway") << "sway"
                                       << common
                                              + QStringList{"session=wayland", "tray=none", "lock=none",
                                                            "shortcuts=config-line", "idleLock=none"};
        // A real sway 1.7: while the test inhibitor holds the compositor's idle inhibitor, its
        // idle notifications stop, so the idle lock cannot fire during a session.
        QTest::newRow("Wayland: real sway") << "real sway" << common + QStringList{"idleLock=paused"};
        QTest::newRow("Wayland: Plasma") << "KDE"
                                         << common + QStringList{"session=wayland", "lock=none", "shortcuts=kde"};
    }
    void desktops()
    {
        QFETCH(QString, desktop);
        QFETCH(QStringList, expect);
        XvfbDisplay display;
        std::unique_ptr<TestDesktop> peers;
        std::unique_ptr<DBusMock> kglobalaccel;
        QProcessEnvironment env = buses_->environment();
        // As in a desktop session: no platform forced on Qt (the test runner forces "offscreen").
        for (const char *name :
             {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        HeadlessCompositor sway(HeadlessCompositor::Kind::sway);
        if (desktop == u"real sway") {
            if (QStandardPaths::findExecutable(QStringLiteral("sway")).isEmpty())
                QSKIP("sway is not installed");
            QVERIFY(sway.start(1));
            env.insert(QStringLiteral("WAYLAND_DISPLAY"), sway.socket());
            env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
            env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("sway"));
        } else if (desktop == u"sway" || desktop == u"KDE") {
            // A Wayland session's environment, with no compositor behind the socket: the routes
            // follow the session and the desktop, and nothing of ours can cover the screen.
            env.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("quillmoth-doctor-no-compositor"));
            env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
            env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), desktop);
            if (desktop == u"KDE") {
                kglobalaccel =
                    buses_->startTemplate(TestBuses::templateFile(QStringLiteral("kglobalaccel")), false,
                                          QStringLiteral("org.kde.kglobalaccel"), QStringLiteral("/kglobalaccel"));
                QVERIFY(kglobalaccel);
            }
        } else if (desktop != u"none") {
            QVERIFY(display.start());
            peers = std::make_unique<TestDesktop>(*buses_, display.name());
            QVERIFY(peers->startWindowManager());
            if (desktop == u"trayer") {
                QVERIFY(peers->startTray({QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                          QStringLiteral("right"), QStringLiteral("--widthtype"),
                                          QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("24"),
                                          QStringLiteral("--SetDockType"), QStringLiteral("true")}));
                QVERIFY(peers->run(QStringLiteral("xdotool"),
                                   {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                    QStringLiteral("--class"), QStringLiteral("trayer")}));
            } else if (desktop == u"xfce4-panel") {
                QVERIFY(peers->startXfcePanel());
            }
            env = peers->environment();
            env.remove(QStringLiteral("WAYLAND_DISPLAY"));
            env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        }

        const auto run = [&](const QStringList &args) {
            QProcess doctor;
            doctor.setProcessEnvironment(env);
            doctor.start(QStringLiteral(QUILLMOTH_BINARY_DIR "/quillmoth"),
                         QStringList{QStringLiteral("doctor")} + args);
            if (!doctor.waitForFinished(20000) || doctor.exitCode() != 0)
                return QByteArray();
            return doctor.readAllStandardOutput();
        };
        // The plain report goes to the log: what the doctor says on this desktop.
        std::fprintf(stderr, "doctor on %s:\n%s\n", QTest::currentDataTag(), run({}).constData());
        const QByteArray out = run({QStringLiteral("--json")});
        const QJsonObject report = QJsonDocument::fromJson(out).object();
        QVERIFY2(!report.isEmpty(), out.constData());
        for (const QString &pair : expect) {
            const QString id = pair.section(u'=', 0, 0);
            const QString want = pair.section(u'=', 1);
            QVERIFY2(report[id]["value"].toString() == want,
                     qPrintable(id + ": " + report[id].toObject().value("value").toString() + "\n" + out));
        }
        // Every line that is not as needed says what to do.
        for (auto it = report.begin(); it != report.end(); ++it) {
            const QJsonObject check = it.value().toObject();
            QVERIFY2(check["ok"].toBool() || !check["fix"].toString().isEmpty(), qPrintable(it.key()));
        }
        // The test inhibitor is handed back.
        QVERIFY(waitUntil([&] { return quillmothInhibitors(*logind_, "idle") == 0; }));
    }

    // The report speaks the user's language, the lines that wait for answers too (the lid, the
    // fingerprint reader, the test inhibitor's read-back).
    void speaksTheUsersLanguage()
    {
        QProcessEnvironment env = buses_->environment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LC_ALL", "LC_MESSAGES"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("de"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
        QProcess doctor;
        doctor.setProcessEnvironment(env);
        doctor.start(QStringLiteral(QUILLMOTH_BINARY_DIR "/quillmoth"), {QStringLiteral("doctor")});
        QVERIFY(doctor.waitForFinished(20000));
        const QString out = QString::fromUtf8(doctor.readAllStandardOutput());
        QVERIFY2(out.contains(u"Fingerabdruck: fprintd ist nicht verfügbar"), qPrintable(out));
        QVERIFY2(!out.contains(u"Fingerprint:"), qPrintable(out));
    }

private:
    std::unique_ptr<TestBuses> buses_;
    std::unique_ptr<DBusMock> logind_;
};

QTEST_GUILESS_MAIN(DoctorTest)
#include "tst_doctor.moc"
