import QtQuick
import QtQuick.Layouts
import Quillarno

// The profile page's first card: the avatar with the initials, the name as typed and the
// signed-in account below it.
Card {
    id: header

    property string initials: "?"
    property int colorIndex: 0
    property string title: ""
    property string subtitle: ""

    contentItem: RowLayout {
        spacing: 18

        Avatar {
            objectName: "avatar"
            Layout.preferredWidth: 64
            Layout.preferredHeight: 64
            letter: header.initials
            colorIndex: header.colorIndex
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4

            AppText {
                objectName: "title"
                Layout.fillWidth: true
                text: header.title
                font.pixelSize: 20
                font.bold: true
                elide: Text.ElideRight
            }
            AppText {
                objectName: "subtitle"
                Layout.fillWidth: true
                text: header.subtitle
                color: Theme.muted
                elide: Text.ElideRight
            }
        }
    }
}
