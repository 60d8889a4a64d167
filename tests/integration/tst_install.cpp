#include "Platform/Linux/InstallPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// `cmake --install` into a prefix chosen at install time, without root: the program, its
// password helper in libexecdir and the PAM service file land under that prefix, and the
// installed program's lookup finds the installed helper. The build tree keeps its own.
class InstallTest : public QObject
{
    Q_OBJECT
private slots:
    void installsUnderAnyPrefixAndFindsItsHelper()
    {
        QTemporaryDir prefix;
        QVERIFY(prefix.isValid());
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral(QUILLMOTH_CMAKE_COMMAND),
                      {QStringLiteral("--install"), QStringLiteral(QUILLMOTH_BINARY_DIR), QStringLiteral("--prefix"),
                       prefix.path()});
        QVERIFY(install.waitForFinished(120000));
        QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0,
                 install.readAll().constData());

        const QString bin = prefix.filePath(QStringLiteral("bin"));
        const QString helper = prefix.filePath(QStringLiteral("libexec/quillmoth-pam-check"));
        QVERIFY(QFileInfo(bin + QStringLiteral("/quillmoth")).isExecutable());
        QVERIFY(QFileInfo(helper).isExecutable());
        QVERIFY(!QFileInfo::exists(bin + QStringLiteral("/quillmoth-pam-check")));
        QVERIFY(QFileInfo(prefix.filePath(QStringLiteral("etc/pam.d/quillmoth"))).isFile());
        QVERIFY(QFileInfo(prefix.filePath(QStringLiteral("libexec/quillmoth-lock-guard"))).isExecutable());
        QVERIFY(QFileInfo(prefix.filePath(QStringLiteral("share/man/man1/quillmoth.1.gz"))).isFile());
        // The session bus starts the program installed under this prefix, not the configured one.
        QFile service(prefix.filePath(QStringLiteral("share/dbus-1/services/com.tarnwick.Quillmoth.service")));
        QVERIFY(service.open(QIODevice::ReadOnly));
        QVERIFY(service.readAll().contains("\nExec=" + bin.toUtf8() + "/quillmoth\n"));

        QCOMPARE(InstallPaths::helper(QStringLiteral("quillmoth-pam-check"), bin), helper);
        QCOMPARE(InstallPaths::helper(QStringLiteral("quillmoth-pam-check"), QStringLiteral(QUILLMOTH_BINARY_DIR)),
                 QStringLiteral(QUILLMOTH_BINARY_DIR "/quillmoth-pam-check"));
    }
};

QTEST_GUILESS_MAIN(InstallTest)
#include "tst_install.moc"
