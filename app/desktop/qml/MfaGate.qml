import QtQuick

// Two-step verification gate. Lets every user through for now.
Item {
    id: gate

    property Component content: null

    Loader {
        objectName: "contentLoader"
        anchors.fill: parent
        sourceComponent: gate.content
    }
}
