/*
 * Asks the shortcut-access question without blocking, and hands the chosen button and the checkbox
 * state to `answer` once the box closes; the box deletes itself afterwards.
 */
#include "ShortcutAccessDialog.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

void askShortcutAccess(std::function<void(ShortcutAccess::Choice, bool dontAskAgain)> answer)
{
    auto *box = new QMessageBox();
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Question);
    box->setWindowTitle(QStringLiteral("Quillmoth"));
    box->setText(QStringLiteral("Block Spotlight While Locked?"));
    box->setInformativeText(QStringLiteral(
        "With Accessibility access, Quillmoth can stop Spotlight, Mission Control and other apps' shortcuts from "
        "opening behind the lock screen. Turn on Quillmoth in Privacy & Security > Accessibility, then lock again."));
    QPushButton *allow = box->addButton(QStringLiteral("Allow Access…"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Lock Without It"), QMessageBox::RejectRole);
    box->setDefaultButton(allow);
    box->setCheckBox(new QCheckBox(QStringLiteral("Don't ask again"), box));
    // Any way of closing other than "Allow Access…", such as Escape or the window's close button,
    // maps to lockWithoutIt; an empty `answer` is not called.
    QObject::connect(box, &QMessageBox::finished, box, [box, allow, answer = std::move(answer)] {
        const auto choice =
            box->clickedButton() == allow ? ShortcutAccess::Choice::allowAccess : ShortcutAccess::Choice::lockWithoutIt;
        if (answer)
            answer(choice, box->checkBox()->isChecked());
    });
    box->open();
    // The box has no parent, so raise and activateWindow bring it to the front.
    box->raise();
    box->activateWindow();
}
