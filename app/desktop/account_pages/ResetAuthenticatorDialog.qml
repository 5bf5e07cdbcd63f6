import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Quillarno

// Asks for a current authenticator code or a recovery code before two-step verification is turned
// off. "Reset" hands the trimmed code to resetRequested and waits, busy, for finish(): an error
// keeps the dialog open with it, success closes it with accepted(). Enter in the field does
// nothing.
AppDialog {
    id: dialog

    property bool busy: false
    property string errorText: ""

    signal resetRequested(string code)

    function ask() {
        busy = false;
        errorText = "";
        codeField.text = "";
        open();
    }

    function submit() {
        if (busy)
            return;
        busy = true;
        resetRequested(codeField.text.trim());
    }

    // The answer to the last request: an empty error on success.
    function finish(error) {
        if (!busy)
            return;
        busy = false;
        errorText = error;
        if (error === "") {
            accept();
            return;
        }
        // Ready for another try: typing replaces the refused code.
        codeField.forceActiveFocus();
        codeField.selectAll();
    }

    title: "Reset authenticator"
    width: 480
    // A running reset is waited for: its success signs the user out.
    closePolicy: busy ? T.Popup.NoAutoClose : T.Popup.CloseOnEscape

    onOpened: codeField.forceActiveFocus()

    ColumnLayout {
        anchors.fill: parent
        spacing: 14

        AppText {
            objectName: "text"
            Layout.fillWidth: true
            text: "Enter a current code (or a recovery code). You will be signed out and asked to set up a new authenticator."
            color: Theme.muted
            wrapMode: Text.Wrap
        }
        CodeField {
            id: codeField
            objectName: "codeField"
            Layout.fillWidth: true
            Layout.topMargin: 4
            recovery: true
        }
        ErrorText {
            objectName: "errorText"
            text: dialog.errorText
        }
    }

    footer: DialogFooter {
        OutlinedButton {
            objectName: "cancelButton"
            text: "Cancel"
            enabled: !dialog.busy
            onClicked: dialog.reject()
        }
        FilledButton {
            objectName: "resetButton"
            text: "Reset"
            enabled: !dialog.busy
            busy: dialog.busy
            onClicked: dialog.submit()
        }
    }
}
