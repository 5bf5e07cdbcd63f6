import QtQuick
import QtQuick.Layouts
import Quillarno

// One PC linked to the account: a desktop icon (green while the app is open on it), its name, its
// state and linking time, and an unlink button.
RowLayout {
    id: pcRow

    property var pc: ({})

    signal unlinkRequested

    spacing: 14

    Rectangle {
        Layout.preferredWidth: 44
        Layout.preferredHeight: 44
        Layout.alignment: Qt.AlignTop
        radius: 12
        color: Theme.fill

        VectorIcon {
            objectName: "icon"
            anchors.centerIn: parent
            width: 22
            height: 22
            name: "desktop"
            color: pcRow.pc.online ? Theme.highlightText : Theme.text
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2

        AppText {
            objectName: "name"
            Layout.fillWidth: true
            text: pcRow.pc.name || ""
            font.pixelSize: 15
            font.bold: true
            elide: Text.ElideRight
        }
        AppText {
            objectName: "status"
            Layout.fillWidth: true
            text: pcRow.pc.status || ""
            color: Theme.muted
            font.pixelSize: 13
            elide: Text.ElideRight
        }
        AppText {
            objectName: "linked"
            Layout.fillWidth: true
            text: pcRow.pc.linked || ""
            color: Theme.muted
            font.pixelSize: 13
            elide: Text.ElideRight
        }
    }
    IconButton {
        objectName: "unlinkButton"
        iconName: "link-off"
        tooltip: "Unlink"
        foreground: Theme.danger
        onClicked: pcRow.unlinkRequested()
    }
}
