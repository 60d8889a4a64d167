#pragma once

#include <QString>

// The single-instance rule: an exclusive flock on com.tarnwick.quillmoth.lock in
// $XDG_RUNTIME_DIR, held for the life of the process and released by the kernel when it dies.
//
// Without a runtime folder the lock lives in "quillmoth-<uid>" under the temporary folder,
// a folder that only this user may own: it is created 0700, and one that is a symbolic link,
// owned by another account or open to others is refused, so nobody else can hold our lock.
class SingleInstanceLock
{
public:
    enum class Result {
        acquired,
        heldElsewhere, // another copy runs: the one quiet reason not to start
        failed,        // the lock cannot be used; `error` says why
    };

    SingleInstanceLock() = default;
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock &) = delete;
    SingleInstanceLock &operator=(const SingleInstanceLock &) = delete;

    // The folder of the lock: $XDG_RUNTIME_DIR when set to an existing folder, else the
    // private fallback folder (which need not exist yet).
    static QString defaultFolder();

    Result tryAcquire(const QString &folder = defaultFolder());
    QString error() const { return error_; }

private:
    int fd_ = -1;
    QString error_;
};
