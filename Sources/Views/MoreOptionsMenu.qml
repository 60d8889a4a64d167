import QtQuick
import QtQuick.Controls.Basic
import Quillmoth

// The panel's "More Options" menu.
Menu {
    id: menu

    component Item_: MenuItem {
        // The setting it shows; the check mark follows it again after every trigger.
        property bool isChecked: false
        checked: isChecked
        onTriggered: checked = Qt.binding(() => isChecked)
        Accessible.onPressAction: triggered()
    }

    Menu {
        title: "Safety"
        Menu {
            title: Battery.cutoffTitle
            enabled: Battery.visible
            Repeater {
                model: Battery.choices
                Item_ {
                    required property var modelData
                    text: modelData.title
                    checkable: true
                    isChecked: Battery.cutoff === modelData.value
                    onTriggered: Battery.cutoff = modelData.value
                }
            }
        }
        Item_ {
            text: Battery.stopOnUnplugTitle
            visible: Battery.visible
            height: visible ? implicitHeight : 0
            checkable: true
            isChecked: Battery.stopOnUnplug
            onTriggered: Battery.stopOnUnplug = !Battery.stopOnUnplug
        }
        MenuSeparator { visible: Battery.visible; height: visible ? implicitHeight : 0 }
        Item_ {
            text: Thermal.title
            checkable: true
            isChecked: Thermal.stopWhenHot
            onTriggered: Thermal.stopWhenHot = !Thermal.stopWhenHot
        }
    }
    Item_ {
        text: "Skip Password Prompts…"
        visible: !Session.passwordlessReady
        height: visible ? implicitHeight : 0
        onTriggered: Panel.installRule()
    }
    Menu {
        title: "Lock When Idle"
        Repeater {
            model: [0, 2, 5, 10, 15]
            Item_ {
                required property int modelData
                text: Host.idleLockTitle(modelData)
                checkable: true
                isChecked: Settings.lockWhenIdleMinutes === modelData
                onTriggered: Settings.lockWhenIdleMinutes = modelData
            }
        }
    }
    Item_ { text: "Lock Screen Note…"; onTriggered: Host.editNote() }
    Menu {
        title: "Keyboard Shortcuts"
        Item_ {
            text: "Lock Screen" + (Settings.keyboardShortcutsEnabled ? "    ⌃⌥⌘L" : "")
            onTriggered: Host.lockScreen()
        }
        Item_ {
            text: (Session.isActive ? "Stop Keeping Awake" : "Keep Awake")
                  + (Settings.keyboardShortcutsEnabled ? "    ⌃⌥⌘K" : "")
            onTriggered: Panel.toggleKeepAwake()
        }
        MenuSeparator {}
        Item_ {
            text: "Use Keyboard Shortcuts"
            checkable: true
            isChecked: Settings.keyboardShortcutsEnabled
            onTriggered: Settings.keyboardShortcutsEnabled = !Settings.keyboardShortcutsEnabled
        }
    }
    MenuSeparator {}
    Item_ { text: "About Quillmoth"; onTriggered: Host.showAbout() }
    Item_ { text: "Quit Quillmoth"; onTriggered: Host.quit() }
}
