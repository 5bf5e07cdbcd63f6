import QtQuick
import QtQuick.Layouts
import Quillarno

// A centred empty-state message; the button, when it has a text and an action, sits below. While
// `busy` the button shows a busy indicator and is disabled.
ColumnLayout {
    id: hint

    property string iconName: "info"
    property string title: ""
    property string text: ""
    property string buttonText: ""
    property var handler: null
    property bool busy: false

    spacing: 8

    Item {
        Layout.preferredHeight: 8
    }
    Rectangle {
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredWidth: 56
        Layout.preferredHeight: 56
        radius: 28
        color: Theme.fill

        VectorIcon {
            anchors.centerIn: parent
            width: 26
            height: 26
            name: hint.iconName
            color: Theme.muted
        }
    }
    AppText {
        Layout.fillWidth: true
        Layout.topMargin: 6
        text: hint.title
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: 16
        font.bold: true
        wrapMode: Text.Wrap
    }
    AppText {
        Layout.fillWidth: true
        text: hint.text
        visible: text !== ""
        horizontalAlignment: Text.AlignHCenter
        color: Theme.muted
        wrapMode: Text.Wrap
    }
    FilledButton {
        objectName: "button"
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 8
        text: hint.buttonText
        visible: hint.buttonText !== "" && typeof hint.handler === "function"
        busy: hint.busy
        enabled: !hint.busy
        onClicked: {
            const run = hint.handler;
            run();
        }
    }
    Item {
        Layout.preferredHeight: 8
    }
}
