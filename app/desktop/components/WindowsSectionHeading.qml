import QtQuick
import QtQuick.Layouts
import Quillarno

// The heading at the top of each page: a short upper-case caption, a large title and a subtitle.
ColumnLayout {
    id: heading

    property string caption: ""
    property string title: ""
    property string subtitle: ""

    spacing: 6

    AppText {
        objectName: "caption"
        Layout.fillWidth: true
        text: heading.caption
        visible: text !== ""
        color: Theme.highlightText
        font.pixelSize: 12
        font.bold: true
        font.letterSpacing: 1.4
        elide: Text.ElideRight
    }
    HeadingText {
        objectName: "title"
        Layout.fillWidth: true
        text: heading.title
        font.pixelSize: 30
        wrapMode: Text.Wrap
    }
    AppText {
        objectName: "subtitle"
        Layout.fillWidth: true
        text: heading.subtitle
        visible: text !== ""
        color: Theme.muted
        font.pixelSize: 15
        wrapMode: Text.Wrap
    }
}
