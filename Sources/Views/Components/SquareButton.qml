import QtQuick
import QtQuick.Controls.Basic
import Quillmoth

// A 38 × 38 icon button.
Button {
    id: button
    property string symbol
    implicitWidth: 38
    implicitHeight: 38
    Accessible.onPressAction: if (enabled) clicked()
    contentItem: Item {
        Symbol { anchors.centerIn: parent; name: button.symbol; size: 16; color: Theme.primary }
    }
    background: Rectangle {
        radius: 10
        color: Theme.quaternary
        border.width: 0.5
        border.color: Theme.quaternary
        Rectangle { anchors.fill: parent; radius: 10; color: "black"; opacity: button.down ? 0.06 : 0 }
    }
}
