/*
 * Routes SIGTERM, SIGINT and SIGHUP through a self-pipe. The handler writes each signal's number
 * as one byte; a socket notifier on the read end wakes the main loop, and drain emits
 * terminationRequested once for each byte.
 */
#include "SignalWatcher.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {
// Shared by the whole process, created by the first watcher and never closed.
int pipeFds[2] = {-1, -1};
constexpr int terminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

void onSignal(int number)
{
    // The handler may interrupt code that is about to read errno, so the value write leaves in
    // errno is put back.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] ssize_t n = ::write(pipeFds[1], &byte, 1);
    errno = saved;
}

sigset_t terminationSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (int number : terminationSignals)
        sigaddset(&set, number);
    return set;
}

void setDisposition(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // SA_RESTART only for our handler: system calls it interrupts resume instead of failing with
    // EINTR.
    action.sa_flags = handler == onSignal ? SA_RESTART : 0;
    for (int number : terminationSignals)
        ::sigaction(number, &action, nullptr);
}
} // namespace

void SignalWatcher::holdUntilLoopRuns()
{
    const sigset_t set = terminationSet();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void SignalWatcher::restoreDefaults()
{
    setDisposition(SIG_DFL);
    const sigset_t set = terminationSet();
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

SignalWatcher::SignalWatcher(QObject *parent) : QObject(parent)
{
    // Non-blocking, so a full pipe drops the byte instead of blocking the handler, and drain's
    // loop ends once the pipe is empty.
    if (pipeFds[0] < 0 && ::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        qFatal("cannot create the signal pipe");
    notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SignalWatcher::drain);
    setDisposition(onSignal);
    // Unblocked in the main thread (this one) once the loop runs; children started from then on
    // begin with nothing blocked.
    QTimer::singleShot(0, this, [] {
        const sigset_t set = terminationSet();
        ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    });
}

// From here on these signals are ignored, until restoreDefaults gives back their default action.
SignalWatcher::~SignalWatcher() { setDisposition(SIG_IGN); }

void SignalWatcher::drain()
{
    unsigned char byte;
    while (::read(pipeFds[0], &byte, 1) == 1)
        emit terminationRequested(byte);
}
