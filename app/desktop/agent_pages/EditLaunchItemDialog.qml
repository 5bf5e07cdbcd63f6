import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Quillarno

// Renames a launch item and sets its minimized switch; "Save" hands the item's id, the name as
// typed and the switch to `saved`.
AppDialog {
    id: dialog

    property string itemId: ""

    signal saved(string itemId, string name, bool minimized)

    function edit(item) {
        itemId = item.id;
        nameField.text = item.name || "";
        minimizedRow.checked = !!item.minimized;
        open();
    }

    title: "Customize launch item"
    width: 520
    closePolicy: T.Popup.CloseOnEscape

    onOpened: nameField.forceActiveFocus()
    onAccepted: saved(itemId, nameField.text, minimizedRow.checked)

    ColumnLayout {
        anchors.fill: parent
        spacing: 14

        FilledTextField {
            id: nameField
            objectName: "nameField"
            Layout.fillWidth: true
            label: "Name shown on phone"
            onAccepted: dialog.accept()
        }
        SwitchRow {
            id: minimizedRow
            objectName: "minimizedRow"
            Layout.fillWidth: true
            title: "Launch minimized"
            subtitle: "Turn this off for games or apps that need a visible window"
        }
    }

    footer: DialogFooter {
        OutlinedButton {
            objectName: "cancelButton"
            text: "Cancel"
            onClicked: dialog.reject()
        }
        FilledButton {
            objectName: "saveButton"
            text: "Save"
            onClicked: dialog.accept()
        }
    }
}
