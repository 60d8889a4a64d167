import QtQuick
import Quillmoth

// A card: faint fill, hairline border, and a strip of torn tape over one top corner
// ("left", "right" or "" for none).
Item {
    id: card
    property string tape: ""
    default property alias content: inner.data
    implicitHeight: inner.childrenRect.height + 24

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: Theme.quinary
        border.width: 0.5
        border.color: Theme.quaternary
    }
    Item {
        id: inner
        anchors.fill: parent
        anchors.margins: 12
    }
    TapeStrip {
        visible: card.tape !== ""
        position: card.tape
        x: card.tape === "left" ? 18 : card.width - width - 18
        y: -6
    }
}
