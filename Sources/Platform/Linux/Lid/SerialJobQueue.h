#pragma once

#include <QDeadlineTimer>

#include <deque>
#include <functional>

// Jobs that run one after another in submission order, each finishing before the next starts.
//
// A job starts its work when called and ends it by calling finished() exactly once, at once or
// later (from the event loop). A job that ends later registers a wait with setWait() for the
// step it is waiting on: given a deadline, the wait blocks until that step is done or the
// deadline passes, and returns whether the step is done. A job made of several steps registers
// the wait of its next step from the one before. drain() uses these waits to run the whole
// queue without the event loop, which is what a restore at termination needs.
class SerialJobQueue
{
public:
    using Job = std::function<void()>;
    using Wait = std::function<bool(QDeadlineTimer deadline)>;
    // Told that its job was given up by a drain that ran out of time.
    using Abandon = std::function<void()>;

    void submit(Job job);
    void finished();
    void setWait(Wait wait, Abandon abandon = {});
    // Runs every queued job to its end, waiting for the running one, without the event loop.
    // A job still unfinished at `deadline` is abandoned and the drain goes on with the rest
    // (their own waits then end at once). True when nothing had to be abandoned.
    bool drain(QDeadlineTimer deadline);

    bool isRunning() const { return running_; }

private:
    void pump();

    std::deque<Job> jobs_;
    bool running_ = false;
    bool pumping_ = false;
    bool draining_ = false;
    Wait wait_;
    Abandon abandon_;
};
