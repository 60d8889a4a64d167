import QtQuick
import QtQuick.Shapes
import Quillmoth

// A 46 × 13 strip of grey tape with two notches torn into each short edge.
Shape {
    id: strip
    property string position: "left"
    width: 46
    height: 13
    rotation: position === "left" ? -7 : 6
    antialiasing: true
    Accessible.ignored: true
    readonly property real step: height * 0.25
    readonly property real jag: width * 0.035
    ShapePath {
        strokeColor: "transparent"
        fillColor: Qt.rgba(Theme.grey.r, Theme.grey.g, Theme.grey.b, 0.38)
        PathSvg {
            path: {
                const w = strip.width, h = strip.height, s = strip.step, j = strip.jag
                let p = "M0 0 L" + w + " 0"
                for (let i = 0; i < 4; ++i)
                    p += " L" + (i % 2 === 0 ? w - j : w) + " " + (i + 0.5) * s + " L" + w + " " + (i + 1) * s
                p += " L0 " + h
                for (let n = 3; n >= 0; --n)
                    p += " L" + (n % 2 === 1 ? j : 0) + " " + (n + 0.5) * s + " L0 " + n * s
                return p + " Z"
            }
        }
    }
}
