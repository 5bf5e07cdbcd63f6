import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Quillarno

// A phone's details in a sheet from the bottom of the window: its icon and name, the rows of its
// details (label and selectable value) and one full-width button, "Allow remote control again"
// for a removed phone or "Remove this device" otherwise, which closes the sheet first.
T.Drawer {
    id: sheet

    property var phone: ({})

    signal removeRequested(var phone)
    signal restoreRequested(var phone)

    function show(value) {
        phone = value;
        open();
    }

    function act() {
        const chosen = phone;
        close();
        if (chosen.removed === true)
            restoreRequested(chosen);
        else
            removeRequested(chosen);
    }

    parent: T.Overlay.overlay
    edge: Qt.BottomEdge
    width: parent ? parent.width : 0
    height: Math.min(implicitHeight, parent ? parent.height - 48 : implicitHeight)
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    modal: true
    dragMargin: 0
    topPadding: 14
    bottomPadding: 24
    font.family: Theme.fontFamily

    onOpened: actionButton.forceActiveFocus()
    // The name a screen reader gives the sheet; it goes on the popup's own item, as a popup takes
    // no accessible properties itself.
    Component.onCompleted: contentItem.parent.Accessible.name = "Device details"

    readonly property Connections routes: Connections {
        target: WindowRoutes

        function onCloseAllRequested() {
            sheet.close();
        }
    }

    // The drawer slides by animating its position.
    enter: Transition {
        SmoothedAnimation {
            velocity: 5
        }
    }
    exit: Transition {
        SmoothedAnimation {
            velocity: 5
        }
    }

    // Round top corners; the bottom ones sit on the window's edge.
    background: Rectangle {
        objectName: "sheetBackground"
        color: Theme.surface
        radius: Theme.sheetRadius
        border.width: Theme.dark ? 1 : 0
        border.color: Theme.outline

        // Square the bottom corners, keeping the side borders down to the edge.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.border.color
            visible: parent.border.width > 0
        }
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: parent.height - parent.radius
            anchors.leftMargin: parent.border.width
            anchors.rightMargin: parent.border.width
            color: parent.color
        }
    }

    T.Overlay.modal: Rectangle {
        color: Theme.dark ? "#99000000" : "#59000000"
    }

    contentItem: Flickable {
        implicitHeight: column.implicitHeight
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            x: Math.round((parent.width - width) / 2)
            width: Math.min(640, sheet.width - 48)
            spacing: 12

            Rectangle {
                objectName: "dragHandle"
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: 6
                width: 36
                height: 4
                radius: 2
                color: Theme.muted
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.bottomMargin: 6
                spacing: 14

                SecurityPhoneIcon {
                    phone: sheet.phone
                }
                HeadingText {
                    objectName: "name"
                    Layout.fillWidth: true
                    text: sheet.phone.name || ""
                    font.pixelSize: 20
                    elide: Text.ElideRight
                }
            }
            Repeater {
                model: sheet.phone.rows || []

                WindowsInfoRow {
                    objectName: "detailRow"
                    Layout.fillWidth: true
                    label: modelData.label
                    value: modelData.value
                }
            }
            FilledButton {
                id: actionButton
                objectName: "actionButton"
                Layout.fillWidth: true
                Layout.topMargin: 8
                text: sheet.phone.removed === true ? "Allow remote control again" : "Remove this device"
                onClicked: sheet.act()
            }
        }
    }
}
