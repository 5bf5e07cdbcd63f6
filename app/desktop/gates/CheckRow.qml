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
}
