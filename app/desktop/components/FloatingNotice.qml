import QtQuick
import QtQuick.Templates as T
import Quillarno

// A transient message floating above the bottom of the window for about four seconds. A new
// message replaces the one shown and starts the time again.
T.Popup {
    id: notice

    property string text: ""
    property int duration: 4000

    function show(message) {
        text = message;
        open();
        hideTimer.restart();
    }

    parent: T.Overlay.overlay
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? parent.height - height - 56 : 0
    width: Math.min(implicitWidth, parent ? parent.width - 48 : implicitWidth)
    implicitWidth: Math.max(280, Math.min(640, implicitContentWidth + leftPadding + rightPadding))
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    horizontalPadding: 18
    verticalPadding: 14
    modal: false
    focus: false
    closePolicy: T.Popup.NoAutoClose

    // A screen reader meets the notice as a dialog (the role of every popup) holding the message;
    // the name goes on the popup's own item, as a popup takes no accessible properties itself.
    Component.onCompleted: contentItem.parent.Accessible.name = "Notice"

    Timer {
        id: hideTimer
        interval: notice.duration
        onTriggered: notice.close()
    }

    contentItem: Text {
        textFormat: Text.PlainText
        text: notice.text
        color: Theme.text
        font.family: Theme.fontFamily
        font.pixelSize: 14
        wrapMode: Text.Wrap
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }

    background: Rectangle {
        color: Theme.fill
        radius: Theme.noticeRadius
        border.width: 1
        border.color: Theme.outline
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 150 }
    }
}
