import QtQuick
import QtQuick.Controls.Material
import Quillarno

// The sign-in gate's waiting screen: a centred progress indicator and nothing else.
Rectangle {
    color: Theme.background

    BusyIndicator {
        anchors.centerIn: parent
        Accessible.name: "Loading"
        running: true
        Material.accent: Theme.accent
    }
}
