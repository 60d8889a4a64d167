#include "Engine/Prefs.h"
#include "Platform/Linux/IniSettingsStore.h"
#include "TestBuses.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <unistd.h>

// A write is complete when the call returns: nothing is left for a later turn of the event loop
// or a buffer, so a process killed with SIGKILL right after the call loses nothing. (That the
// data also reaches the disk before a power loss rests on the fsync calls; no test here can
// cut the power.)
class SettingsDurabilityTest : public QObject
{
    Q_OBJECT
private slots:
    void survivesSigkillRightAfterTheWrite()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("com.tarnwick.quillmoth.conf"));
        for (int round = 0; round < 5; ++round) {
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--write"), path, QString::number(round)});
            QVERIFY(child.waitForStarted());
            QVERIFY(waitUntil([&] { return child.canReadLine() || child.state() != QProcess::Running; }));
            QCOMPARE(child.readLine().trimmed(), QByteArray("written"));
            ::kill(pid_t(child.processId()), SIGKILL);
            QVERIFY(child.waitForFinished());

            IniSettingsStore store(path);
            QCOMPARE(store.boolForKey(Prefs::lidSleepDisabledByApp), true);
            QCOMPARE(store.integerForKey(Prefs::lockWhenIdleMinutes), round);
        }
    }
};

// As a child: write two values, say so, and wait to be killed without ever returning to the
// event loop.
static int writeAndWait(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const char *path = argv[2];
    const char *round = argv[3];
    IniSettingsStore store(QString::fromLocal8Bit(path));
    store.setBool(Prefs::lidSleepDisabledByApp, true);
    store.setInteger(Prefs::lockWhenIdleMinutes, QByteArray(round).toInt());
    std::fputs("written\n", stdout);
    std::fflush(stdout);
    for (;;)
        ::pause();
}

int main(int argc, char **argv)
{
    if (argc == 4 && qstrcmp(argv[1], "--write") == 0)
        return writeAndWait(argc, argv);
    QCoreApplication app(argc, argv);
    SettingsDurabilityTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_settingsdurability.moc"
