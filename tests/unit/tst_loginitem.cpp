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
    int approvalOpened = 0;

    Status status() const override { return current; }
    bool registerApp(QString *error) override { return change(afterRegister, error); }
    bool unregisterApp(QString *error) override { return change(Status::notRegistered, error); }
    void openApprovalSettings() override { ++approvalOpened; }

private:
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
        : enabled(&item, &LoginItem::isEnabledChanged), approval(&item, &LoginItem::requiresApprovalChanged),
          error(&item, &LoginItem::lastErrorChanged)
    {}
    QSignalSpy enabled, approval, error;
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
        QTest::addColumn<bool>("approval");
        QTest::newRow("enabled") << int(LoginItemService::Status::enabled) << true << false;
        QTest::newRow("requires approval") << int(LoginItemService::Status::requiresApproval) << false << true;
        QTest::newRow("not registered") << int(LoginItemService::Status::notRegistered) << false << false;
        QTest::newRow("not found reads as not registered") << int(LoginItemService::Status::notFound) << false << false;
    }
    void refreshMirrorsTheStatus()
    {
        QFETCH(int, status);
        FakeService service;
        service.current = LoginItemService::Status(status);
        LoginItem item(service);
        item.refresh();
        QFETCH(bool, enabled);
        QFETCH(bool, approval);
        QCOMPARE(item.isEnabled(), enabled);
        QCOMPARE(item.requiresApproval(), approval);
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
        QCOMPARE(service.approvalOpened, 0);
    }

    void failureIsRecordedAndClearedByTheNextSuccess()
    {
        FakeService service;
        LoginItem item(service);
        item.refresh();
        Spies spies(item);
        service.failWith = QStringLiteral("disk full");
        item.setEnabled(true);
        QCOMPARE(item.lastError(), QStringLiteral("disk full"));
        QVERIFY(!item.isEnabled());
        QCOMPARE(spies.enabled.count(), 0);
        QCOMPARE(spies.error.count(), 1);

        // The same failure again changes nothing observable.
        item.setEnabled(true);
        QCOMPARE(spies.error.count(), 1);

        service.failWith.clear();
        item.setEnabled(true);
        QVERIFY(item.lastError().isEmpty());
        QVERIFY(item.isEnabled());
        QCOMPARE(spies.error.count(), 2);
    }

    void approvalPendingOpensTheSettings()
    {
        FakeService service;
        service.afterRegister = LoginItemService::Status::requiresApproval;
        LoginItem item(service);
        item.setEnabled(true);
        QVERIFY(!item.isEnabled());
        QVERIFY(item.requiresApproval());
        QVERIFY(item.lastError().isEmpty());
        QCOMPARE(service.approvalOpened, 1);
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
        QCOMPARE(spies.enabled.count() + spies.approval.count() + spies.error.count(), 0);
    }
};

QTEST_GUILESS_MAIN(LoginItemTest)
#include "tst_loginitem.moc"
