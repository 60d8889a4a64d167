// `cmake --install` puts the program, its launcher entry, its icon and its software-centre
// description where desktops look for them, and the desktop's own validators accept them.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The tool's complaints, empty when it succeeded.
QString check(const QString &tool, const QStringList &args, const QString &destdir = {})
{
    QProcess p;
    if (!destdir.isEmpty()) {
        // Everything, /etc included, lands under DESTDIR: the test never touches the machine.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DESTDIR"), destdir);
        p.setProcessEnvironment(env);
    }
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(tool, args);
    if (!p.waitForFinished(60000))
        return tool + QStringLiteral(" did not finish");
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? QString() : QString::fromUtf8(p.readAll());
}
} // namespace

class DesktopFilesTest : public QObject
{
    Q_OBJECT
private slots:
    void installedFilesValidate()
    {
        QTemporaryDir root;
        QCOMPARE(check(QStringLiteral("cmake"),
                       {QStringLiteral("--install"), QStringLiteral(QUILLMOTH_BINARY_DIR), QStringLiteral("--prefix"),
                        QStringLiteral("/usr")},
                       root.path()),
                 QString());
        const QString share = root.filePath(QStringLiteral("usr/share"));
        QVERIFY(QFile::exists(root.filePath(QStringLiteral("usr/bin/quillmoth"))));
        QVERIFY(QFile::exists(share + QStringLiteral("/icons/hicolor/scalable/apps/com.tarnwick.quillmoth.svg")));
        QCOMPARE(check(QStringLiteral("desktop-file-validate"),
                       {share + QStringLiteral("/applications/com.tarnwick.quillmoth.desktop")}),
                 QString());
        QCOMPARE(check(QStringLiteral("appstreamcli"),
                       {QStringLiteral("validate"), QStringLiteral("--no-net"),
                        share + QStringLiteral("/metainfo/com.tarnwick.quillmoth.metainfo.xml")}),
                 QString());
    }
};

QTEST_GUILESS_MAIN(DesktopFilesTest)
#include "tst_desktopfiles.moc"
