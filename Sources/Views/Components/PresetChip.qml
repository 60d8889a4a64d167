import QtQuick
import QtQuick.Controls.Basic
import Quillmoth

// One duration chip; yellow when selected.
Button {
    id: chip
    property bool selected: false
    property string symbol: ""
    implicitHeight: 26
    padding: 0
    Accessible.selected: selected
    Accessible.onPressAction: if (enabled) clicked()
    contentItem: Item {
        implicitHeight: 26
        opacity: chip.down ? 0.75 : 1
        Text {
            anchors.centerIn: parent
            visible: chip.symbol === ""
            text: chip.text
            font.pixelSize: 12
            font.weight: Font.Medium
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 10
            width: Math.min(implicitWidth, parent.width)
            horizontalAlignment: Text.AlignHCenter
            color: chip.selected ? Theme.cautionInk : Theme.primary
        }
        Symbol {
            anchors.centerIn: parent
            visible: chip.symbol !== ""
            name: chip.symbol
            size: 15
            weight: 2.2
            color: chip.selected ? Theme.cautionInk : Theme.primary
        }
    }
    background: Rectangle {
        radius: 7
        color: chip.selected ? Theme.caution : Theme.quaternary
        opacity: chip.down ? 0.75 : 1
        Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.InOutQuad } }
    }
}
