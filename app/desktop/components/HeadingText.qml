import QtQuick
import Quillarno

// A heading in the window's font and colours, plain text like AppText, that a screen reader lists
// and announces as a heading (a Label would report itself as plain text whatever role it is given).
Text {
    textFormat: Text.PlainText
    color: Theme.text
    font.family: Theme.fontFamily
    font.pixelSize: 14
    font.bold: true

    Accessible.role: Accessible.Heading
    Accessible.name: text
}
