/*
 * Builds the about box and, on request, a report window that does not block: the about box's extra
 * button starts a second run of this same executable with the "doctor" argument and shows that
 * run's output when it ends. Both message windows are built without a parent; the report window
 * deletes itself on close and owns the child process.
 */
#include "AboutBox.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QIcon>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The report of `quillmoth doctor`, run as a program of its own so that its checks (which take
// a test inhibitor and wait for several services) stay out of this process's event loop.
void showDesktopReport()
{
    auto *dialog = new QDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QCoreApplication::translate("AboutBox", "Check This Desktop"));
    auto *text = new QPlainTextEdit(dialog);
    text->setReadOnly(true);
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text->setPlainText(QCoreApplication::translate("AboutBox", "Checking…"));
    text->setMinimumSize(640, 360);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(text);
    layout->addWidget(buttons);

    // Parenting the process to the dialog ties it to the window: closing the window early destroys
    // the process object, which stops a check still running.
    auto *doctor = new QProcess(dialog);
    QObject::connect(doctor, &QProcess::finished, text, [doctor, text](int status) {
        const QString report = QString::fromUtf8(doctor->readAllStandardOutput()).trimmed();
        // A nonzero exit code and an empty output both show the same failure text, so a failed run
        // never shows a partial report.
        text->setPlainText(status == 0 && !report.isEmpty()
                               ? report
                               : QCoreApplication::translate("AboutBox", "The check could not run."));
    });
    // Only FailedToStart is handled here because in that case finished never arrives, and the text
    // would otherwise stay at "Checking…".
    QObject::connect(doctor, &QProcess::errorOccurred, text, [text](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            text->setPlainText(QCoreApplication::translate("AboutBox", "The check could not run."));
    });
    doctor->start(QCoreApplication::applicationFilePath(), {QStringLiteral("doctor")});
    dialog->open();
}
} // namespace

QDialog *createAboutBox()
{
    // Unlike the report window, the box does not delete itself on close; the caller that receives
    // it owns it.
    auto *box = new QMessageBox;
    box->setWindowTitle(QCoreApplication::translate("AboutBox", "About Quillmoth"));
    box->setIconPixmap(QIcon::fromTheme(QStringLiteral("com.tarnwick.quillmoth")).pixmap(64));
    box->setText(QStringLiteral("<b>Quillmoth</b><br>")
                 + QCoreApplication::translate("AboutBox", "Version %1").arg(QCoreApplication::applicationVersion()));
    box->setInformativeText(QCoreApplication::translate("AboutBox", "Keeps the computer awake from the system tray."));
    box->setStandardButtons(QMessageBox::Ok);
    QPushButton *check =
        box->addButton(QCoreApplication::translate("AboutBox", "Check This Desktop…"), QMessageBox::ActionRole);
    // Each click opens a fresh report window with its own process, even if an earlier one is still
    // open.
    QObject::connect(check, &QPushButton::clicked, box, [] { showDesktopReport(); });
    return box;
}
