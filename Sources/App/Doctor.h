#pragma once

#include <QStringList>

// `quillmoth doctor [--json]`: checks what this desktop offers Quillmoth and whether it honours
// it (the session, the idle inhibitors and a test inhibitor read back, the lid, the polkit rule,
// the tray, the lock, the shortcuts, the fingerprint reader), each line with what to do when
// something is missing. Runs on its own, with its own event loop and a total time limit of a
// few seconds; the tray program need not run.
namespace Doctor {

// One finding: a short machine value ("x11", "sni", "installed"), whether it is as Quillmoth
// needs it, the line shown, and what to do (empty when nothing is needed).
struct Check
{
    QString id;
    QString value;
    bool ok = true;
    QString text;
    QString fix;
};

// Runs every check and returns them in report order. Needs a QCoreApplication.
QList<Check> examine();
// The report as plain lines, or as one JSON object keyed by check id.
QString plainReport(const QList<Check> &checks);
QString jsonReport(const QList<Check> &checks);

// The command: prints the report; returns the exit status.
int run(const QStringList &args);

} // namespace Doctor
