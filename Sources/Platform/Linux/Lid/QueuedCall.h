#pragma once

#include <QDBusConnection>
#include <QDBusMessage>

#include <functional>

class QObject;
class SerialJobQueue;

// Sends `message` on `bus` for the job running on `queue` and registers the wait that lets a
// drain (a restore at termination) finish the call without the event loop.
//
// `onReply` sees the reply exactly once, whether it comes through the event loop or through a
// drain's wait, and may send the job's next call from there; the job itself ends only when
// it calls queue.finished(). When a drain gives the call up, `onReply` still sees the late
// reply (if `parent` lives), with `abandoned` true: the job is over by then, and the reply
// must only undo whatever it grants. Replies are dropped once `parent` is deleted.
void queuedCall(SerialJobQueue &queue, const QDBusConnection &bus, const QDBusMessage &message, int timeoutMs,
                QObject *parent, std::function<void(const QDBusMessage &reply, bool abandoned)> onReply);
