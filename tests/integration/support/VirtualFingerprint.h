#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class DBusMock;
class TestBuses;

// The real fprintd with libfprint's virtual sensor on the test system bus, with polkit (a
// mock) allowing everything. The sensor is driven through its socket: "SCAN <id>" places
// finger <id> (an enrolled id matches), "RETRY n" asks to scan again, "ERROR 5" reports a
// disconnect.
class VirtualFingerprint : public QObject
{
    Q_OBJECT
public:
    static constexpr char program[] = "/usr/libexec/fprintd";
    static inline const QString service = QStringLiteral("net.reactivated.Fprint");
    static inline const QString deviceInterface = QStringLiteral("net.reactivated.Fprint.Device");

    explicit VirtualFingerprint(TestBuses &buses);
    ~VirtualFingerprint() override;

    // Starts polkit's mock and fprintd, and finds the sensor's device path.
    bool start();
    // Ends fprintd (as if it went away); true once it has.
    bool stop();
    QString devicePath() const { return devicePath_; }

    // One command to the sensor.
    bool sensor(const QByteArray &command);
    // Another client of fprintd, on its own connection (claims belong to a connection).
    QDBusConnection otherClient();
    QDBusMessage deviceCall(QDBusConnection bus, const QString &method, const QVariantList &args = {});
    // Enrolls finger `id` for this user as another client would; true when fprintd says done.
    bool enroll(const QByteArray &id);

private slots:
    void enrollStatus(const QString &result, bool done);

private:
    QString socketPath() const;

    TestBuses &buses_;
    std::unique_ptr<DBusMock> polkit_;
    QProcess fprintd_;
    QTemporaryDir dir_;
    QString devicePath_;
    QStringList enrollStatuses_;
};
