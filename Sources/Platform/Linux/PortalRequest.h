#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QVariantMap>

#include <functional>

// One call of an xdg-desktop-portal method that answers through a Request object: the result
// comes in the Request's Response signal, not in the method's reply. The Response is listened
// for at the request path the portal will use (derived from our bus name and a fresh
// handle_token, which is put into the call's options) before the call is sent, so an early
// answer is not missed; it is accepted only from the portal's bus name. `done` runs once from
// the event loop while `context` lives: with the portal's response code (0 success, 1 cancelled
// by the user, 2 other) and results, or with 2 and no results when the call itself failed.
namespace PortalRequest {
inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString objectPath = QStringLiteral("/org/freedesktop/portal/desktop");

// `call` is a method call on the portal whose argument at `optionsIndex` is its options map.
void send(const QDBusConnection &bus, QDBusMessage call, int optionsIndex, QObject *context,
          std::function<void(uint response, const QVariantMap &results)> done);
// A fresh token for the portal's handle_token and session_handle_token options.
QString newToken();

// Receives one Response and then goes (used by send).
class ResponseReceiver : public QObject
{
    Q_OBJECT
public:
    ResponseReceiver(QDBusConnection bus, QString path, std::function<void(uint, const QVariantMap &)> done);
    bool listen();
    // Delivers the answer once, stops listening and deletes itself later.
    void finish(uint code, const QVariantMap &results);

private slots:
    void response(uint code, const QVariantMap &results);

private:
    QDBusConnection bus_;
    QString path_;
    std::function<void(uint, const QVariantMap &)> done_;
    bool finished_ = false;
};
} // namespace PortalRequest
