import QtQuick
import QtQuick.Controls.Material
import Quillarno

ApplicationWindow {
    id: window

    title: "quillarno"
    x: 40
    y: 30
    width: 1360
    height: 820
    visible: true
    color: Theme.background
    locale: Qt.locale("en_US")
    font.family: Theme.fontFamily

    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    Material.theme: PowerApp.dark ? Material.Dark : Material.Light
    Material.accent: Theme.accent
    Material.primary: Theme.accent
    Material.background: Theme.background
    Material.foreground: Theme.text

    Binding {
        target: Theme
        property: "dark"
        value: PowerApp.dark
    }
    Component.onCompleted: Theme.animated = true

    // Ctrl+Q on Linux; on Windows the system's Alt+F4 closes the window.
    Shortcut {
        sequences: [StandardKey.Quit]
        onActivated: window.close()
    }

    GateChain {
        objectName: "gateChain"
        anchors.fill: parent
    }
}
