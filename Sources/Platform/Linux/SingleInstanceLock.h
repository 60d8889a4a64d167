#pragma once

#include <QString>

// The single-instance rule: an exclusive flock on
// $XDG_RUNTIME_DIR/com.tarnwick.quillmoth.lock, held for the life of the process and
// released by the kernel when it dies.
class SingleInstanceLock
{
public:
    SingleInstanceLock() = default;
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock &) = delete;
    SingleInstanceLock &operator=(const SingleInstanceLock &) = delete;

    static QString defaultPath();

    // True when this process now holds the lock; false when another copy does (or the lock
    // file cannot be opened, which is reported in `error`).
    bool tryAcquire(const QString &path = defaultPath());
    QString error() const { return error_; }

private:
    int fd_ = -1;
    QString error_;
};
