import QtQuick
import Quillarno

// A small dot and a label telling whether the agent is ready.
Rectangle {
    id: state

    property bool ready: false
    readonly property string label: ready ? "Agent ready" : "Setup needed"
    readonly property color stateColor: ready ? Theme.readyColor : Theme.setupColor

    implicitWidth: row.implicitWidth + 24
    implicitHeight: 30
    radius: height / 2
    color: Qt.rgba(stateColor.r, stateColor.g, stateColor.b, Theme.dark ? 0.14 : 0.22)
    border.width: 1
    border.color: Qt.rgba(stateColor.r, stateColor.g, stateColor.b, 0.5)

    Accessible.role: Accessible.StaticText
    Accessible.name: label

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8

        StatusDot {
            objectName: "dot"
            anchors.verticalCenter: parent.verticalCenter
            color: state.stateColor
        }
        AppText {
            objectName: "label"
            anchors.verticalCenter: parent.verticalCenter
            text: state.label
            font.pixelSize: 13
            font.bold: true
            Accessible.ignored: true
        }
    }
}
