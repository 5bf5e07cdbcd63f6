import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Quillarno

// Asks before a change: a title, a sentence, "Cancel" and a confirm button. Only the confirm
// button runs the action; Escape and "Cancel" close it without running anything.
AppDialog {
    id: dialog

    property string text: ""
    property string confirmText: ""
    property var action: null

    function ask(title, text, confirmText, action) {
        dialog.title = title;
        dialog.text = text;
        dialog.confirmText = confirmText;
        dialog.action = action;
        open();
    }

    width: 460
    closePolicy: T.Popup.CloseOnEscape

    onOpened: cancelButton.forceActiveFocus()
    onAccepted: {
        const run = action;
        action = null;
        if (typeof run === "function")
            run();
    }
    onRejected: action = null

    ColumnLayout {
        anchors.fill: parent

        AppText {
            objectName: "text"
            Layout.fillWidth: true
            text: dialog.text
            color: Theme.muted
            wrapMode: Text.Wrap
        }
    }

    footer: DialogFooter {
        OutlinedButton {
            id: cancelButton
            objectName: "cancelButton"
            text: "Cancel"
            onClicked: dialog.reject()
        }
        FilledButton {
            objectName: "confirmButton"
            text: dialog.confirmText
            fillColor: Theme.danger
            foreground: Theme.dark ? "#17191D" : "#FFFFFF"
            onClicked: dialog.accept()
        }
    }
}
