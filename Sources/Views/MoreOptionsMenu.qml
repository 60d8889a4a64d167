import QtQuick
import QtQuick.Controls.Basic
import Quillmoth

// A menu drawn from a menu description of the program (a list of maps with "kind", "title",
// "checkable", "checked", "shortcut", "path" and, for submenus, "items"): the panel's "More
// Options" menu, built from the same items as the tray's quick menu. Submenus are menus of
// this same type. A chosen item goes back to the program by its path.
Menu {
    id: menu

    property var items: []
    signal chosen(string path)

    // The panel is a small window that a popup cannot leave: a submenu opens over its menu
    // instead of beside it.
    cascade: false

    component OptionItem: MenuItem {
        id: menuItem
        property string path
        property string shortcut
        // The item's shortcut hint sits at its right edge, as in the tray's menus.
        contentItem: Item {
            implicitWidth: label.implicitWidth + (hint.text ? hint.implicitWidth + 24 : 0)
            implicitHeight: label.implicitHeight
            Text {
                id: label
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                leftPadding: menuItem.checkable && !menuItem.mirrored ? menuItem.indicator.width + menuItem.spacing : 0
                text: menuItem.text
                // Rows may quote other programs (the "Kept Awake By…" list): never markup.
                textFormat: Text.PlainText
                font: menuItem.font
                color: menuItem.palette.windowText
                opacity: menuItem.enabled ? 1 : 0.5
            }
            Text {
                id: hint
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: menuItem.shortcut
                font: menuItem.font
                color: menuItem.palette.windowText
                opacity: 0.6
            }
        }
        // Triggering an item that holds a submenu opens it, for assistive technology too.
        Accessible.onPressAction: triggered()
        onTriggered: if (!subMenu) menu.chosen(path)
    }

    // Also the items that hold the submenus.
    delegate: OptionItem {}

    Component { id: optionItem; OptionItem {} }
    Component { id: separator; MenuSeparator {} }

    function rebuild() {
        while (menu.count > 0) {
            const old = menu.itemAt(0)
            if (old && old.subMenu) {
                const sub = old.subMenu
                menu.removeMenu(sub)
                sub.destroy()
            } else {
                menu.takeItem(0).destroy()
            }
        }
        for (const entry of menu.items) {
            if (entry.kind === "separator") {
                menu.addItem(separator.createObject(null))
            } else if (entry.kind === "submenu") {
                const sub = Qt.createComponent("MoreOptionsMenu.qml").createObject(menu.parent, { title: entry.title, items: entry.items })
                sub.chosen.connect(menu.chosen)
                menu.addMenu(sub)
            } else {
                menu.addItem(optionItem.createObject(null, {
                    text: entry.title, path: entry.path, shortcut: entry.shortcut,
                    checkable: entry.checkable, checked: entry.checked, enabled: entry.enabled
                }))
            }
        }
    }

    onItemsChanged: rebuild()
}
