import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quillmoth

// One option: a yellow glyph on a dark tile, the title with a detail line, and a switch.
// With a hint, assistive technology meets only the switch (named by the title, explained by
// the hint); without one it also reads the detail.
RowLayout {
    id: row
    property string symbol
    property string title
    property bool isOn
    property string hint
    property alias detail: detailHolder.data
    signal toggled(bool on)
    spacing: 10

    Rectangle {
        Layout.preferredWidth: 24
        Layout.preferredHeight: 24
        radius: 6
        color: Theme.cautionInk
        Accessible.ignored: true
        Symbol { anchors.centerIn: parent; name: row.symbol; size: 14; weight: 2; color: Theme.caution }
    }
    ColumnLayout {
        spacing: 1
        Layout.fillWidth: true
        Text {
            text: row.title
            font.pixelSize: 13
            color: Theme.primary
            elide: Text.ElideRight
            Layout.fillWidth: true
            Accessible.ignored: true
        }
        Item {
            id: detailHolder
            Layout.fillWidth: true
            implicitHeight: childrenRect.height
            Accessible.ignored: row.hint !== ""
        }
    }
    Item { Layout.minimumWidth: 4; Layout.fillWidth: true }
    Switch {
        id: toggle
        checked: row.isOn
        Accessible.name: row.title
        Accessible.description: row.hint
        implicitWidth: 32
        implicitHeight: 18
        padding: 0
        indicator: Rectangle {
            width: 32; height: 18; radius: 9
            color: toggle.checked ? Theme.caution : Theme.tertiary
            Rectangle {
                x: toggle.checked ? parent.width - width - 2 : 2
                y: 2; width: 14; height: 14; radius: 7
                color: "white"
                Behavior on x { NumberAnimation { duration: 120 } }
            }
        }
        contentItem: Item {}
        // Mouse, keyboard and assistive technology all end here; the switch then follows the
        // model again, so a refused change springs back.
        onCheckedChanged: {
            if (checked !== row.isOn)
                row.toggled(checked)
            checked = Qt.binding(() => row.isOn)
        }
        Accessible.onPressAction: toggle.toggle()
        Accessible.onToggleAction: toggle.toggle()
    }
}
