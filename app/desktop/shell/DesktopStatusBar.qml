import QtQuick
import QtQuick.Layouts
import Quillarno

// The frame's one-line status bar: the agent's address on the left, the status line on the right.
Rectangle {
    id: statusBar

    property string agentIp: ""
    property string status: ""

    readonly property string agentText: agentIp !== "" ? "Background agent  ·  " + agentIp
                                                       : "Starting the background agent"

    implicitHeight: 36
    color: Theme.surface

    Divider {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        spacing: 10

        StatusDot {
            implicitWidth: 7
            implicitHeight: 7
            color: Theme.readyColor
        }
        AppText {
            objectName: "agentText"
            Layout.preferredWidth: implicitWidth
            Layout.minimumWidth: Math.min(implicitWidth, 120)
            text: statusBar.agentText
            color: Theme.muted
            font.pixelSize: 12
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        AppText {
            objectName: "statusText"
            Layout.fillWidth: true
            Layout.preferredWidth: 0
            Layout.leftMargin: 14
            text: statusBar.status
            color: Theme.muted
            font.pixelSize: 12
            horizontalAlignment: Text.AlignRight
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
}
