/*
 * Runs the program's side of the link to the lock guard. start() makes a socket pair, spawns the
 * guard detached with one end as descriptor 3 and keeps the other; the constructor instead adopts
 * a socket inherited from a guard that restarted the program. attach() makes the socket
 * non-blocking and watches it, read() drains it into inbox_ and turns complete lines into signals,
 * and disconnectFromGuard() closes it all. Because signal handlers may drop or delete the link,
 * read() checks after each line that the same object and socket still exist.
 */
#include "LockGuardLink.h"

#include "Engine/LogOnce.h"
#include "Platform/Linux/InstallPaths.h"
#include "Platform/Linux/LockGuard/LockGuardProtocol.h"

#include <QFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

Q_LOGGING_CATEGORY(lcGuardLink, "com.tarnwick.quillmoth.lock")

namespace {
const LogOnce logOnce(lcGuardLink);

// Starts `argv[0]` fully detached (a grandchild, adopted by init or the session's subreaper) with
// `socket` as descriptor 3. Only async-signal-safe calls run between fork and exec.
bool spawnDetached(const QList<QByteArray> &arguments, int socket)
{
    // The argument array is built before fork because allocating in the child is not
    // async-signal-safe; it points into `arguments`, which outlives the exec.
    std::vector<char *> argv;
    for (const QByteArray &a : arguments)
        argv.push_back(const_cast<char *>(a.constData()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // The middle child forks the grandchild and exits at once, so the guard is reparented away
        // from this process and never needs reaping here.
        if (fork() == 0) {
            // socketpair made both ends close-on-exec; dup2 gives a copy without that flag, and a
            // socket already at 3 has the flag cleared instead, so descriptor 3 survives execv.
            if (socket == LockGuard::socketFd)
                fcntl(socket, F_SETFD, 0);
            else if (dup2(socket, LockGuard::socketFd) < 0)
                _exit(127);
            execv(argv[0], argv.data());
            _exit(127);
        }
        _exit(0);
    }
    int status = 0;
    // Reaps only the middle child, retrying when a signal interrupts the wait; success means it
    // exited with 0.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
} // namespace

LockGuardLink::LockGuardLink(int socket, QObject *parent) : QObject(parent)
{
    if (socket >= 0) {
        // An inherited socket is made close-on-exec so it does not pass on to processes this
        // program starts.
        fcntl(socket, F_SETFD, FD_CLOEXEC);
        attach(socket);
    }
}

LockGuardLink::~LockGuardLink() { disconnectFromGuard(); }

QString LockGuardLink::defaultGuardPath() { return InstallPaths::helper(QLatin1String(LockGuard::executableName)); }

bool LockGuardLink::start(const QString &guardPath, const QString &programPath, const QStringList &extraArguments)
{
    disconnectFromGuard();
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        qCWarning(lcGuardLink) << "Cannot start the lock guard: socketpair failed";
        return false;
    }
    QList<QByteArray> arguments{QFile::encodeName(guardPath), LockGuard::programOption, QFile::encodeName(programPath)};
    for (const QString &argument : extraArguments)
        arguments << argument.toUtf8();
    // The parent's copy of the guard's end is closed right away; while it stayed open, the guard
    // exiting would never show as end of file in read().
    const bool started = spawnDetached(arguments, pair[1]);
    ::close(pair[1]);
    if (!started) {
        ::close(pair[0]);
        qCWarning(lcGuardLink) << "Cannot start the lock guard" << guardPath;
        return false;
    }
    attach(pair[0]);
    return true;
}

void LockGuardLink::attach(int socket)
{
    socket_ = socket;
    // Non-blocking, so read() can drain the socket until EAGAIN without stalling the event loop.
    fcntl(socket_, F_SETFL, fcntl(socket_, F_GETFL) | O_NONBLOCK);
    notifier_ = new QSocketNotifier(socket_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &LockGuardLink::read);
    // Lines that arrived before the notifier existed.
    QMetaObject::invokeMethod(this, &LockGuardLink::read, Qt::QueuedConnection);
}

void LockGuardLink::disconnectFromGuard()
{
    delete notifier_;
    notifier_ = nullptr;
    if (socket_ >= 0)
        ::close(socket_);
    socket_ = -1;
    inbox_.clear();
}

void LockGuardLink::send(const QByteArray &line)
{
    if (socket_ < 0)
        return;
    const QByteArray text = line + '\n';
    // A guard that went away shows up as end of file on the read side.
    (void)::send(socket_, text.constData(), size_t(text.size()), MSG_NOSIGNAL);
}

void LockGuardLink::keepFailures(qint64 count) { send("failures " + QByteArray::number(count)); }

void LockGuardLink::read()
{
    if (socket_ < 0)
        return;
    char buffer[512];
    bool gone = false;
    // Reads until the socket is empty; end of file (0) or an error other than EAGAIN or EINTR
    // marks the guard gone, though lines already read are still delivered below.
    for (;;) {
        const ssize_t n = ::read(socket_, buffer, sizeof buffer);
        if (n > 0) {
            inbox_.append(buffer, n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            break;
        gone = true;
        break;
    }
    // A handler may drop the link (or this object) while lines are still queued.
    const QPointer<LockGuardLink> alive(this);
    const int socket = socket_;
    qsizetype eol;
    while (alive && socket_ == socket && (eol = inbox_.indexOf('\n')) >= 0) {
        const QByteArray line = inbox_.left(eol);
        inbox_.remove(0, eol + 1);
        if (!line.startsWith("failures ")) {
            emit lineReceived(line);
            continue;
        }
        // "failures 3 1500" gives three fields and emits failuresResumed(3, 1.5); a negative age
        // counts as 0, while a count of 0 or a missing or extra field is logged once instead.
        const QList<QByteArray> fields = line.split(' ');
        bool countOk = false, agoOk = false;
        const qint64 count = fields.value(1).toLongLong(&countOk);
        const qint64 ago = fields.value(2).toLongLong(&agoOk);
        if (fields.size() == 3 && countOk && agoOk && count > 0)
            emit failuresResumed(count, double(std::max<qint64>(ago, 0)) / 1000.0);
        else
            logOnce.warn(QStringLiteral("bad-failures"),
                         QStringLiteral("The lock guard sent an unreadable count of wrong passwords: %1")
                             .arg(QString::fromLatin1(line.left(80))));
    }
    // Only a link still alive on the same socket is torn down, so a handler that already dropped
    // or restarted it gets no extra guardGone.
    if (!gone || !alive || socket_ != socket)
        return;
    disconnectFromGuard();
    emit guardGone();
}
