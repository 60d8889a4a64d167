/*
 * Checks LoginItem, which mirrors a LoginItemService status as an enabled flag and keeps the error
 * text from the last change. FakeService holds a status that registerApp and unregisterApp change,
 * or fails both with a set description. Spies counts the item's isEnabledChanged and
 * lastErrorChanged signals. Each test calls refresh to read the starting status before attaching
 * spies, then compares the flag, the error and the signal counts.
 */
#include "Tray/LoginItem.h"

#include <QSignalSpy>
#include <QTest>

namespace {
class FakeService : public LoginItemService
{
public:
    Status current = Status::notRegistered;
    // What a successful register leads to.
    Status afterRegister = Status::enabled;
    QString failWith; // non-empty: the next changes fail with this description

    Status status() const override { return current; }
    bool registerApp(QString *error) override { return change(afterRegister, error); }
    bool unregisterApp(QString *error) override { return change(Status::notRegistered, error); }

private:
    // On failure current is left as it was and the description is written through error, so
    // callers must pass a non-null pointer.
    bool change(Status to, QString *error)
    {
        if (!failWith.isEmpty()) {
            *error = failWith;
            return false;
        }
        current = to;
        return true;
    }
};

struct Spies
{
    explicit Spies(LoginItem &item)
        : enabled(&item, &LoginItem::isEnabledChanged), error(&item, &LoginItem::lastErrorChanged)
    {}
    QSignalSpy enabled, error;
};
} // namespace

class LoginItemTest : public QObject
{
    Q_OBJECT
private slots:
    void refreshMirrorsTheStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("enabled") << int(LoginItemService::Status::enabled) << true;
        QTest::newRow("not registered") << int(LoginItemService::Status::notRegistered) << false;
        // notFound reads as not enabled, the same as notRegistered.
        QTest::newRow("not found reads as not registered") << int(LoginItemService::Status::notFound) << false;
    }
    void refreshMirrorsTheStatus()
    {
        QFETCH(int, status);
        FakeService service;
        service.current = LoginItemService::Status(status);
        LoginItem item(service);
        item.refresh();
        QFETCH(bool, enabled);
        QCOMPARE(item.isEnabled(), enabled);
    }

    void enableAndDisable()
    {
        FakeService service;
        LoginItem item(service);
        item.refresh();
        Spies spies(item);
        item.setEnabled(true);
        QVERIFY(item.isEnabled());
        QCOMPARE(spies.enabled.count(), 1);
        item.setEnabled(false);
        QVERIFY(!item.isEnabled());
        QCOMPARE(spies.enabled.count(), 2);
        QCOMPARE(spies.error.count(), 0);
    }

    void failureIsRecordedAndClearedByTheNextSuccess()
    {
        FakeService service;
        LoginItem item(service);
        item.refresh();
        Spies spies(item);
        service.failWith = QStringLiteral("disk full");
        item.setEnabled(true);
        // A failed enable leaves the item disabled with no enabled signal, and sets the error
        // once.
        QCOMPARE(item.lastError(), QStringLiteral("disk full"));
        QVERIFY(!item.isEnabled());
        QCOMPARE(spies.enabled.count(), 0);
        QCOMPARE(spies.error.count(), 1);

        // The same failure again changes nothing observable.
        item.setEnabled(true);
        // The error text is unchanged, so lastErrorChanged does not fire again.
        QCOMPARE(spies.error.count(), 1);

        service.failWith.clear();
        // Success clears the error, which is the second error signal, and enables the item.
        item.setEnabled(true);
        QVERIFY(item.lastError().isEmpty());
        QVERIFY(item.isEnabled());
        QCOMPARE(spies.error.count(), 2);
    }

    void refreshWithoutChangeNotifiesNothing()
    {
        FakeService service;
        service.current = LoginItemService::Status::enabled;
        LoginItem item(service);
        item.refresh();
        Spies spies(item);
        item.refresh();
        item.refresh();
        // Repeated refreshes that read the same status emit nothing.
        QCOMPARE(spies.enabled.count() + spies.error.count(), 0);
    }
};

QTEST_GUILESS_MAIN(LoginItemTest)
#include "tst_loginitem.moc"
