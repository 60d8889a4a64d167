#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

// Results of asynchronous requests are handed back in one way everywhere: a request takes
// `(QObject *context, callback)`, and the callback runs later on the context's thread, from
// the event loop (never from inside the request), and only while the context lives.
//
// `deliverLater(context, done)` wraps `done` into a callable that can be invoked from anywhere
// (a D-Bus reply, a process exit, a worker thread); the wrapper queues the call to `context`.
template <typename... Args>
std::function<void(Args...)> deliverLater(QObject *context, std::type_identity_t<std::function<void(Args...)>> done)
{
    return [target = QPointer<QObject>(context), done = std::move(done)](Args... values) {
        if (!target || !done)
            return;
        QMetaObject::invokeMethod(
            target.data(),
            [target, done, args = std::make_tuple(std::move(values)...)]() mutable {
                if (target)
                    std::apply(done, std::move(args));
            },
            Qt::QueuedConnection);
    };
}
