/*
 * Tests the XdgAutostart login-item backend against a temporary config folder. Registering writes
 * a desktop entry under autostart/ that desktop-file-validate accepts, and unregistering deletes
 * it. status() reads the file back and treats a Hidden key in the main group, or a GNOME autostart
 * flag set to false, as not registered. Each test makes its own QTemporaryDir, so entries never
 * carry over between cases. The tests also check Exec quoting, that a write failure shows up
 * through LoginItem's lastError, and that the default folder follows XDG_CONFIG_HOME.
 */
#include "Platform/Linux/Desktop/XdgAutostart.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {
// desktop-file-validate's verdict on `path`: empty when valid, else its complaints.
QString validate(const QString &path)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral("desktop-file-validate"), {path});
    // Waits up to ten seconds; a tool that hangs or fails to start comes back as a complaint
    // rather than blocking the test.
    if (!tool.waitForFinished(10000))
        return QStringLiteral("desktop-file-validate did not run");
    const QString out = QString::fromUtf8(tool.readAll()).trimmed();
    // The channels are merged, so warnings and errors arrive as one text; a zero exit code still
    // counts as invalid when that text mentions "error".
    return tool.exitCode() == 0 && !out.contains(QStringLiteral("error")) ? QString() : out;
}

void write(const QString &path, const QByteArray &text)
{
    QFile file(path);
    // QVERIFY in a void helper returns only from the helper, so the calling test goes on after a
    // failed open, with the failure already recorded.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}
} // namespace

class XdgAutostartTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A failure in initTestCase stops every test in the class, so a missing validator is
        // reported once instead of in each case.
        if (QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty())
            QFAIL("desktop-file-validate is missing (package desktop-file-utils)");
    }

    void enableWritesAValidEntryAndDisableRemovesIt_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("plain path") << QStringLiteral("/usr/bin/quillmoth");
        // This row puts a space, a double quote, a dollar sign and a percent sign in the path, all
        // of which the Exec line has to escape.
        QTest::newRow("space and quote") << QStringLiteral("/opt/My Apps/quill\"moth$%");
    }
    void enableWritesAValidEntryAndDisableRemovesIt()
    {
        QFETCH(QString, program);
        QTemporaryDir config;
        XdgAutostart autostart(program, config.path());
        QCOMPARE(autostart.entryPath(), config.filePath(QStringLiteral("autostart/com.tarnwick.quillmoth.desktop")));
        QCOMPARE(autostart.status(), LoginItemService::Status::notRegistered);

        QString error;
        QVERIFY(autostart.registerApp(&error));
        QCOMPARE(autostart.status(), LoginItemService::Status::enabled);
        // Comparing against an empty QString puts the validator's complaints into the failure
        // message.
        QCOMPARE(validate(autostart.entryPath()), QString());

        QVERIFY(autostart.unregisterApp(&error));
        QVERIFY(!QFile::exists(autostart.entryPath()));
        QCOMPARE(autostart.status(), LoginItemService::Status::notRegistered);
        // Disabling what is already off succeeds.
        QVERIFY(autostart.unregisterApp(&error));
    }

    void execQuotesReservedCharacters()
    {
        const QByteArray text = XdgAutostart::entryText(QStringLiteral("/opt/My Apps/quill\"moth$%"));
        // The expected line wraps the path in double quotes, puts two backslashes before the quote
        // and before the dollar sign, and doubles the percent sign to %%.
        QVERIFY2(text.contains("Exec=\"/opt/My Apps/quill\\\\\"moth\\\\$%%\"\n"), text.constData());
    }

    void hiddenEntryReadsAsOff()
    {
        QTemporaryDir config;
        XdgAutostart autostart(QStringLiteral("/usr/bin/quillmoth"), config.path());
        QString error;
        QVERIFY(autostart.registerApp(&error));
        // Spaces around the equals sign must still be read as Hidden being set in the Desktop
        // Entry group.
        write(autostart.entryPath(), XdgAutostart::entryText(QStringLiteral("/usr/bin/quillmoth")) + "Hidden = true\n");
        QCOMPARE(autostart.status(), LoginItemService::Status::notRegistered);
        // Hidden in another group does not count.
        write(autostart.entryPath(),
              XdgAutostart::entryText(QStringLiteral("/usr/bin/quillmoth")) + "[Desktop Action x]\nHidden=true\n");
        QCOMPARE(autostart.status(), LoginItemService::Status::enabled);
        // Switched off in GNOME's settings.
        write(autostart.entryPath(), XdgAutostart::entryText(QStringLiteral("/usr/bin/quillmoth"))
                                         .replace("X-GNOME-Autostart-enabled=true", "X-GNOME-Autostart-enabled=false"));
        QCOMPARE(autostart.status(), LoginItemService::Status::notRegistered);
        // Enabling again replaces the hidden entry.
        write(autostart.entryPath(), "[Desktop Entry]\nHidden=true\n");
        QVERIFY(autostart.registerApp(&error));
        QCOMPARE(autostart.status(), LoginItemService::Status::enabled);
    }

    void writeFailureIsReported()
    {
        QTemporaryDir config;
        // A file where the autostart folder should be: no folder can be made (even as root).
        write(config.filePath(QStringLiteral("autostart")), "not a folder");
        XdgAutostart autostart(QStringLiteral("/usr/bin/quillmoth"), config.path());
        // The failed write is visible only because isEnabled stays false and lastError names the
        // autostart path.
        LoginItem item(autostart);
        item.setEnabled(true);
        QVERIFY(!item.isEnabled());
        QVERIFY(item.lastError().contains(QStringLiteral("autostart")));
    }

    void followsXdgConfigHome()
    {
        QTemporaryDir config;
        // qputenv changes the process environment for the rest of the run; the constructor without
        // a folder argument picks up this value.
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        XdgAutostart autostart(QStringLiteral("/usr/bin/quillmoth"));
        QCOMPARE(autostart.entryPath(), config.filePath(QStringLiteral("autostart/com.tarnwick.quillmoth.desktop")));
    }
};

QTEST_GUILESS_MAIN(XdgAutostartTest)
#include "tst_xdgautostart.moc"
