import QtQuick
import QtQuick.Layouts
import Quillarno

// The frame of every gate screen: a centred card on the window background with an icon, a title
// and an explanation, then the screen's own content. Scrolls when the window is short.
Rectangle {
    id: page

    property string iconName: ""
    property string title: ""
    property string text: ""
    default property alias content: column.data

    color: Theme.background

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, card.height + 64)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Card {
            id: card
            x: Math.round((parent.width - width) / 2)
            y: Math.max(32, Math.round((Math.max(page.height, height + 64) - height) / 2))
            width: Math.min(460, page.width - 48)
            padding: 32

            ColumnLayout {
                id: column
                width: parent.width
                spacing: 14

                Rectangle {
                    Layout.alignment: Qt.AlignHCenter
                    visible: page.iconName !== ""
                    width: 56
                    height: 56
                    radius: 16
                    color: Theme.fill

                    VectorIcon {
                        anchors.centerIn: parent
                        width: 28
                        height: 28
                        name: page.iconName
                        color: Theme.accent
                        strokeWidth: 1.8
                    }
                }
                HeadingText {
                    objectName: "gateTitle"
                    Layout.fillWidth: true
                    text: page.title
                    visible: text !== ""
                    font.pixelSize: 24
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
                AppText {
                    objectName: "gateText"
                    Layout.fillWidth: true
                    Layout.bottomMargin: 6
                    text: page.text
                    visible: text !== ""
                    color: Theme.muted
                    font.pixelSize: 14
                    lineHeight: 1.15
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
