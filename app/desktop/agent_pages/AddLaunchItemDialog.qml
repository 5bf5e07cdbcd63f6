import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Quillarno

// Adds a program by hand: a name, one path a line and the minimized switch. "Add" (or Enter in
// the name field) hands them to `submit`, which answers false for a blank name or no path; the
// dialog then stays open.
AppDialog {
    id: dialog

    property var submit: null

    function ask() {
        nameField.text = "";
        pathsArea.text = "";
        minimizedRow.checked = true;
        open();
    }

    function add() {
        const run = submit;
        if (typeof run === "function" && run(nameField.text, pathsArea.text, minimizedRow.checked))
            close();
    }

    title: "Add app or game"
    width: 560
    closePolicy: T.Popup.CloseOnEscape

    onOpened: nameField.forceActiveFocus()

    ColumnLayout {
        anchors.fill: parent
        spacing: 14

        FilledTextField {
            id: nameField
            objectName: "nameField"
            Layout.fillWidth: true
            label: "Name shown on phone"
            placeholderText: "Steam or a racing game"
            onAccepted: dialog.add()
        }
        FilledTextArea {
            id: pathsArea
            objectName: "pathsField"
            Layout.fillWidth: true
            label: "EXE file path"
            placeholderText: "C:\\Games\\Game\\game.exe"
        }
        FieldHelp {
            text: "Use one path per line to launch multiple programs together."
        }
        SwitchRow {
            id: minimizedRow
            objectName: "minimizedRow"
            Layout.fillWidth: true
            Layout.topMargin: 4
            title: "Launch minimized"
            subtitle: PlatformTexts.minimizeRequest
            checked: true
        }
    }

    footer: DialogFooter {
        OutlinedButton {
            objectName: "cancelButton"
            text: "Cancel"
            onClicked: dialog.reject()
        }
        FilledButton {
            objectName: "addButton"
            text: "Add"
            onClicked: dialog.add()
        }
    }
}
