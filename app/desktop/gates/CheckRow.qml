import QtQuick
import QtQuick.Controls.Material
import Quillarno

// A check box with its label, in the window's colours; Space toggles it.
CheckBox {
    id: control

    font.family: Theme.fontFamily
    font.pixelSize: 14
    Material.accent: Theme.accent
    Material.foreground: Theme.text
    Accessible.name: text

    Keys.onReturnPressed: toggle()
    Keys.onEnterPressed: toggle()

    // The style's label, as plain text like every text of the window.
    contentItem: Text {
        leftPadding: control.indicator && !control.mirrored ? control.indicator.width + control.spacing : 0
        rightPadding: control.indicator && control.mirrored ? control.indicator.width + control.spacing : 0
        textFormat: Text.PlainText
        text: control.text
        font: control.font
        color: control.enabled ? control.Material.foreground : control.Material.hintTextColor
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }
}
