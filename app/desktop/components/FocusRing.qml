import QtQuick
import Quillarno

// The keyboard focus ring, drawn just outside its parent.
Rectangle {
    property bool shown: false
    property real baseRadius: 0

    anchors.fill: parent
    anchors.margins: -3
    radius: baseRadius + 3
    color: "transparent"
    border.width: 2
    border.color: Theme.accent
    visible: shown
}
