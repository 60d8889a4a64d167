#pragma once

#include "TestBuses.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

// Starts the real program on private buses (with a mocked logind) in a scratch home.
struct BenchApp
{
    TestBuses buses;
    std::unique_ptr<DBusMock> logind;
    QTemporaryDir home;

    bool setUp()
    {
        if (!buses.start())
            return false;
        logind = buses.startTemplate(QStringLiteral("logind"), true, QStringLiteral("org.freedesktop.login1"),
                                     QStringLiteral("/org/freedesktop/login1"));
        return logind != nullptr;
    }

    // Starts the program and returns the milliseconds until it said "ready" (-1 on failure).
    qint64 launch(QProcess &app)
    {
        QProcessEnvironment env = buses.environment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        QDir().mkpath(home.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
        if (!env.contains(QStringLiteral("DISPLAY")))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("com.tarnwick.quillmoth.app.debug=true"));
        app.setProcessEnvironment(env);
        QElapsedTimer timer;
        timer.start();
        app.start(QStringLiteral(QUILLMOTH_BINARY_DIR "/quillmoth"), {});
        QByteArray seen;
        const bool ok = waitUntil([&] {
            seen += app.readAllStandardError();
            return seen.contains("ready") || app.state() == QProcess::NotRunning;
        }, 30000);
        return ok && seen.contains("ready") ? timer.elapsed() : -1;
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
