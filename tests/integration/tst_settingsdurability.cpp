#include "Engine/IniSettingsStore.h"
#include "Engine/Prefs.h"
#include "TestBuses.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <unistd.h>

// A write is on disk when the call returns: a process killed right after it loses nothing.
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
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--write"), path, QString::number(round)});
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

// As a child: write two values, say so, and wait to be killed.
static int writeAndWait(const char *path, const char *round)
{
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
        return writeAndWait(argv[2], argv[3]);
    QCoreApplication app(argc, argv);
    SettingsDurabilityTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_settingsdurability.moc"
