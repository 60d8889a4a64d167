#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into a signal on the main loop.
//
// holdUntilLoopRuns(), called first thing in main before any thread exists, blocks the three
// signals, so one that arrives during start-up waits instead of killing the program; every
// thread created afterwards inherits the block, so only the main thread ever takes them. A
// SignalWatcher installs a handler that only writes the signal number to a pipe, and once the
// event loop runs it unblocks the signals in the main thread: a signal that waited is then
// delivered at once, and later ones as they come. Everything else happens on the main thread.
class SignalWatcher : public QObject
{
    Q_OBJECT
public:
    static void holdUntilLoopRuns();
    // After the loop has ended: a further termination signal ends the process at once.
    static void restoreDefaults();

    explicit SignalWatcher(QObject *parent = nullptr);
    ~SignalWatcher() override;

signals:
    void terminationRequested(int signalNumber);

private:
    void drain();
    QSocketNotifier *notifier_ = nullptr;
};
