#pragma once

#include "Engine/Clock.h"

#include <QPointer>

#include <map>
#include <memory>

// A clock that only moves when the test advances it. Timers fire in due order, each at its
// own time, as `advance` passes them.
class ManualClock : public Clock
{
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 3, 10), QTime(9, 0)));

    QDateTime now() const override { return now_; }
    std::unique_ptr<ClockTimer> singleShot(double seconds, QObject *context, std::function<void()> action) override;
    std::unique_ptr<ClockTimer> repeating(double interval, double tolerance, QObject *context,
                                          std::function<void()> action) override;

    // Moves time forward, firing every timer that falls due on the way.
    void advance(double seconds);
    // Jumps the wall clock without firing anything (the machine slept).
    void jump(double seconds) { now_ = now_.addMSecs(qint64(seconds * 1000)); }
    void setNow(const QDateTime &now) { now_ = now; }

    // Armed timers, and the interval of the most recently armed one.
    int pendingTimers() const { return int(timers_.size()); }
    std::optional<double> nextDueIn() const;
    double lastTolerance() const { return lastTolerance_; }

private:
    struct Entry
    {
        QDateTime due;
        qint64 intervalMs; // 0 for a one-shot
        QPointer<QObject> context;
        bool hasContext;
        std::function<void()> action;
    };
    class Handle;
    friend class Handle;

    QDateTime now_;
    quint64 nextId_ = 1;
    std::map<quint64, Entry> timers_;
    double lastTolerance_ = 0;
};
