import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Quillarno

// A bordered block: a title on one line, a subtitle on at most two, an optional trailing control
// and the content below. The trailing control (at most 380 wide) stands beside the title when the
// panel is at least 680 wide, otherwise below it, aligned to the end. Content items are laid out
// in a column; give them Layout.fillWidth to take the panel's width.
Rectangle {
    id: panel

    property string title: ""
    property string subtitle: ""
    property Item trailing: null
    property int padding: 22
    readonly property bool wide: width >= 680
    default property alias content: body.data

    implicitWidth: 680
    implicitHeight: column.implicitHeight + 2 * padding
    radius: Theme.cardRadius
    color: Theme.surface
    border.width: 1
    border.color: Theme.outline

    Accessible.role: Accessible.Grouping
    Accessible.name: title

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: panel.padding
        spacing: 18

        GridLayout {
            Layout.fillWidth: true
            columns: panel.wide ? 2 : 1
            columnSpacing: 20
            rowSpacing: 14

            ColumnLayout {
                id: titles
                objectName: "titles"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 4

                HeadingText {
                    objectName: "title"
                    Layout.fillWidth: true
                    text: panel.title
                    font.pixelSize: 18
                    elide: Text.ElideRight
                }
                AppText {
                    objectName: "subtitle"
                    Layout.fillWidth: true
                    text: panel.subtitle
                    visible: text !== ""
                    color: Theme.muted
                    font.pixelSize: 14
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }
            T.Control {
                id: trailingHolder
                objectName: "trailingHolder"
                Layout.alignment: panel.wide ? (Qt.AlignRight | Qt.AlignVCenter) : Qt.AlignRight
                Layout.maximumWidth: 380
                Layout.preferredWidth: Math.min(380, implicitWidth)
                implicitWidth: contentItem ? contentItem.implicitWidth : 0
                implicitHeight: contentItem ? contentItem.implicitHeight : 0
                padding: 0
                visible: panel.trailing !== null
                contentItem: panel.trailing
                focusPolicy: Qt.NoFocus
            }
        }

        ColumnLayout {
            id: body
            Layout.fillWidth: true
            spacing: 12
        }
    }
}
