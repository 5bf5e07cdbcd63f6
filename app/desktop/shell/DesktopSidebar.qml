pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Quillarno
import "Pages.js" as Pages

// The frame's left column: profile header, navigation and the agent's connection line.
Rectangle {
    id: sidebar

    property string displayName: ""
    property int avatarColor: 0
    property string controlCaption: ""
    property int pageIndex: 0
    property bool ready: false
    property string pcName: ""

    signal pageSelected(int index)

    readonly property string shownName: displayName.trim() !== "" ? displayName.trim() : "quillarno"
    readonly property string avatarLetter: String.fromCodePoint(shownName.codePointAt(0)).toUpperCase()

    implicitWidth: 228
    color: Theme.surface

    Rectangle {
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 1
        color: Theme.outline
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 13
        anchors.topMargin: 22
        anchors.bottomMargin: 18
        spacing: 4

        RowLayout {
            objectName: "profileHeader"
            Layout.fillWidth: true
            Layout.leftMargin: 6
            spacing: 12

            Accessible.role: Accessible.StaticText
            Accessible.name: sidebar.shownName + ", " + sidebar.controlCaption

            Avatar {
                objectName: "avatar"
                letter: sidebar.avatarLetter
                colorIndex: sidebar.avatarColor
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                AppText {
                    objectName: "displayName"
                    Layout.fillWidth: true
                    text: sidebar.shownName
                    font.pixelSize: 15
                    font.bold: true
                    elide: Text.ElideRight
                    Accessible.ignored: true
                }
                AppText {
                    objectName: "controlCaption"
                    Layout.fillWidth: true
                    text: sidebar.controlCaption
                    color: Theme.muted
                    font.pixelSize: 11
                    font.bold: true
                    font.letterSpacing: 1.1
                    elide: Text.ElideRight
                    Accessible.ignored: true
                }
            }
        }

        AppText {
            Layout.fillWidth: true
            Layout.topMargin: 26
            Layout.bottomMargin: 6
            Layout.leftMargin: 14
            text: "WORKSPACE"
            color: Theme.muted
            font.pixelSize: 11
            font.bold: true
            font.letterSpacing: 1.3
        }

        Repeater {
            model: 6

            WindowsNavItem {
                required property int index
                objectName: "navItem" + index
                Layout.fillWidth: true
                text: Pages.page(index).title
                iconName: Pages.page(index).icon
                selected: sidebar.pageIndex === index
                onClicked: sidebar.pageSelected(index)
            }
        }

        Item {
            Layout.fillHeight: true
        }

        WindowsNavItem {
            objectName: "navItem6"
            Layout.fillWidth: true
            text: Pages.page(6).title
            iconName: Pages.page(6).icon
            selected: sidebar.pageIndex === 6
            onClicked: sidebar.pageSelected(6)
        }

        Divider {
            Layout.fillWidth: true
            Layout.topMargin: 10
            Layout.bottomMargin: 12
        }

        ColumnLayout {
            objectName: "connectionLine"
            Layout.fillWidth: true
            Layout.leftMargin: 14
            spacing: 3

            Accessible.role: Accessible.StaticText
            Accessible.name: connectionLabel.text + ", " + sidebar.pcName

            RowLayout {
                spacing: 8

                StatusDot {
                    objectName: "connectionDot"
                    color: sidebar.ready ? Theme.sidebarReadyColor : Theme.sidebarSetupColor
                }
                AppText {
                    id: connectionLabel
                    objectName: "connectionLabel"
                    text: sidebar.ready ? "Agent ready" : "Setting up"
                    font.pixelSize: 13
                    font.bold: true
                    Accessible.ignored: true
                }
            }
            AppText {
                objectName: "pcName"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                text: sidebar.pcName
                color: Theme.muted
                font.pixelSize: 12
                elide: Text.ElideRight
                Accessible.ignored: true
            }
        }
    }
}
