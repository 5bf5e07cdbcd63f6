import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Quillarno

// A sidebar row: icon and label; when selected a tinted background, a bold label and a short bar
// in the highlight colour at its right end. A tab button, so a screen reader hears the page tabs
// and which one is selected.
T.TabButton {
    id: item

    property string iconName: ""
    property bool selected: false

    implicitWidth: 196
    implicitHeight: 46
    leftPadding: 14
    rightPadding: 18
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    autoExclusive: false
    checked: selected
    font.family: Theme.fontFamily
    font.pixelSize: 14

    Accessible.name: text
    Accessible.selected: selected

    // A click flips the checked state itself (the selected item would be unchecked); the selected
    // page decides again.
    onClicked: checked = Qt.binding(() => item.selected)
    Keys.onReturnPressed: event => item.clicked()
    Keys.onEnterPressed: event => item.clicked()

    contentItem: RowLayout {
        spacing: 11

        VectorIcon {
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            name: item.iconName
            color: item.selected ? Theme.text : Theme.muted
        }
        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: item.text
            color: item.selected ? Theme.text : Theme.muted
            font.family: item.font.family
            font.pixelSize: item.font.pixelSize
            font.bold: item.selected
            elide: Text.ElideRight
        }
    }

    background: Item {
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: item.selected ? Theme.fill : Theme.text
            opacity: item.selected ? 1 : item.down ? 0.1 : item.hovered ? 0.05 : 0
        }
        Rectangle {
            objectName: "selectionBar"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: 3
            height: 18
            radius: 1.5
            color: Theme.highlight
            visible: item.selected
        }
        FocusRing {
            shown: item.visualFocus
            baseRadius: 12
        }
    }
}
