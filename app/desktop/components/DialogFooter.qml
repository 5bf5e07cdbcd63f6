import QtQuick

// The button row at the bottom of a dialog, aligned to the end.
Item {
    default property alias buttons: row.data

    implicitWidth: row.implicitWidth + 48
    implicitHeight: row.implicitHeight + 32

    Row {
        id: row
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.top: parent.top
        anchors.topMargin: 8
        spacing: 10
    }
}
