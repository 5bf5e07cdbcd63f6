import QtQuick
import QtQuick.Layouts
import Quillarno

// A bordered tile with an icon, a label above a value, each on one line.
Rectangle {
    id: card

    property string iconName: ""
    property string label: ""
    property string value: ""

    implicitWidth: 240
    implicitHeight: 84
    radius: Theme.cardRadius
    color: Theme.surface
    border.width: 1
    border.color: Theme.outline

    Accessible.role: Accessible.StaticText
    Accessible.name: label + ": " + value

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 18
        anchors.rightMargin: 18
        spacing: 14

        Rectangle {
            Layout.preferredWidth: 42
            Layout.preferredHeight: 42
            radius: 12
            color: Theme.fill

            VectorIcon {
                anchors.centerIn: parent
                width: 22
                height: 22
                name: card.iconName
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3

            AppText {
                objectName: "label"
                Layout.fillWidth: true
                text: card.label
                color: Theme.muted
                font.pixelSize: 13
                elide: Text.ElideRight
                Accessible.ignored: true
            }
            AppText {
                objectName: "value"
                Layout.fillWidth: true
                text: card.value
                font.pixelSize: 20
                font.bold: true
                elide: Text.ElideRight
                Accessible.ignored: true
            }
        }
    }
}
