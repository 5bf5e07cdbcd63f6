import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Quillarno

// A three-way selector of the theme: "System", "Light", "Dark". Shows `mode` (a theme mode name);
// a click reports the mode picked.
Rectangle {
    id: selector

    property string mode: "system"

    signal picked(string mode)

    readonly property var choices: [{ "mode": "system", "label": "System" }, { "mode": "light", "label": "Light" }, { "mode": "dark", "label": "Dark" }]

    implicitWidth: 360
    implicitHeight: 44
    radius: Theme.buttonRadius
    color: "transparent"
    border.width: 1
    border.color: Theme.outline

    Accessible.role: Accessible.Grouping
    Accessible.name: "Appearance"

    RowLayout {
        anchors.fill: parent
        anchors.margins: 1
        spacing: 0

        Repeater {
            model: selector.choices

            // Radio buttons, so a screen reader hears which one is chosen.
            T.RadioButton {
                id: segment

                required property var modelData
                required property int index
                readonly property bool selected: selector.mode === modelData.mode

                objectName: modelData.mode + "Choice"
                Layout.fillWidth: true
                Layout.fillHeight: true
                text: modelData.label
                focusPolicy: Qt.StrongFocus
                hoverEnabled: true
                autoExclusive: false
                checked: selected
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.bold: selected

                Keys.onReturnPressed: event => segment.clicked()
                Keys.onEnterPressed: event => segment.clicked()
                onClicked: {
                    // The click flipped the checked state itself (the chosen one would be
                    // unchecked); the shown mode decides again.
                    checked = Qt.binding(() => segment.selected);
                    selector.picked(modelData.mode);
                }

                background: Item {
                    readonly property color tint: segment.selected ? Theme.fill : segment.hovered ? Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.05) : "transparent"
                    readonly property real cornerRadius: Theme.buttonRadius - 1

                    // Rounded only at the selector's outer corners.
                    Rectangle {
                        anchors.fill: parent
                        radius: segment.index === 1 ? 0 : parent.cornerRadius
                        color: parent.tint
                    }
                    Rectangle {
                        visible: segment.index !== 1
                        x: segment.index === 0 ? parent.width - width : 0
                        width: parent.cornerRadius
                        height: parent.height
                        color: parent.tint
                    }
                    Rectangle {
                        visible: segment.index > 0
                        width: 1
                        height: parent.height
                        color: Theme.outline
                    }
                    FocusRing {
                        shown: segment.visualFocus
                        baseRadius: parent.cornerRadius
                    }
                }

                contentItem: Item {
                    implicitWidth: label.implicitWidth + 26
                    implicitHeight: label.implicitHeight

                    Row {
                        anchors.centerIn: parent
                        spacing: 6

                        VectorIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 16
                            height: 16
                            name: "check"
                            strokeWidth: 2.2
                            color: Theme.text
                            visible: segment.selected
                        }
                        Text {
                            id: label
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            text: segment.text
                            font: segment.font
                            color: Theme.text
                        }
                    }
                }
            }
        }
    }
}
