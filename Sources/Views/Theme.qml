pragma Singleton
import QtQuick
import Quillmoth

// Colours and fonts of the panel, light and dark following the desktop.
QtObject {
    readonly property bool dark: Appearance.dark
    readonly property color ink: dark ? Qt.rgba(0.949, 0.941, 0.91, 1) : Qt.rgba(0.071, 0.071, 0.071, 1)
    // The ink of text drawn on `ink` (a QML property may not be named on + capital).
    readonly property color textOnInk: dark ? Qt.rgba(0.071, 0.071, 0.071, 1) : Qt.rgba(1, 1, 1, 1)
    readonly property color caution: Qt.rgba(1.0, 0.831, 0.0, 1)
    readonly property color cautionInk: Qt.rgba(0.071, 0.071, 0.071, 1)
    // The panel's own background behind the cards.
    readonly property color window: dark ? "#262624" : "#f4f3ef"
    readonly property color grey: dark ? "#98989d" : "#8e8e93"
    // Hierarchical levels of the current foreground (primary ink at decreasing strength).
    readonly property color primary: ink
    readonly property color secondary: Qt.rgba(ink.r, ink.g, ink.b, 0.55)
    readonly property color tertiary: Qt.rgba(ink.r, ink.g, ink.b, 0.26)
    readonly property color quaternary: Qt.rgba(ink.r, ink.g, ink.b, 0.1)
    readonly property color quinary: Qt.rgba(ink.r, ink.g, ink.b, 0.05)
    readonly property font eyebrow: Qt.font({ pixelSize: 11, weight: Font.Bold })
    // Condensed heavy type for titles and buttons.
    readonly property string condensedFamily: "Nimbus Sans Narrow"
}
