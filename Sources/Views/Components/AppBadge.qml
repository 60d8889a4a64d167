import QtQuick
import Quillmoth

// The application's badge: grey while idle, yellow and tilted while awake.
Item {
    id: badge
    property bool active: false
    width: 34
    height: 34
    rotation: active ? -3 : 0
    Accessible.ignored: true
    Behavior on rotation { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }

    Rectangle { anchors.fill: parent; radius: 9; color: Theme.quaternary }
    Rectangle {
        anchors.fill: parent; radius: 9; color: Theme.caution
        opacity: badge.active ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }
    }
    Symbol {
        anchors.centerIn: parent; name: "snowflake"; size: 19; weight: 2.2; color: Theme.secondary
        opacity: badge.active ? 0 : 1
        Behavior on opacity { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }
    }
    Symbol {
        anchors.centerIn: parent; name: "snowflake"; size: 19; weight: 2.2; color: Theme.cautionInk
        opacity: badge.active ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }
    }
}
