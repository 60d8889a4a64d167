#pragma once

#include "Engine/Callback.h"
#include "Tray/DesktopNotifications.h"

#include <QList>

// A notification server that shows everything it is given: each request answers from the event
// loop with a new id, or the replaced one. `server = false` plays a desktop without one.
class FakeNotifications : public DesktopNotifications
{
public:
    struct Shown
    {
        Notice notice;
        quint32 replaces = 0;
        quint32 id = 0;
    };

    void show(const Notice &notice, quint32 replaces, QObject *context, std::function<void(quint32)> done) override
    {
        auto answer = deliverLater<quint32>(context, std::move(done));
        if (!server)
            return answer(0);
        const quint32 id = replaces != 0 ? replaces : nextId++;
        shown.append({notice, replaces, id});
        answer(id);
    }
    void close(quint32 id) override { closedIds.append(id); }

    void press(quint32 id, const QString &key) { emit actionInvoked(id, key); }
    QStringList summaries() const
    {
        QStringList list;
        for (const Shown &s : shown)
            list << s.notice.summary;
        return list;
    }

    bool server = true;
    quint32 nextId = 1;
    QList<Shown> shown;
    QList<quint32> closedIds;
};
