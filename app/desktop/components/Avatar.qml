import QtQuick
import Quillarno

// A round avatar with one letter on an avatar-palette colour.
Rectangle {
    property string letter: ""
    property int colorIndex: 0

    implicitWidth: 42
    implicitHeight: 42
    radius: width / 2
    color: Theme.avatarColor(colorIndex)

    Accessible.ignored: true

    Text {
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: parent.letter
        color: "#FFFFFF"
        font.family: Theme.fontFamily
        font.pixelSize: Math.round(parent.height * 0.42)
        font.bold: true
    }
}
