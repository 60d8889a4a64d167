#pragma once

#include <QDialog>
#include <QIcon>
#include <QList>
#include <QString>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class SettingsStore;

// Chooses applications to keep the computer awake while they run: one or several installed
// applications (by name and icon, with a search field), or a program's executable name typed
// in. "Add" stores them as application rules. Applications already chosen are not offered.
// Opened with open(), so the rest of the program keeps running while it is shown.
class AddApplicationDialog : public QDialog
{
    Q_OBJECT
public:
    struct Choice
    {
        QString id; // what the rule stores: a ".desktop" id
        QString name;
        QIcon icon;
    };

    AddApplicationDialog(SettingsStore &settings, const QList<Choice> &choices, QWidget *parent = nullptr);

    QLineEdit *searchField() const { return search_; }
    QListWidget *list() const { return list_; }
    QLineEdit *programField() const { return program_; }
    QPushButton *addButton() const { return add_; }
    QPushButton *cancelButton() const { return cancel_; }

private:
    void filter();
    void updateButtons();
    void addChosen();

    SettingsStore &settings_;
    QLineEdit *search_ = nullptr;
    QListWidget *list_ = nullptr;
    QLineEdit *program_ = nullptr;
    QLabel *programHint_ = nullptr;
    QPushButton *add_ = nullptr;
    QPushButton *cancel_ = nullptr;
};
