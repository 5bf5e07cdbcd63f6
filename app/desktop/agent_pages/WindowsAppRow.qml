import QtQuick
import QtQuick.Layouts
import Quillarno

// One launch item: an apps icon on a dark tile, its name, a one-line summary, and edit and remove
// buttons.
RowLayout {
    id: appRow

    property var item: ({})
    property var editAction: null
    property var removeAction: null

    readonly property int pathCount: item && Array.isArray(item.paths) ? item.paths.length : 0
    readonly property string summary: pathCount + " launch target" + (pathCount === 1 ? "" : "s") + "  ·  "
                                      + (item && item.minimized ? "Starts minimized" : "Visible window")

    spacing: 14

    Rectangle {
        Layout.preferredWidth: 44
        Layout.preferredHeight: 44
        radius: 12
        color: Theme.tile

        VectorIcon {
            anchors.centerIn: parent
            width: 22
            height: 22
            name: "apps"
            color: Theme.tileForeground
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2

        AppText {
            objectName: "name"
            Layout.fillWidth: true
            text: appRow.item ? (appRow.item.name || "") : ""
            font.pixelSize: 15
            font.bold: true
            elide: Text.ElideRight
        }
        AppText {
            objectName: "summary"
            Layout.fillWidth: true
            text: appRow.summary
            color: Theme.muted
            font.pixelSize: 13
            elide: Text.ElideRight
        }
    }
    IconButton {
        objectName: "editButton"
        iconName: "edit"
        tooltip: "Rename or customize"
        onClicked: {
            const run = appRow.editAction;
            if (typeof run === "function")
                run();
        }
    }
    IconButton {
        objectName: "removeButton"
        iconName: "delete"
        tooltip: "Remove from library"
        foreground: Theme.danger
        onClicked: {
            const run = appRow.removeAction;
            if (typeof run === "function")
                run();
        }
    }
}
