#pragma once

#include "RealProgram.h"
#include "TestBuses.h"

#include <QFile>

// Private buses with a mocked logind for runs of the real program (RealProgram).
struct BenchApp
{
    TestBuses buses;
    std::unique_ptr<DBusMock> logind;

    bool setUp()
    {
        if (!buses.start())
            return false;
        logind = buses.startLogind();
        return logind != nullptr;
    }

    // Private memory (clean and dirty) of the process, in KiB.
    static qint64 privateKiB(qint64 pid)
    {
        return statusField(pid, "Private_Clean", QStringLiteral("smaps_rollup"))
               + statusField(pid, "Private_Dirty", QStringLiteral("smaps_rollup"));
    }

    // CPU time (user and system) the process has used, in clock ticks (sysconf(_SC_CLK_TCK)).
    static qint64 cpuTicks(qint64 pid)
    {
        QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray stat = f.readAll();
        // Fields after the command name: utime is the 12th, stime the 13th.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        return fields.value(11).toLongLong() + fields.value(12).toLongLong();
    }

    static qint64 statusField(qint64 pid, const QByteArray &field, const QString &file = QStringLiteral("status"))
    {
        QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(file));
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : f.readAll().split('\n'))
            if (line.startsWith(field + ':'))
                return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
        return -1;
    }
};
