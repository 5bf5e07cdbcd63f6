import QtQuick
import Quillarno

// A phone's icon on a tile: a laptop for a Windows client, a phone otherwise; dimmed when removed,
// green while connected.
Rectangle {
    id: tile

    property var phone: ({})

    implicitWidth: 44
    implicitHeight: 44
    radius: 12
    color: Theme.fill

    VectorIcon {
        objectName: "icon"
        anchors.centerIn: parent
        width: 22
        height: 22
        name: tile.phone.icon || "phone"
        color: tile.phone.tone === "removed" ? Theme.muted : tile.phone.tone === "online" ? Theme.highlightText : Theme.text
        opacity: tile.phone.tone === "removed" ? 0.55 : 1
    }
}
