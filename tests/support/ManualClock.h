#pragma once

#include "Engine/Clock.h"

#include <QPointer>

#include <map>
#include <memory>
#include <optional>

// A clock that only moves when the test advances it.
//
// It keeps two times, as a real machine does: the wall clock (`now()`, and what `atDate`
// timers follow) and a monotonic clock that runs interval timers (`singleShot`, `repeating`).
// Both move together in `advance`; a suspend moves only the wall clock, and the wall clock can
// be set forward or back on its own. Timers fire in due order, each at its own time.
class ManualClock : public Clock
{
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 3, 10), QTime(9, 0)));

    QDateTime now() const override { return wall_; }
    std::unique_ptr<ClockTimer> singleShot(double seconds, QObject *context, std::function<void()> action) override;
    std::unique_ptr<ClockTimer> repeating(double interval, double tolerance, QObject *context,
                                          std::function<void()> action) override;
    std::unique_ptr<ClockTimer> atDate(const QDateTime &date, QObject *context, std::function<void()> action) override;

    // Time passes with the machine awake: both clocks move, firing every timer due on the way.
    void advance(double seconds);
    // The machine sleeps for `seconds`: the wall clock moves, interval timers stand still.
    // Wall-clock timers that fell due fire at resume, as the kernel's do.
    void suspend(double seconds);
    // The wall clock is set forward or back (by the user or time synchronisation); interval
    // timers are not affected. Wall-clock timers that are now due fire.
    void stepWallClock(double seconds);
    // Both clocks move but nothing fires yet: the event loop has not run since. The next
    // `advance` fires what fell due.
    void jump(double seconds);

    // Armed timers of either kind, and when the next one falls due.
    int pendingTimers() const { return int(timers_.size()); }
    std::optional<double> nextDueIn() const;
    double lastTolerance() const { return lastTolerance_; }

private:
    struct Entry
    {
        bool wall;         // follows the wall clock (atDate) rather than the monotonic one
        QDateTime date;    // wall: the date it fires at
        qint64 dueMs;      // monotonic: the monotonic time it fires at
        qint64 intervalMs; // 0 for a one-shot
        QPointer<QObject> context;
        bool hasContext;
        std::function<void()> action;
    };
    class Handle;
    friend class Handle;

    // Wall time at which `e` falls due, given the current offset between the clocks.
    QDateTime wallDue(const Entry &e) const;
    std::unique_ptr<ClockTimer> add(Entry entry);
    // Fires, in due order, every timer due at or before wall time `until`, moving both clocks
    // up to each firing.
    void fireUntil(const QDateTime &until);

    QDateTime wall_;
    qint64 monoMs_ = 0;
    quint64 nextId_ = 1;
    std::map<quint64, Entry> timers_;
    double lastTolerance_ = 0;
};
