import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quillmoth

// A detail text followed by an inline link.
RowLayout {
    id: line
    property string text
    property string action
    property string label
    property bool disabled: false
    // Hidden from assistive technology (the row's switch carries the same words as its hint).
    property bool quiet: false
    signal perform()
    spacing: 6
    Text {
        text: line.text
        font.pixelSize: 11
        color: Theme.secondary
        Accessible.role: Accessible.StaticText
        Accessible.name: line.text
        Accessible.ignored: line.quiet
    }
    Button {
        id: link
        visible: line.action !== ""
        text: line.action
        enabled: !line.disabled
        padding: 0
        background: Item {}
        contentItem: Text {
            text: link.text
            font.pixelSize: 11
            font.underline: link.hovered
            color: link.enabled ? (Theme.dark ? "#6cb4ff" : "#0a64d6") : Theme.tertiary
        }
        Accessible.name: line.label
        Accessible.onPressAction: if (enabled) clicked()
        onClicked: line.perform()
    }
}
