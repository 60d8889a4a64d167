/*
 * Keeps at most one dialog of each kind open, tracking each one in a QPointer member that Qt nulls
 * once the dialog deletes itself on close. Every show method hands `showOnce` a factory, which
 * runs only when no dialog of that kind exists, so arguments such as the list of installed
 * applications are worked out only then. Later calls just raise and activate the window that is
 * already there. The lock alert differs: its explanation is rewritten from the refusal on every
 * call, even when the alert was already up.
 */
#include "TrayDialogs.h"

#include "AboutBox.h"
#include "LockNoteDialog.h"

#include <QMessageBox>

namespace {
// Opens the dialog `make` creates unless one is open already, and brings it to the front.
template <typename Dialog, typename Make>
void showOnce(QPointer<Dialog> &open, Make make)
{
    // A closed dialog has deleted itself (WA_DeleteOnClose), so the pointer is null again and a
    // new dialog is made.
    if (!open) {
        open = make();
        open->setAttribute(Qt::WA_DeleteOnClose);
        // open() returns at once instead of running a nested event loop as exec() would.
        open->open();
    }
    open->raise();
    open->activateWindow();
}
} // namespace

TrayDialogs::TrayDialogs(SettingsStore &settings, QObject *parent) : QObject(parent), settings_(settings) {}

TrayDialogs::~TrayDialogs()
{
    // The dialogs are windows of their own (no parent widget): close what is still open.
    delete about_.data();
    // Kinds that are not open give a null pointer here, and deleting null does nothing.
    delete noteEditor_.data();
    delete appPicker_.data();
    delete lockAlert_.data();
}

QDialog *TrayDialogs::about() const { return about_; }
LockNoteDialog *TrayDialogs::noteEditor() const { return noteEditor_; }
AddApplicationDialog *TrayDialogs::appPicker() const { return appPicker_; }
QMessageBox *TrayDialogs::lockAlert() const { return lockAlert_; }

void TrayDialogs::showAbout()
{
    showOnce(about_, [] { return createAboutBox(); });
}

void TrayDialogs::editNote()
{
    showOnce(noteEditor_, [this] { return new LockNoteDialog(settings_); });
}

void TrayDialogs::addApplications(const std::function<QList<AddApplicationDialog::Choice>()> &installed)
{
    // `installed` is called only inside the factory, so the list is built only when a new picker
    // is made.
    showOnce(appPicker_, [&] { return new AddApplicationDialog(settings_, installed()); });
}

void TrayDialogs::showLockRefused(ScreenLock::Refusal reason, const QString &unavailableReason)
{
    showOnce(lockAlert_, [] {
        return new QMessageBox(QMessageBox::Warning, tr("Can't Lock the Screen"), tr("Can't Lock the Screen"),
                               QMessageBox::Ok);
    });
    switch (reason) {
    case ScreenLock::Refusal::noAccount:
        lockAlert_->setInformativeText(tr("Quillmoth couldn't find your user account to check a password against, so "
                                          "it left the screen unlocked."));
        break;
    case ScreenLock::Refusal::cannotCover:
        lockAlert_->setInformativeText(
            tr("Quillmoth couldn't cover the screen or take the keyboard and pointer "
               "(another application may be holding them), so it left the screen unlocked."));
        break;
    case ScreenLock::Refusal::desktopDidNotLock:
        lockAlert_->setInformativeText(
            tr("The desktop's lock screen did not come up, so the screen is still unlocked."));
        break;
    case ScreenLock::Refusal::unavailable:
        // Only this case uses `unavailableReason`; the other refusals ignore it and show fixed
        // text.
        lockAlert_->setInformativeText(unavailableReason);
        break;
    }
}
