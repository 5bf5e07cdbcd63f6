import QtQuick
import QtQuick.Templates as T
import Quillarno

// Text in the window's font and colours.
T.Label {
    color: Theme.text
    linkColor: Theme.accent
    font.family: Theme.fontFamily
    font.pixelSize: 14
}
