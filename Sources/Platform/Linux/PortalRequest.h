#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QVariantMap>

#include <functional>
#include <memory>

class Clock;
class ClockTimer;

// One call of an xdg-desktop-portal method that answers through a Request object: the result
// comes in the Request's Response signal, not in the method's reply. The Response is listened
// for at the request path the portal will use (derived from our bus name and a fresh
// handle_token, which is put into the call's options) before the call is sent, so an early
// answer is not missed; an older portal that names another path in its reply is followed there.
// A Response is accepted only from the portal's bus name.
//
// `done` runs once, from the event loop while `context` lives, with the portal's response code
// (0 success, 1 cancelled, 2 other), its results and the request's object path. A call that
// fails, a malformed Response and no Response within `timeoutSeconds` on the clock answer 2
// with no results (logged once). Whenever the answer is not 0 the request is closed, so that a
// late grant cannot linger; after a 0 the caller owns the request (closing it ends what it
// granted, as for Inhibit).
class PortalRequest : public QObject
{
    Q_OBJECT
public:
    static inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString objectPath = QStringLiteral("/org/freedesktop/portal/desktop");
    static constexpr double timeoutSeconds = 10;

    using Done = std::function<void(uint response, const QVariantMap &results, const QString &request)>;

    // Sends `call`, a method call on the portal whose argument at `optionsIndex` is its options
    // map. The request lives as a child of `context` until it has answered; cancel() through
    // a QPointer, which clears once it is gone.
    static PortalRequest *send(Clock &clock, const QDBusConnection &bus, QDBusMessage call, int optionsIndex,
                               QObject *context, Done done);
    // A fresh token for the portal's handle_token and session_handle_token options, unique in
    // this process (every portal user shares the one bus name).
    static QString newToken();

    ~PortalRequest() override;

    // Stops waiting: answers 1 and closes the request. Nothing once it has answered.
    void cancel();

private slots:
    void response(const QDBusMessage &message);

private:
    PortalRequest(QDBusConnection bus, QString method, Done done, QObject *context);
    bool listen();
    void stopListening();
    void finish(uint code, const QVariantMap &results);

    QDBusConnection bus_;
    QString method_; // for the log
    QString path_;
    Done done_;
    std::unique_ptr<ClockTimer> deadline_;
    bool listening_ = false;
    bool finished_ = false;
};
