import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Quillarno

// A clickable row with an icon, a title, a subtitle and a chevron. Without an action it is shown
// the same way and does nothing when clicked.
T.AbstractButton {
    id: row

    property string iconName: ""
    property string title: ""
    property string subtitle: ""
    property var handler: null

    implicitWidth: 320
    implicitHeight: Math.max(64, implicitContentHeight + topPadding + bottomPadding)
    padding: 10
    leftPadding: 10
    rightPadding: 12
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    text: title

    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.description: subtitle

    onClicked: {
        const run = handler;
        if (typeof run === "function")
            run();
    }
    Keys.onReturnPressed: event => row.clicked()
    Keys.onEnterPressed: event => row.clicked()

    contentItem: RowLayout {
        spacing: 14

        Rectangle {
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            radius: 11
            color: Theme.fill

            VectorIcon {
                anchors.centerIn: parent
                width: 20
                height: 20
                name: row.iconName
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            AppText {
                Layout.fillWidth: true
                text: row.title
                font.pixelSize: 15
                font.bold: true
                elide: Text.ElideRight
                Accessible.ignored: true
            }
            AppText {
                Layout.fillWidth: true
                text: row.subtitle
                visible: text !== ""
                color: Theme.muted
                font.pixelSize: 13
                elide: Text.ElideRight
                Accessible.ignored: true
            }
        }
        VectorIcon {
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
            name: "chevronRight"
            color: Theme.muted
        }
    }

    background: Item {
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: Theme.text
            opacity: row.down ? 0.09 : row.hovered ? 0.045 : 0
        }
        FocusRing {
            shown: row.visualFocus
            baseRadius: 12
        }
    }
}
