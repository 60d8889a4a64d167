/*
 * Checks the merged "who keeps the computer awake" list that DesktopAwakeHolders builds from a
 * mocked logind and, in two tests, a mocked gnome-session or Plasma PolicyAgent. initTestCase
 * gives logind one fixed ListInhibitors answer that every test reads. Each test builds a fresh
 * source, fetches the list through listNow and compares the rows formatted by rows.
 */
#include "Engine/AwakeHolders.h"
#include "Platform/Linux/Holders/DesktopAwakeHolders.h"
#include "TestBuses.h"

#include <QTest>

namespace {
const QString gnome = QStringLiteral("org.gnome.SessionManager");

// Makes the asynchronous list call blocking: the callback stores the answer and waitUntil spins
// until it arrives. If none comes, a single "no answer" row is returned, so the comparison fails
// and shows that row instead of value() throwing.
QList<AwakeHolder> listNow(DesktopAwakeHolders &source)
{
    QObject context;
    std::optional<QList<AwakeHolder>> result;
    source.list(&context, [&](const QList<AwakeHolder> &holders) { result = holders; });
    waitUntil([&] { return result.has_value(); });
    return result.value_or(QList<AwakeHolder>{{"no answer", {}, 0, false, 0}});
}

// Formats each holder as who|why|what|ours|sources, with ours printed as 1 or 0. For example,
// logind's Firefox lock reads Firefox|Playing video|sleep, idle|0|1.
QStringList rows(const QList<AwakeHolder> &holders)
{
    QStringList list;
    for (const AwakeHolder &h : holders)
        list << QStringLiteral("%1|%2|%3|%4|%5").arg(h.who, h.why, h.whatText()).arg(h.ours).arg(h.sources);
    return list;
}
} // namespace

// Who keeps the computer awake, from logind's list and gnome-session's, on mocks of both.
class AwakeHoldersTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        buses_ = std::make_unique<TestBuses>();
        QVERIFY(buses_->start());
        logind_ = buses_->startLogind();
        QVERIFY(logind_);
        // Block and delay locks of several kinds; ours by process id and by name.
        logind_->addMethod(QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("ListInhibitors"), "",
                           QStringLiteral("a(ssssuu)"),
                           QStringLiteral("ret = [('sleep:idle', 'Firefox', 'Playing video', 'block', 1000, 4242),"
                                          " ('shutdown', 'Updater', 'Installing', 'block', 0, 11),"
                                          " ('sleep', 'NetworkManager', 'Checking', 'delay', 0, 12),"
                                          " ('handle-lid-switch', 'PowerDevil', 'Lid', 'block', 1000, 13),"
                                          " ('idle', 'Quillmoth', 'Keeping awake', 'block', 1000, 777)]"));
    }

    void logindAlone()
    {
        // Of the five mocked logind locks, the shutdown one and the delay one give no row.
        // sleep:idle becomes "sleep, idle", handle-lid-switch becomes lid, and the Quillmoth lock
        // comes first, marked ours.
        DesktopAwakeHolders source(buses_->system(), buses_->session(), 1);
        QCOMPARE(rows(listNow(source)),
                 (QStringList{"Quillmoth|Keeping awake|idle|1|1", "Firefox|Playing video|sleep, idle|0|1",
                              "PowerDevil|Lid|lid|0|1"}));
    }

    // gnome-session's inhibitors join logind's; the same program and reason is one row.
    void withGnomeSession()
    {
        auto session = buses_->startObject(false, gnome, QStringLiteral("/org/gnome/SessionManager"), gnome);
        QVERIFY(session);
        session->addMethod(gnome, QStringLiteral("GetInhibitors"), "", QStringLiteral("ao"),
                           QStringLiteral("ret = [dbus.ObjectPath('/org/gnome/SessionManager/Inhibitor1'),"
                                          " dbus.ObjectPath('/org/gnome/SessionManager/Inhibitor2'),"
                                          " dbus.ObjectPath('/org/gnome/SessionManager/Inhibitor3')]"));
        // The inhibitor objects, made by the mock itself.
        QString code;
        // Checked against the expected rows: Firefox merges into logind's Firefox row, whose
        // sources goes from 1 to 3. Totem becomes a new row with sources 2, and Nautilus, with
        // flags 1, gives no row.
        const QList<std::tuple<QString, QString, uint>> inhibitors{
            {"Firefox", "Playing video", 4}, {"org.gnome.Totem", "Playing a film", 8 | 4}, {"Nautilus", "Copying", 1}};
        for (int i = 0; i < inhibitors.size(); ++i) {
            const auto &[app, reason, flags] = inhibitors[i];
            // \\' becomes \' in the Python code, so the quotes around each returned string survive
            // inside the single-quoted method body.
            code +=
                QStringLiteral("self.AddObject('/org/gnome/SessionManager/Inhibitor%1', "
                               "'org.gnome.SessionManager.Inhibitor', {}, [('GetAppId', '', 's', 'ret = \\'%2\\''), "
                               "('GetReason', '', 's', 'ret = \\'%3\\''), ('GetFlags', '', 'u', 'ret = %4')]); ")
                    .arg(i + 1)
                    .arg(app, reason)
                    .arg(flags);
        }
        // The objects are made by running this code inside the mock as a Prepare method, called
        // once, so the three paths GetInhibitors returns exist before the list is read.
        session->addMethod(gnome, QStringLiteral("Prepare"), "", "", code);
        QCOMPARE(session->call(gnome, QStringLiteral("Prepare")).type(), QDBusMessage::ReplyMessage);
        DesktopAwakeHolders source(buses_->system(), buses_->session(), 1);
        QCOMPARE(rows(listNow(source)),
                 (QStringList{"Quillmoth|Keeping awake|idle|1|1", "Firefox|Playing video|sleep, idle|0|3",
                              "org.gnome.Totem|Playing a film|sleep, idle|0|2", "PowerDevil|Lid|lid|0|1"}));
    }

    // Plasma's PolicyAgent list joins logind's; an inhibition in our name is ours.
    void withPlasma()
    {
        const QString agent = QStringLiteral("org.kde.Solid.PowerManagement.PolicyAgent");
        auto plasma = buses_->startObject(false, QStringLiteral("org.kde.Solid.PowerManagement"),
                                          QStringLiteral("/org/kde/Solid/PowerManagement/PolicyAgent"), agent);
        QVERIFY(plasma);
        // Plasma's Quillmoth entry has the same program and reason as logind's idle lock, so they
        // merge into one ours row: sleep joins idle and sources becomes 3.
        plasma->addMethod(agent, QStringLiteral("ListInhibitions"), "", QStringLiteral("a(ss)"),
                          QStringLiteral("ret = [('Elisa', 'Playing music'), ('Quillmoth', 'Keeping awake')]"));
        DesktopAwakeHolders source(buses_->system(), buses_->session(), 1);
        QCOMPARE(rows(listNow(source)),
                 (QStringList{"Quillmoth|Keeping awake|sleep, idle|1|3", "Elisa|Playing music|sleep|0|2",
                              "Firefox|Playing video|sleep, idle|0|1", "PowerDevil|Lid|lid|0|1"}));
    }

private:
    std::unique_ptr<TestBuses> buses_;
    std::unique_ptr<DBusMock> logind_;
};

QTEST_GUILESS_MAIN(AwakeHoldersTest)
#include "tst_awakeholders.moc"
