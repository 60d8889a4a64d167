import QtQuick
import QtQuick.Shapes

// A small line icon, drawn on a 24-unit grid and scaled to `size`.
Item {
    id: root
    property string name
    property color color: "black"
    property real size: 16
    property real weight: 2
    implicitWidth: size
    implicitHeight: size

    readonly property var strokes: ({
        "snowflake": "M12 2 V22 M3.34 7 L20.66 17 M3.34 17 L20.66 7 M9 3.4 L12 6 L15 3.4 M9 20.6 L12 18 L15 20.6 "
                     + "M3.3 10.3 L6.8 9 L6.1 5.4 M20.7 13.7 L17.2 15 L17.9 18.6 M3.3 13.7 L6.8 15 L6.1 18.6 "
                     + "M20.7 10.3 L17.2 9 L17.9 5.4",
        "lock.fill": "M8 11 V8 A4 4 0 0 1 16 8 V11",
        "sun.max.fill": "M12 1.5 V4 M12 20 V22.5 M1.5 12 H4 M20 12 H22.5 M4.6 4.6 L6.3 6.3 M17.7 17.7 L19.4 19.4 "
                        + "M4.6 19.4 L6.3 17.7 M17.7 6.3 L19.4 4.6",
        "infinity": "M12 12 C9.5 8 4 8 4 12 C4 16 9.5 16 12 12 C14.5 8 20 8 20 12 C20 16 14.5 16 12 12 Z",
        "ellipsis.circle": "M12 2.5 A9.5 9.5 0 1 1 11.99 2.5 Z",
        "laptopcomputer": "M5 5.5 H19 V15.5 H5 Z M2 18.5 H22",
        "display": "M3 4 H21 V16 H3 Z M8 20.5 H16 M12 16 V20.5",
        "power": "M12 2.5 V11 M7 5.8 A8 8 0 1 0 17 5.8",
        "touchid": "M4.6 8.2 A8.6 8.6 0 0 1 19.4 8.2 M6.2 17.6 C5.6 16 5.4 14.6 5.5 13 A6.5 6.5 0 0 1 18.5 12.6 "
                   + "C18.6 14.6 18.2 16.6 17.4 18.4 M9 20.4 C8.4 18.6 8.3 16.2 8.5 13.4 A3.5 3.5 0 0 1 15.5 13.4 "
                   + "C15.6 15.6 15.2 18 14.2 20.4 M12 13.6 C12.1 16.2 11.8 18.6 11.3 21",
        "checkmark": "M4.5 12.5 L9.8 17.8 L19.5 6.8",
        "arrow.right": "M5 12 H18.5 M13 6.5 L18.5 12 L13 17.5",
        "moon.zzz": "M15.5 2.5 H20.5 L15.5 7.5 H20.5",
        "clock": "M12 2.5 A9.5 9.5 0 1 1 11.99 2.5 Z M12 6.5 V12 L15.5 14.5"
    })
    readonly property var fills: ({
        "lock.fill": "M5 11 H19 V21.5 H5 Z",
        "sun.max.fill": "M12 7 A5 5 0 1 1 11.99 7 Z",
        "stop.fill": "M5.5 5.5 H18.5 V18.5 H5.5 Z",
        "moon.zzz": "M11 4.5 A8 8 0 1 0 19.5 14 A7 7 0 0 1 11 4.5 Z",
        "ellipsis.circle": "M6.5 12 A1.5 1.5 0 1 1 6.5 12.01 Z M12 12 A1.5 1.5 0 1 1 12 12.01 Z "
                           + "M17.5 12 A1.5 1.5 0 1 1 17.5 12.01 Z"
    })

    Shape {
        anchors.fill: parent
        antialiasing: true
        transform: Scale { xScale: root.size / 24; yScale: root.size / 24 }
        ShapePath {
            strokeColor: root.strokes[root.name] ? root.color : "transparent"
            strokeWidth: root.weight
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg { path: root.strokes[root.name] || "M0 0" }
        }
        ShapePath {
            strokeColor: "transparent"
            fillColor: root.fills[root.name] ? root.color : "transparent"
            PathSvg { path: root.fills[root.name] || "M0 0" }
        }
    }
}
