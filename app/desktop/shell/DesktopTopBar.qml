import QtQuick
import QtQuick.Layouts
import Quillarno
import "Pages.js" as Pages

// The frame's top bar: the page's title and subtitle, the agent state and two quick buttons.
Rectangle {
    id: topBar

    property int pageIndex: 0
    property bool ready: false
    property bool scanning: false

    signal updateCheckRequested
    signal scanRequested

    implicitHeight: 82
    color: Theme.background

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 30
        anchors.rightMargin: 22
        spacing: 12

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            HeadingText {
                objectName: "title"
                Layout.fillWidth: true
                text: Pages.page(topBar.pageIndex).title
                font.pixelSize: 20
                elide: Text.ElideRight
            }
            AppText {
                objectName: "subtitle"
                Layout.fillWidth: true
                text: Pages.page(topBar.pageIndex).subtitle
                color: Theme.muted
                font.pixelSize: 13
                elide: Text.ElideRight
            }
        }

        WindowsConnectionState {
            objectName: "connectionState"
            Layout.rightMargin: 6
            ready: topBar.ready
        }

        IconButton {
            objectName: "updateButton"
            iconName: "update"
            tooltip: "Check for updates"
            onClicked: topBar.updateCheckRequested()
        }

        IconButton {
            objectName: "scanButton"
            iconName: "scan"
            tooltip: "Scan for apps"
            enabled: !topBar.scanning
            busy: topBar.scanning
            onClicked: topBar.scanRequested()
        }
    }

    Divider {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
