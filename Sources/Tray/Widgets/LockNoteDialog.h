#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class SettingsStore;

// The lock-screen note editor: one line of at most 60 characters, stored on "Save", cleared on
// "Remove Note" (offered only while a note exists). Opened with open(), so the rest of the
// program keeps running while it is shown.
class LockNoteDialog : public QDialog
{
    Q_OBJECT
public:
    explicit LockNoteDialog(SettingsStore &settings, QWidget *parent = nullptr);

    QLineEdit *field() const { return field_; }
    QPushButton *saveButton() const { return save_; }
    QPushButton *cancelButton() const { return cancel_; }
    // Absent when there is no note to remove.
    QPushButton *removeButton() const { return remove_; }

private:
    void limitText();

    SettingsStore &settings_;
    QLineEdit *field_ = nullptr;
    QPushButton *save_ = nullptr;
    QPushButton *cancel_ = nullptr;
    QPushButton *remove_ = nullptr;
};
