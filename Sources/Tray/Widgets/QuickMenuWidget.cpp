#include "QuickMenuWidget.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QStyleOptionMenuItem>

namespace QuickMenuWidget {

void fill(QMenu *menu, const QList<QuickMenu::Item> &items,
          const std::function<void(const QuickMenu::Item &)> &triggered)
{
    using Kind = QuickMenu::Item::Kind;
    for (const QuickMenu::Item &item : items) {
        switch (item.kind) {
        case Kind::separator:
            menu->addSeparator();
            break;
        case Kind::label:
            // Labels show other programs' words too: an "&" is a letter, not a mnemonic.
            menu->addAction(QString(item.title).replace(u'&', QStringLiteral("&&")))->setEnabled(false);
            break;
        case Kind::submenu: {
            auto *sub = new Menu(item.title, menu);
            menu->addMenu(sub);
            fill(sub, item.submenu, triggered);
            break;
        }
        case Kind::action: {
            QAction *action = menu->addAction(item.title);
            if (QuickMenu::isCheckable(item.action)) {
                action->setCheckable(true);
                action->setChecked(item.check == QuickMenu::Check::on);
            }
            if (item.shortcut != QuickMenu::Shortcut::none) {
                // Shown as a hint only: the global shortcuts are the system's, and the menu's
                // own copy acts only while the menu has the keyboard.
                action->setShortcut(QuickMenu::keySequence(item.shortcut));
                action->setShortcutContext(Qt::WidgetShortcut);
            }
            QObject::connect(action, &QAction::triggered, menu, [triggered, item, action] {
                // The mark shows the setting, not the click: the menu is filled again when the
                // setting really changes, and a refused change leaves the mark as it was.
                if (action->isCheckable())
                    action->setChecked(item.check == QuickMenu::Check::on);
                triggered(item);
            });
            break;
        }
        }
    }
}

void Menu::initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const
{
    QMenu::initStyleOption(option, action);
    const qsizetype tab = option->text.indexOf(u'\t');
    if (tab >= 0 && !action->shortcut().isEmpty())
        option->text = option->text.left(tab + 1) + QuickMenu::shortcutText(action->shortcut());
}

} // namespace QuickMenuWidget
