/*
 * Edits the lock-screen note kept in the settings. The field starts with the current note, and
 * every edit is cut back by LockNote::limited. Save stores the text through LockNote::toStore, and
 * Remove Note stores an empty string.
 */
#include "LockNoteDialog.h"

#include "Engine/Prefs.h"
#include "Engine/SettingsStore.h"
#include "Lock/LockNote.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

LockNoteDialog::LockNoteDialog(SettingsStore &settings, QWidget *parent) : QDialog(parent), settings_(settings)
{
    setWindowTitle(tr("Lock Screen Note"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto *title = new QLabel(tr("Lock Screen Note"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto *info = new QLabel(tr("Shown on the lock screen, under the clock."), this);
    info->setWordWrap(true);

    // Read once, when the dialog opens. Remove Note depends on a note existing at that moment, not
    // on the field being emptied later.
    const QString current = Prefs(settings_).lockNote();
    field_ = new QLineEdit(current, this);
    field_->setPlaceholderText(tr("Back in 10"));
    field_->setAccessibleName(tr("Lock screen note"));
    field_->setMinimumWidth(260);
    connect(field_, &QLineEdit::textChanged, this, &LockNoteDialog::limitText);

    auto *buttons = new QDialogButtonBox(this);
    save_ = buttons->addButton(tr("Save"), QDialogButtonBox::AcceptRole);
    cancel_ = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    // Otherwise remove_ stays null, which both the connect below and removeButton() rely on.
    if (!current.isEmpty())
        remove_ = buttons->addButton(tr("Remove Note"), QDialogButtonBox::DestructiveRole);
    save_->setDefault(true);

    connect(save_, &QPushButton::clicked, this, [this] {
        settings_.setString(Prefs::lockScreenNote, LockNote::toStore(field_->text()));
        accept();
    });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    if (remove_) {
        connect(remove_, &QPushButton::clicked, this, [this] {
            settings_.setString(Prefs::lockScreenNote, QString());
            accept();
        });
    }

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(info);
    layout->addWidget(field_);
    layout->addWidget(buttons);
    field_->setFocus();
}

void LockNoteDialog::limitText()
{
    const QString text = field_->text();
    const QString kept = LockNote::limited(text);
    // Lengths are compared, so setText runs only when limited changed the length; the textChanged
    // that setText emits then finds nothing to cut, which ends the loop.
    if (kept.size() != text.size())
        field_->setText(kept);
}
