/*
 * Offers applications not yet in the auto-awake list, plus a typed program name, and writes the
 * chosen ones to the settings as rules. The list is filled once in the constructor from the stored
 * rule string. filter hides rows, updateButtons keeps "Add" in step with the selection and the
 * typed name, and addChosen writes every selected row and the name before accepting.
 */
#include "AddApplicationDialog.h"

#include "Engine/AutoAwake.h"
#include "Engine/Prefs.h"
#include "Engine/SettingsStore.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Each row keeps its rule id under this role; both the search and the add step read it back from
// there.
constexpr int idRole = Qt::UserRole;
} // namespace

AddApplicationDialog::AddApplicationDialog(SettingsStore &settings, const QList<Choice> &choices, QWidget *parent)
    : QDialog(parent), settings_(settings)
{
    setWindowTitle(tr("Add Application"));
    // The dialog deletes itself once closed, so a caller must not use its pointer after that.
    setAttribute(Qt::WA_DeleteOnClose);

    auto *title = new QLabel(tr("Keep Awake While an Application Runs"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto *info = new QLabel(tr("Quillmoth keeps the computer awake while one of the chosen applications runs."), this);
    info->setWordWrap(true);

    search_ = new QLineEdit(this);
    search_->setPlaceholderText(tr("Search"));
    search_->setAccessibleName(tr("Search applications"));
    search_->setClearButtonEnabled(true);

    list_ = new QListWidget(this);
    list_->setAccessibleName(tr("Applications"));
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setIconSize(QSize(24, 24));
    list_->setMinimumSize(320, 280);
    // A missing setting counts as an empty string. The parsed list only serves to leave out ids
    // already chosen, matched exactly, case included.
    const QStringList chosen = AutoAwake::parseApps(settings_.stringForKey(Prefs::autoAwakeApps).value_or(QString()));
    for (const Choice &choice : choices) {
        if (chosen.contains(choice.id))
            continue;
        auto *item = new QListWidgetItem(choice.icon, choice.name, list_);
        item->setData(idRole, choice.id);
        item->setToolTip(choice.id);
    }

    auto *programLabel = new QLabel(tr("Or a program's name:"), this);
    program_ = new QLineEdit(this);
    program_->setPlaceholderText(tr("blender"));
    program_->setAccessibleName(tr("Program name"));
    programLabel->setBuddy(program_);
    programHint_ = new QLabel(tr("A program's file name, without a folder or spaces."), this);
    programHint_->setWordWrap(true);
    programHint_->setForegroundRole(QPalette::PlaceholderText);
    // Starts hidden; updateButtons shows it only while the field holds a name that is not valid.
    programHint_->hide();

    auto *buttons = new QDialogButtonBox(this);
    add_ = buttons->addButton(tr("Add"), QDialogButtonBox::AcceptRole);
    cancel_ = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    add_->setDefault(true);

    connect(search_, &QLineEdit::textChanged, this, &AddApplicationDialog::filter);
    connect(list_, &QListWidget::itemSelectionChanged, this, &AddApplicationDialog::updateButtons);
    connect(program_, &QLineEdit::textChanged, this, &AddApplicationDialog::updateButtons);
    // Activating a row adds it together with any other selected rows and the typed name, through
    // the same path as "Add", and only if "Add" is enabled.
    connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        item->setSelected(true);
        addChosen();
    });
    connect(add_, &QPushButton::clicked, this, &AddApplicationDialog::addChosen);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(info);
    layout->addWidget(search_);
    layout->addWidget(list_, 1);
    layout->addWidget(programLabel);
    layout->addWidget(program_);
    layout->addWidget(programHint_);
    layout->addWidget(buttons);
    search_->setFocus();
    // Sets the first state of "Add": disabled, since nothing is selected and the name field is
    // empty.
    updateButtons();
}

void AddApplicationDialog::filter()
{
    // An empty search matches every row, because every string contains the empty string.
    const QString text = search_->text().trimmed();
    for (int row = 0; row < list_->count(); ++row) {
        QListWidgetItem *item = list_->item(row);
        // Matches on the shown name or on the id, ignoring case, so a search can find a row by a
        // part of its id that its name lacks.
        const bool match = item->text().contains(text, Qt::CaseInsensitive)
                           || item->data(idRole).toString().contains(text, Qt::CaseInsensitive);
        item->setHidden(!match);
        // A hidden row is not added by a selection made before the search.
        if (!match)
            item->setSelected(false);
    }
}

void AddApplicationDialog::updateButtons()
{
    const QString program = program_->text().trimmed();
    const bool programValid = AutoAwake::isValidName(program);
    // When a name is typed, it alone decides whether "Add" is enabled, even if rows are selected;
    // only with an empty field does the selection count.
    programHint_->setVisible(!program.isEmpty() && !programValid);
    // A typed name that cannot be a program blocks "Add" until it is fixed or cleared.
    add_->setEnabled(program.isEmpty() ? !list_->selectedItems().isEmpty() : programValid);
}

void AddApplicationDialog::addChosen()
{
    // Guards the activation path, which skips the button: a row activated while the typed name is
    // invalid adds nothing.
    if (!add_->isEnabled())
        return;
    // filter has already deselected hidden rows, so only rows visible under the current search are
    // added.
    for (int row = 0; row < list_->count(); ++row) {
        const QListWidgetItem *item = list_->item(row);
        if (item->isSelected())
            AutoAwake::addApp(settings_, item->data(idRole).toString());
    }
    if (const QString program = program_->text().trimmed(); !program.isEmpty())
        AutoAwake::addApp(settings_, program);
    // accept closes the dialog, which then deletes itself because of WA_DeleteOnClose.
    accept();
}
