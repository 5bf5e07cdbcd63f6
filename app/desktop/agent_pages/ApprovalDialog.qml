import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Quillarno

// Asks the user to approve a phone that wants to pair, with the code the phone shows. It cannot be
// dismissed by clicking outside; Escape and "Deny" deny, "Approve phone" and Enter in the field
// approve with the entered code, trimmed.
AppDialog {
    id: dialog

    property string requestId: ""
    property string line: ""

    signal approved(string requestId, string code)
    signal denied(string requestId)

    function ask(id, text) {
        requestId = id;
        line = text;
        codeField.text = "";
        open();
    }

    title: "Approve phone connection"
    width: 480
    closePolicy: T.Popup.CloseOnEscape

    onOpened: codeField.forceActiveFocus()
    onAccepted: approved(requestId, codeField.text.trim())
    onRejected: denied(requestId)

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        AppText {
            objectName: "requestLine"
            Layout.fillWidth: true
            text: dialog.line
            font.pixelSize: 15
            font.bold: true
            wrapMode: Text.Wrap
        }
        AppText {
            Layout.fillWidth: true
            text: "Enter the six-digit code shown on that phone. Only approve a phone you control."
            color: Theme.muted
            wrapMode: Text.Wrap
        }
        FilledTextField {
            id: codeField
            objectName: "codeField"
            Layout.fillWidth: true
            Layout.topMargin: 6
            label: "Phone confirmation code"
            maximumLength: 6
            inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText
            onAccepted: dialog.accept()
        }
    }

    footer: DialogFooter {
        OutlinedButton {
            objectName: "denyButton"
            text: "Deny"
            onClicked: dialog.reject()
        }
        FilledButton {
            objectName: "approveButton"
            text: "Approve phone"
            onClicked: dialog.accept()
        }
    }
}
