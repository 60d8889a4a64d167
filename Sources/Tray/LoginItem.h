#pragma once

#include <QObject>
#include <QString>

// The system side of "open at login": where the registration lives and how it changes.
class LoginItemService
{
public:
    LoginItemService() = default;
    Q_DISABLE_COPY_MOVE(LoginItemService)
    enum class Status { notRegistered, enabled, notFound };

    virtual ~LoginItemService() = default;
    virtual Status status() const = 0;
    // Each answers false and describes the failure in `error` when the change did not happen.
    virtual bool registerApp(QString *error) = 0;
    virtual bool unregisterApp(QString *error) = 0;
};

// Whether the program opens when the user logs in (on Linux: an XDG autostart entry): the
// registration's state, and the description of the last failed change.
class LoginItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY isEnabledChanged)
    // Empty while the last change succeeded (or none was made).
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)
public:
    explicit LoginItem(LoginItemService &service, QObject *parent = nullptr);

    bool isEnabled() const { return isEnabled_; }
    QString lastError() const { return lastError_; }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void setEnabled(bool on);

signals:
    void isEnabledChanged();
    void lastErrorChanged();

private:
    LoginItemService &service_;
    bool isEnabled_ = false;
    QString lastError_;
};
