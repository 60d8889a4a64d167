import QtQuick
import QtQuick.Shapes
import Quillmoth

// The share of the session still to run, from 12 o'clock clockwise; without a progress
// (negative), a ring of 24 yellow dots. The ring moves in steps as `progress` changes (once a
// second while a session runs); it is not animated between them, so nothing is redrawn in between.
Item {
    id: ring
    property real progress: -1
    property real lineWidth: 7
    readonly property real d: Math.min(width, height) - lineWidth

    Shape {
        anchors.fill: parent
        antialiasing: true
        ShapePath {
            strokeColor: ring.progress >= 0 ? Theme.quaternary : "transparent"
            strokeWidth: ring.lineWidth
            fillColor: "transparent"
            capStyle: ShapePath.FlatCap
            PathAngleArc {
                centerX: ring.width / 2; centerY: ring.height / 2
                radiusX: ring.d / 2; radiusY: ring.d / 2
                startAngle: 0; sweepAngle: 360
            }
        }
        ShapePath {
            strokeColor: Theme.caution
            strokeWidth: ring.lineWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            // Dash lengths are in units of the line width.
            strokeStyle: ring.progress >= 0 ? ShapePath.SolidLine : ShapePath.DashLine
            dashPattern: [0.01 / ring.lineWidth, (Math.PI * ring.d / 24 - 0.01) / ring.lineWidth]
            PathAngleArc {
                centerX: ring.width / 2; centerY: ring.height / 2
                radiusX: ring.d / 2; radiusY: ring.d / 2
                startAngle: -90
                sweepAngle: ring.progress >= 0 ? 360 * ring.progress : 360
            }
        }
    }
}
