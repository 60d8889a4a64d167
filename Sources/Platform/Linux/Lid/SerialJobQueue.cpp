#include "SerialJobQueue.h"

#include <utility>

void SerialJobQueue::submit(Job job)
{
    jobs_.push_back(std::move(job));
    pump();
}

void SerialJobQueue::pump()
{
    if (pumping_ || draining_)
        return;
    pumping_ = true;
    while (!running_ && !jobs_.empty()) {
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        running_ = true;
        job();
    }
    pumping_ = false;
}

void SerialJobQueue::finished()
{
    running_ = false;
    wait_ = nullptr;
    abandon_ = nullptr;
    pump();
}

void SerialJobQueue::setWait(Wait wait, Abandon abandon)
{
    wait_ = std::move(wait);
    abandon_ = std::move(abandon);
}

bool SerialJobQueue::drain(QDeadlineTimer deadline)
{
    draining_ = true;
    bool complete = true;
    for (;;) {
        if (running_) {
            auto wait = std::exchange(wait_, nullptr);
            if (wait && wait(deadline))
                continue; // the step is done: the job has ended or waits on its next step
            // Out of time (or a job that cannot be waited for): never hang on it.
            if (auto abandon = std::exchange(abandon_, nullptr))
                abandon();
            complete = false;
            running_ = false;
            wait_ = nullptr;
            abandon_ = nullptr;
            continue;
        }
        if (jobs_.empty())
            break;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        running_ = true;
        job();
    }
    draining_ = false;
    return complete;
}
