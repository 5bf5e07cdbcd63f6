import QtQuick

// Update gate. No update blocks the app for now, so it shows its content.
Item {
    id: gate

    property Component content: null

    Loader {
        objectName: "contentLoader"
        anchors.fill: parent
        sourceComponent: gate.content
    }
}
