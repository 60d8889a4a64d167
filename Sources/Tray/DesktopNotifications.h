#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

// The desktop's notification bubbles.
class DesktopNotifications : public QObject
{
    Q_OBJECT
public:
    struct Action
    {
        QString key;   // handed back by actionInvoked
        QString label; // the button's text
        bool operator==(const Action &) const = default;
    };
    struct Notice
    {
        QString summary;
        QString body;
        QList<Action> actions; // dropped where the server shows no buttons
        bool operator==(const Notice &) const = default;
    };

    using QObject::QObject;

    // Shows `notice` in place of notification `replaces` (0: a new one). `done` gets the id of
    // the shown notification, or 0 when nothing was shown (no notification server runs, or it
    // refused); it runs later from the event loop, only while `context` lives.
    virtual void show(const Notice &notice, quint32 replaces, QObject *context,
                      std::function<void(quint32 id)> done) = 0;
    // Withdraws a shown notification.
    virtual void close(quint32 id) = 0;

signals:
    // The user chose the action `key` of notification `id` (only from the server that showed it).
    void actionInvoked(quint32 id, const QString &key);
    // Notification `id` is gone (dismissed, expired, withdrawn).
    void closed(quint32 id);
};
