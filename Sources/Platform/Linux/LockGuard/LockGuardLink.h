#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

class QSocketNotifier;

// The program's end of the socket to the lock guard (quillmoth-lock-guard), which supervises the
// program while locked: it starts the guard, reads and writes the protocol's lines, and keeps
// the lock's count of wrong passwords with the guard, which hands it back to a copy it restarts
// (see LockGuardProtocol.h).
class LockGuardLink : public QObject
{
    Q_OBJECT
public:
    // `socket` is the socket of a guard that is already up (the program was restarted by it in
    // resume-locked mode); -1 until start().
    explicit LockGuardLink(int socket = -1, QObject *parent = nullptr);
    // Leaving without "unlock": the guard keeps the lock and starts the program again.
    ~LockGuardLink() override;

    // The guard next to the running executable.
    static QString defaultGuardPath();

    // Starts the guard at `guardPath` for `programPath`, with `extraArguments`, fully detached
    // (it outlives this process). False, logged, when it cannot be started.
    bool start(const QString &guardPath, const QString &programPath, const QStringList &extraArguments = {});
    bool connected() const { return socket_ >= 0; }
    // Closes the socket without a word: the guard takes it as the program dying.
    void disconnectFromGuard();

    void send(const QByteArray &line);
    // Tells the guard the lock's count of wrong passwords (it notes the time of each change).
    void keepFailures(qint64 count);

signals:
    // A line from the guard other than "failures".
    void lineReceived(const QByteArray &line);
    // Restarted while locked: the lock had `count` wrong passwords, the last `secondsAgo` ago.
    void failuresResumed(qint64 count, double secondsAgo);
    // The guard closed its end (it exited or died).
    void guardGone();

private:
    void attach(int socket);
    void read();

    int socket_ = -1;
    QSocketNotifier *notifier_ = nullptr;
    QByteArray inbox_;
};
