import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Quillarno

// One phone allowed to control this PC from outside: its icon, name and state, and "Restore" for a
// removed phone or a remove button otherwise. Clicking the row asks for its details.
T.AbstractButton {
    id: phoneRow

    property var phone: ({})

    signal detailsRequested
    signal removeRequested
    signal restoreRequested

    implicitWidth: 320
    implicitHeight: Math.max(60, implicitContentHeight + topPadding + bottomPadding)
    padding: 8
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    text: phone.name || ""

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.description: phone.subtitle || ""

    onClicked: detailsRequested()
    Keys.onReturnPressed: event => phoneRow.clicked()
    Keys.onEnterPressed: event => phoneRow.clicked()

    contentItem: RowLayout {
        spacing: 14

        SecurityPhoneIcon {
            phone: phoneRow.phone
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            AppText {
                objectName: "name"
                Layout.fillWidth: true
                text: phoneRow.phone.name || ""
                font.pixelSize: 15
                font.bold: true
                elide: Text.ElideRight
                Accessible.ignored: true
            }
            AppText {
                objectName: "subtitle"
                Layout.fillWidth: true
                text: phoneRow.phone.subtitle || ""
                color: Theme.muted
                font.pixelSize: 13
                elide: Text.ElideRight
                Accessible.ignored: true
            }
        }
        TextButton {
            objectName: "restoreButton"
            visible: phoneRow.phone.removed === true
            text: "Restore"
            onClicked: phoneRow.restoreRequested()
        }
        IconButton {
            objectName: "removeButton"
            visible: phoneRow.phone.removed !== true
            iconName: "delete"
            tooltip: "Remove device"
            foreground: Theme.danger
            onClicked: phoneRow.removeRequested()
        }
    }

    background: Item {
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: Theme.text
            opacity: phoneRow.down ? 0.09 : phoneRow.hovered ? 0.045 : 0
        }
        FocusRing {
            shown: phoneRow.visualFocus
            baseRadius: 12
        }
    }
}
