#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonObject>
#include <QString>
#include <QVariantList>

#include <functional>

class QObject;
class SerialJobQueue;

// D-Bus calls of the desktop lid steps. Every call is a step of the lid job running on the
// queue: it never blocks the event loop, and a drain at termination can still finish it
// without one. A reply that a drain gave up on is dropped, ending the step's work there.
class DesktopLidCalls
{
public:
    // The power managers are local and answer at once; a hung one must not hold the lid queue.
    static constexpr int defaultTimeoutMs = 2000;

    void attach(SerialJobQueue &queue, QObject *parent);

    int timeout() const { return timeoutMs_; }
    void setTimeout(int milliseconds) { timeoutMs_ = milliseconds; }

    void call(const QDBusConnection &bus, const QString &service, const QString &path, const QString &interface,
              const QString &method, const QVariantList &args, std::function<void(const QDBusMessage &)> onReply);

    static QString describe(const QDBusMessage &reply);

private:
    SerialJobQueue *queue_ = nullptr;
    QObject *parent_ = nullptr;
    int timeoutMs_ = defaultTimeoutMs;
};

// One desktop's own lid action, for a desktop whose power manager takes the lid from logind
// and acts on it past every inhibitor lock.
//
// Both operations run asynchronously, as part of a lid job, and end by calling `done` exactly
// once (unless a drain gave them up); `why` says what stood in the way when `ok` is false.
class DesktopLidStep
{
public:
    using Done = std::function<void(bool ok, const QString &why)>;

    virtual ~DesktopLidStep() = default;
    DesktopLidStep() = default;
    DesktopLidStep(const DesktopLidStep &) = delete;
    DesktopLidStep &operator=(const DesktopLidStep &) = delete;

    // Switches the lid action to "do nothing" and makes the power manager use it. What is
    // changed goes into the restore record before anything is changed; on failure nothing is
    // left changed and no record is left.
    virtual void apply(Done done) = 0;
    // Puts back what `record` (written by this kind of step) says was changed. The caller
    // removes the record once this succeeds.
    virtual void restore(const QJsonObject &record, Done done) = 0;
};
