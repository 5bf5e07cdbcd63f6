import QtQuick
import QtQuick.Layouts
import Quillarno

// A switch with its title and a muted subtitle before it; clicking the texts flips it too.
RowLayout {
    id: row

    property string title: ""
    property string subtitle: ""
    property alias checked: toggle.checked
    readonly property alias toggle: toggle

    spacing: 16

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2

        AppText {
            objectName: "title"
            Layout.fillWidth: true
            text: row.title
            font.pixelSize: 15
            font.bold: true
            wrapMode: Text.Wrap
        }
        AppText {
            objectName: "subtitle"
            Layout.fillWidth: true
            text: row.subtitle
            visible: text !== ""
            color: Theme.muted
            font.pixelSize: 13
            wrapMode: Text.Wrap
        }
        TapHandler {
            onTapped: toggle.toggle()
        }
    }
    AppSwitch {
        id: toggle
        objectName: "switch"
        text: row.title
        Accessible.description: row.subtitle
    }
}
