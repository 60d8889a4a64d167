import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quillmoth

// The big button: yellow to start, ink to stop.
Button {
    id: button
    property bool destructive: false
    property string symbol
    implicitHeight: 38
    Accessible.onPressAction: if (enabled) clicked()
    contentItem: RowLayout {
        spacing: 6
        Item { Layout.fillWidth: true }
        Symbol {
            name: button.symbol
            size: 14
            color: label.color
        }
        Text {
            id: label
            text: button.text.toUpperCase()
            font.family: Theme.condensedFamily
            font.pixelSize: 17
            font.weight: Font.Black
            font.letterSpacing: 0.4
            color: button.destructive ? Theme.textOnInk : Theme.cautionInk
            Behavior on color { ColorAnimation { duration: 250; easing.type: Easing.InOutQuad } }
            // Long titles shrink to fit rather than run under the lock button.
            Layout.maximumWidth: button.availableWidth - 24
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 11
            elide: Text.ElideRight
        }
        Item { Layout.fillWidth: true }
    }
    background: Item {
        Rectangle { anchors.fill: parent; radius: 10; color: Theme.caution }
        Rectangle {
            anchors.fill: parent; radius: 10; color: Theme.ink
            opacity: button.destructive ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }
        }
        // Pressed: 6 % darker.
        Rectangle { anchors.fill: parent; radius: 10; color: "black"; opacity: button.down ? 0.06 : 0 }
    }
}
