import QtQuick
import QtQuick.Layouts
import Quillarno

// A failure sentence in the error colour; takes no room while empty.
Text {
    textFormat: Text.PlainText
    Layout.fillWidth: true
    visible: text !== ""
    color: Theme.danger
    font.family: Theme.fontFamily
    font.pixelSize: 13
    wrapMode: Text.Wrap
    Accessible.role: Accessible.AlertMessage
    Accessible.name: text
}
