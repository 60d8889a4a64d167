#pragma once

#include "AddApplicationDialog.h"
#include "Lock/ScreenLock.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class LockNoteDialog;
class QDialog;
class QMessageBox;
class SettingsStore;

// The windows the tray opens beside its panel: the about box, the lock-screen note editor, the
// picker of applications to keep awake for, and the alert that the screen could not be locked.
// Each opens with open(), so the program keeps running behind it, and at most one of each kind
// is open: asking for one that is open brings it to the front instead. Each closes itself (and
// is deleted then); those still open go with this object.
class TrayDialogs : public QObject
{
    Q_OBJECT
public:
    explicit TrayDialogs(SettingsStore &settings, QObject *parent = nullptr);
    ~TrayDialogs() override;
    TrayDialogs(const TrayDialogs &) = delete;
    TrayDialogs &operator=(const TrayDialogs &) = delete;

    void showAbout();
    void editNote();
    // `installed` lists the applications to offer; asked only when no picker is open yet.
    void addApplications(const std::function<QList<AddApplicationDialog::Choice>()> &installed);
    // The alert for a lock that was refused, with its cause (`unavailableReason` says why for
    // Refusal::unavailable). A second refusal while the alert is up replaces its explanation.
    void showLockRefused(ScreenLock::Refusal reason, const QString &unavailableReason);

    // The open dialog of each kind (null when none is).
    QDialog *about() const;
    LockNoteDialog *noteEditor() const;
    AddApplicationDialog *appPicker() const;
    QMessageBox *lockAlert() const;

private:
    SettingsStore &settings_;
    QPointer<QDialog> about_;
    QPointer<LockNoteDialog> noteEditor_;
    QPointer<AddApplicationDialog> appPicker_;
    QPointer<QMessageBox> lockAlert_;
};
