#pragma once

#include "Engine/ProcessWatching.h"

#include <QHash>

#include <memory>

class Clock;
class ClockTimer;

// Finds the watched applications among the running processes by reading /proc: every process's
// `comm` (the kernel's 15-character name), and for a longer name its executable's file name.
// It scans at once when the list changes and then every 5 seconds, only while a name is
// watched. A ".desktop" id is resolved to the executable its Exec line runs.
class ProcProcessWatcher : public ProcessWatching
{
    Q_OBJECT
public:
    explicit ProcProcessWatcher(Clock &clock, QString procRoot = QStringLiteral("/proc"), QObject *parent = nullptr);
    ~ProcProcessWatcher() override;

    void watch(const QStringList &names) override;
    QStringList running() const override { return running_; }
    QString displayName(const QString &name) const override;

    // One pass over the processes (the benchmark times it).
    void scan();

private:
    Clock &clock_;
    QString procRoot_;
    QStringList names_;
    QHash<QString, QString> executables_; // watched name -> executable file name
    QHash<QString, QString> displayNames_;
    QStringList running_;
    std::unique_ptr<ClockTimer> timer_;
};
