#pragma once

#include "Lock/PasswordChecking.h"

#include <QObject>

#include <map>
#include <memory>

class Clock;
class ClockTimer;
class QProcess;

// The password of the account running the program, checked by the quillmoth-pam-check helper.
// The helper runs as a child process (PAM modules may block or misbehave; the main thread and
// its memory stay out of it). The password reaches it over a socket on its standard input,
// never on its command line or in its environment, and our copy is zeroed once sent.
class PamPasswordCheck : public QObject, public PasswordChecking
{
    Q_OBJECT
public:
    // A helper that has not answered after this many seconds is killed; the check fails.
    static constexpr double timeLimit = 30;

    explicit PamPasswordCheck(Clock &clock, QString helperPath = defaultHelperPath(), QObject *parent = nullptr);
    ~PamPasswordCheck() override;

    // The installed helper in libexecdir, else the one next to the running executable.
    static QString defaultHelperPath();

    bool hasAccount() const override;
    void check(const QString &password, QObject *context, std::function<void(bool)> done) override;

private:
    void finish(QProcess *process, bool accepted);

    struct Run
    {
        std::unique_ptr<ClockTimer> limit;
        std::function<void(bool)> done;
    };

    Clock &clock_;
    QString helperPath_;
    std::map<QProcess *, Run> running_;
};
