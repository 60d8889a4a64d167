#pragma once

#include <QObject>
#include <QString>

// The system side of "open at login": where the registration lives and how it changes.
class LoginItemService
{
public:
    enum class Status { notRegistered, enabled, requiresApproval, notFound };

    virtual ~LoginItemService() = default;
    virtual Status status() const = 0;
    // Each answers false and describes the failure in `error` when the change did not happen.
    virtual bool registerApp(QString *error) = 0;
    virtual bool unregisterApp(QString *error) = 0;
    // Shows the place where the user approves login items.
    virtual void openApprovalSettings() = 0;
};

// Whether the program opens when the user logs in: the registration's state mirrored in two
// flags, and the description of the last failed change.
class LoginItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY isEnabledChanged)
    Q_PROPERTY(bool requiresApproval READ requiresApproval NOTIFY requiresApprovalChanged)
    // Empty while the last change succeeded (or none was made).
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)
public:
    explicit LoginItem(LoginItemService &service, QObject *parent = nullptr);

    bool isEnabled() const { return isEnabled_; }
    bool requiresApproval() const { return requiresApproval_; }
    QString lastError() const { return lastError_; }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void setEnabled(bool on);
    Q_INVOKABLE void openApprovalSettings() { service_.openApprovalSettings(); }

signals:
    void isEnabledChanged();
    void requiresApprovalChanged();
    void lastErrorChanged();

private:
    LoginItemService &service_;
    bool isEnabled_ = false;
    bool requiresApproval_ = false;
    QString lastError_;
};
