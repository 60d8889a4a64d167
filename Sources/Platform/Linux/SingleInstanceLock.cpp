/*
 * Takes the single-instance lock. tryAcquire checks or creates the folder, opens the lock file
 * through a descriptor of that folder, and takes a non-blocking exclusive flock. The file stays
 * open in fd_ until the destructor closes it.
 */
#include "SingleInstanceLock.h"

#include <QDir>
#include <QFile>

#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
const char lockName[] = "com.tarnwick.quillmoth.lock";

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

bool isRuntimeFolder(const QString &folder)
{
    // An empty folder never counts as the runtime folder, even when the variable is unset.
    return !folder.isEmpty() && folder == qEnvironmentVariable("XDG_RUNTIME_DIR");
}
} // namespace

SingleInstanceLock::~SingleInstanceLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}

QString SingleInstanceLock::defaultFolder()
{
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime;
    // Named after the uid, so accounts that share the temporary folder never share a lock.
    return QDir::tempPath() + QStringLiteral("/quillmoth-%1").arg(::getuid());
}

SingleInstanceLock::Result SingleInstanceLock::tryAcquire(const QString &folder)
{
    const QByteArray encoded = QFile::encodeName(folder);
    // The runtime folder is the session's own; a fallback folder is made private here.
    if (!isRuntimeFolder(folder) && ::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST) {
        error_ = QStringLiteral("cannot create %1: %2").arg(folder, systemError());
        return Result::failed;
    }
    const int dir = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) {
        error_ = QStringLiteral("cannot open the lock folder %1: %2").arg(folder, systemError());
        return Result::failed;
    }
    struct stat info = {};
    // 077 covers the group and other permission bits. The runtime folder is exempt from that check
    // but must still belong to this user.
    if (::fstat(dir, &info) != 0 || info.st_uid != ::getuid() || (!isRuntimeFolder(folder) && (info.st_mode & 077))) {
        error_ = QStringLiteral("the lock folder %1 belongs to another account or is open to others").arg(folder);
        ::close(dir);
        return Result::failed;
    }
    // Opened relative to the checked folder, so the file lands in that same folder even if the
    // path changes; a lock file that is a symbolic link is refused.
    const int fd = ::openat(dir, lockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Saved because closing the folder may overwrite errno before the message is built.
    const int openError = errno;
    ::close(dir);
    if (fd < 0) {
        errno = openError;
        error_ = QStringLiteral("cannot open %1/%2: %3").arg(folder, QLatin1String(lockName), systemError());
        return Result::failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // EWOULDBLOCK means another process holds the lock; any other error counts as a failure.
        const bool held = errno == EWOULDBLOCK;
        error_ = held ? QStringLiteral("another copy is running")
                      : QStringLiteral("cannot lock %1: %2").arg(folder, systemError());
        ::close(fd);
        return held ? Result::heldElsewhere : Result::failed;
    }
    fd_ = fd;
    return Result::acquired;
}
