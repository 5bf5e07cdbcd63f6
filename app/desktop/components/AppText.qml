import QtQuick
import QtQuick.Templates as T
import Quillarno

// Text in the window's font and colours. Shown as plain text, whatever it holds: names, addresses
// and error texts come from phones, the service and other programs, and markup in them must not
// be drawn or make the window fetch anything. A fixed text that needs a link sets StyledText.
T.Label {
    textFormat: Text.PlainText
    color: Theme.text
    linkColor: Theme.accent
    font.family: Theme.fontFamily
    font.pixelSize: 14
}
