import QtQuick
import QtQuick.Layouts
import Quillarno

// The help text under a form field.
AppText {
    Layout.fillWidth: true
    Layout.leftMargin: 16
    Layout.topMargin: -4
    color: Theme.muted
    font.pixelSize: 12
    wrapMode: Text.Wrap
}
