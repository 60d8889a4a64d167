/*
 * Runs PamPasswordCheck against real child processes: either the built helper under pam_wrapper
 * with pam_matrix, whose service folders and password files are written into a temporary directory
 * for each data row, or small shell scripts that stand in for the helper. initTestCase sets
 * LD_PRELOAD and PAM_WRAPPER once in this process's environment, so helpers started afterwards can
 * inherit them. usePamFolder must be called before each real check to point pam_wrapper at that
 * row's folder. runCheck turns the asynchronous callback into a value, and ManualClock lets the
 * time limit be reached without real waiting.
 */
#include "ManualClock.h"
#include "Platform/Linux/Auth/PamPasswordCheck.h"
#include "TestBuses.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

namespace {
// Asks pkg-config about pam_wrapper, e.g. {"--variable=modules"} or {"--libs"}.
QString pkgConfig(const QString &option)
{
    // If pkg-config is missing or knows no pam_wrapper, the result is empty, and the QFile::exists
    // checks in initTestCase then fail and print that empty path.
    QProcess p;
    p.start(QStringLiteral("pkg-config"), {option, QStringLiteral("pam_wrapper")});
    p.waitForFinished(10000);
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

bool writeFile(const QString &path, const QByteArray &text, bool executable = false)
{
    QFile f(path);
    // A failed open or a short write both count as failure.
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        return false;
    f.close();
    return !executable || f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Runs one check and waits (for the real helper process) until it answers.
std::optional<bool> runCheck(PamPasswordCheck &password, const QString &text, ManualClock *clock = nullptr,
                             double advance = 0)
{
    QObject context;
    std::optional<bool> result;
    // The callback is tied to context, which lives only for this call, so a late answer after
    // runCheck returns is not delivered into a dead local.
    password.check(text, &context, [&](bool ok) { result = ok; });
    if (clock)
        clock->advance(advance);
    // If no answer comes within 20 s, result stays empty, and comparing it with an engaged
    // optional reports the failure.
    waitUntil([&] { return result.has_value(); }, 20000);
    return result;
}

// The path is fixed when the test is built; initTestCase checks that the file exists before any
// check runs.
const QString helper = QStringLiteral(QUILLMOTH_BINARY_DIR "/quillmoth-pam-check");
} // namespace

class PamPasswordCheckTest : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;
    QString user;
    QString matrix;

    // A PAM service folder for pam_wrapper holding `service` (if any), backed by pam_matrix with
    // the test user's password "right horse" allowed for `service`.
    QString serviceFolder(const QString &name, const QString &service)
    {
        // The folder is named after the data row, so rows never share a service file or a password
        // file.
        const QString folder = dir.filePath(name);
        QDir().mkpath(folder);
        const QString passdb = folder + QStringLiteral(".passdb");
        // The line reads "user:right horse:service". It is written even when service is empty,
        // beside the folder rather than inside it, so each row has its own database.
        writeFile(passdb, (user + QStringLiteral(":right horse:") + service + u'\n').toUtf8());
        // With no service file, PAM finds no stack for any service name, which the "no service at
        // all" row expects to be rejected.
        if (!service.isEmpty()) {
            const QString line = QStringLiteral("%1 required %2 passdb=%3\n");
            // For service "login" this writes "auth required <matrix> passdb=<folder>.passdb" and
            // the matching "account" line, so both PAM phases go through pam_matrix.
            writeFile(folder + u'/' + service, (line.arg(QStringLiteral("auth"), matrix, passdb)
                                                + line.arg(QStringLiteral("account"), matrix, passdb))
                                                   .toUtf8());
        }
        return folder;
    }
    void usePamFolder(const QString &folder) { qputenv("PAM_WRAPPER_SERVICE_DIR", folder.toLocal8Bit()); }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QVERIFY(QFile::exists(helper));
        const QString library = pkgConfig(QStringLiteral("--libs"));
        QVERIFY2(QFile::exists(library), qPrintable(library));
        matrix = pkgConfig(QStringLiteral("--variable=modules")) + QStringLiteral("/pam_matrix.so");
        QVERIFY2(QFile::exists(matrix), qPrintable(matrix));
        // The password entries are written for the name of the account that runs the tests.
        user = QString::fromLocal8Bit(getpwuid(getuid())->pw_name);
        // The helper (a child) runs its PAM stack under pam_wrapper; this process does not.
        qputenv("LD_PRELOAD", library.toLocal8Bit());
        // pam_wrapper acts only when PAM_WRAPPER is 1; without it the preloaded library passes
        // calls through to the system's PAM.
        qputenv("PAM_WRAPPER", "1");
    }

    void hasAccount()
    {
        ManualClock clock;
        QVERIFY(PamPasswordCheck(clock, helper).hasAccount());
    }

    void pamAnswers_data()
    {
        QTest::addColumn<QString>("service"); // the service file present in the folder
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("own service, right password") << "quillmoth"
                                                     << "right horse" << true;
        QTest::newRow("own service, wrong password") << "quillmoth"
                                                     << "wrong horse" << false;
        // A leading part of the right password must still be refused, so a match has to cover the
        // whole password.
        QTest::newRow("own service, prefix of the password") << "quillmoth"
                                                             << "right" << false;
        QTest::newRow("falls back to login") << "login"
                                             << "right horse" << true;
        QTest::newRow("no service at all") << ""
                                           << "right horse" << false;
    }
    void pamAnswers()
    {
        QFETCH(QString, service);
        QFETCH(QString, password);
        QFETCH(bool, accepted);
        // For example, the tag "own service, right password" becomes the folder
        // "own-service,-right-password".
        usePamFolder(serviceFolder(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'), service));
        ManualClock clock;
        PamPasswordCheck check(clock, helper);
        QCOMPARE(runCheck(check, password), std::optional<bool>(accepted));
    }

    // Stand-ins for the helper: how it is run, and what counts as an answer.
    void standIns_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<bool>("accepted");
        // Only exit status 42 accepts. Status 0, a signal, or any other status is read as a
        // refusal.
        QTest::newRow("exit 42 accepts") << QByteArray("exit 42") << true;
        QTest::newRow("exit 0 is no answer") << QByteArray("exit 0") << false;
        QTest::newRow("crash") << QByteArray("kill -SEGV $$") << false;
        // The script closes standard input before exiting with 42, so the answer still counts when
        // writing the password cannot complete.
        QTest::newRow("dies before reading") << QByteArray("exec 0<&-; exit 42") << true;
    }
    void standIns()
    {
        QFETCH(QByteArray, script);
        QFETCH(bool, accepted);
        // Each row's script gets its own file, named from the script text's hash.
        const QString path = dir.filePath(QStringLiteral("stand-in-") + QString::number(qHash(script)));
        QVERIFY(writeFile(path, "#!/bin/sh\n" + script + "\n", true));
        ManualClock clock;
        PamPasswordCheck check(clock, path);
        QCOMPARE(runCheck(check, QStringLiteral("right horse")), std::optional<bool>(accepted));
    }

    void passwordOnlyOnStandardInput()
    {
        const QString out = dir.filePath(QStringLiteral("seen"));
        const QString path = dir.filePath(QStringLiteral("recorder"));
        // The recorder saves standard input, the argument count and arguments, and the environment
        // into three files. It then exits with 1, which the check reads as a refusal.
        QVERIFY(writeFile(
            path,
            QStringLiteral("#!/bin/sh\ncat > '%1.stdin'\necho \"$#:$*\" > '%1.args'\nenv > '%1.env'\nexit 1\n")
                .arg(out)
                .toUtf8(),
            true));
        ManualClock clock;
        PamPasswordCheck check(clock, path);
        const QString secret = QStringLiteral("s3cret p\u00e4ss");
        QCOMPARE(runCheck(check, secret), std::optional<bool>(false));
        QFile in(out + QStringLiteral(".stdin")), args(out + QStringLiteral(".args")),
            env(out + QStringLiteral(".env"));
        QVERIFY(in.open(QIODevice::ReadOnly) && args.open(QIODevice::ReadOnly) && env.open(QIODevice::ReadOnly));
        QCOMPARE(in.readAll(), secret.toUtf8()); // exactly the password, no newline
        // "0:" means the helper got no arguments at all, so the password cannot appear on its
        // command line.
        QCOMPARE(args.readAll(), QByteArray("0:\n"));
        QVERIFY(!env.readAll().contains("s3cret"));
    }

    void hangIsKilledAfterTheLimit()
    {
        const QString path = dir.filePath(QStringLiteral("hangs"));
        QVERIFY(writeFile(path, "#!/bin/sh\nexec sleep 600\n", true));
        ManualClock clock;
        PamPasswordCheck check(clock, path);
        QObject context;
        std::optional<bool> result;
        check.check(QStringLiteral("right horse"), &context, [&](bool ok) { result = ok; });
        // Just short of the limit the helper is still waiting, so no answer may arrive.
        clock.advance(PamPasswordCheck::timeLimit - 1);
        QVERIFY(!waitUntil([&] { return result.has_value(); }, 300));
        // Reaching the limit ends the hung helper, and the check answers false.
        clock.advance(1);
        QVERIFY(waitUntil([&] { return result.has_value(); }, 10000));
        QCOMPARE(result, std::optional<bool>(false));
    }

    void missingHelper()
    {
        ManualClock clock;
        PamPasswordCheck check(clock, dir.filePath(QStringLiteral("no-such-helper")));
        // A helper that cannot be started is treated as a refusal.
        QCOMPARE(runCheck(check, QStringLiteral("right horse")), std::optional<bool>(false));
    }
};

QTEST_GUILESS_MAIN(PamPasswordCheckTest)
#include "tst_pampasswordcheck.moc"
