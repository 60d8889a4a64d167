import QtQuick
import Quillmoth

// A small bold upper-case caption.
Text {
    font.pixelSize: 11
    font.weight: Font.Bold
    font.letterSpacing: 1.2
    font.capitalization: Font.AllUppercase
    color: Theme.secondary
}
