#pragma once

#include "Engine/ProcessWatching.h"

// Processes the test starts and ends by name. `watched` is what the owner asked to watch.
class FakeProcessWatching : public ProcessWatching
{
public:
    void watch(const QStringList &names) override
    {
        watched = names;
        ++watchCalls;
    }
    QStringList running() const override
    {
        QStringList found;
        for (const QString &name : watched)
            if (processes_.contains(name))
                found << name;
        return found;
    }
    QString displayName(const QString &name) const override { return name.section(u'.', 0, 0); }

    void setRunning(const QStringList &names)
    {
        processes_ = names;
        emit changed();
    }

    QStringList watched;
    int watchCalls = 0;

private:
    QStringList processes_;
};
