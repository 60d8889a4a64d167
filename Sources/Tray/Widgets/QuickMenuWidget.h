#pragma once

#include "Tray/QuickMenu.h"

#include <QMenu>

#include <functional>

// Fills a QMenu from the quick menu's description. Called whenever what the menu shows changes
// and each time it opens, so the titles and check marks are those of that moment (on the D-Bus
// tray the host reads the exported layout at any time).
namespace QuickMenuWidget {
void fill(QMenu *menu, const QList<QuickMenu::Item> &items,
          const std::function<void(const QuickMenu::Item &)> &triggered);
// A menu that writes its shortcut hints with QuickMenu::shortcutText().
// fill() creates its submenus of this type too.
class Menu : public QMenu
{
public:
    using QMenu::QMenu;

protected:
    void initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const override;
};
} // namespace QuickMenuWidget
