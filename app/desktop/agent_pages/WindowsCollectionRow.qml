import QtQuick
import QtQuick.Layouts
import Quillarno

// One collection: its icon on a dark tile, its name, the summary text and an edit button.
RowLayout {
    id: collectionRow

    property var collection: ({})
    property string summary: ""
    property var editAction: null

    readonly property string iconName: {
        switch (collection ? collection.iconKey : "") {
        case "gaming":
            return "gamepad";
        case "work":
            return "briefcase";
        case "media":
            return "film";
        case "study":
            return "book";
        default:
            return "rocket";
        }
    }

    spacing: 14

    Rectangle {
        Layout.preferredWidth: 44
        Layout.preferredHeight: 44
        Layout.alignment: Qt.AlignTop
        radius: 12
        color: Theme.tile

        VectorIcon {
            objectName: "icon"
            anchors.centerIn: parent
            width: 22
            height: 22
            name: collectionRow.iconName
            color: Theme.tileForeground
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2

        AppText {
            objectName: "name"
            Layout.fillWidth: true
            text: collectionRow.collection ? (collectionRow.collection.name || "") : ""
            font.pixelSize: 15
            font.bold: true
            elide: Text.ElideRight
        }
        AppText {
            objectName: "summary"
            Layout.fillWidth: true
            text: collectionRow.summary
            visible: text !== ""
            color: Theme.muted
            font.pixelSize: 13
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }
    IconButton {
        objectName: "editButton"
        iconName: "edit"
        tooltip: "Edit collection"
        onClicked: {
            const run = collectionRow.editAction;
            if (typeof run === "function")
                run();
        }
    }
}
