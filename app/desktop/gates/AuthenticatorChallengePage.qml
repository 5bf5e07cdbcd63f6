import QtQuick
import QtQuick.Layouts
import Quillarno

// Asks for an authenticator code, or in recovery mode for one of the recovery codes.
// `controller` sends it (verifyFinished); completed() asks the gate to load again.
GatePage {
    id: page

    required property var controller

    property string code: ""
    property bool recoveryMode: false
    property bool busy: false
    property string errorText: ""

    signal completed

    iconName: "lock"
    title: "Two-step verification"
    text: recoveryMode ? "Enter one of your unused recovery codes." : "Enter the 6-digit code from your authenticator app."

    function submit() {
        const value = code.trim();
        if (busy || value === "")
            return;
        busy = true;
        errorText = "";
        controller.verify(value);
    }

    function flipMode() {
        recoveryMode = !recoveryMode;
        code = "";
        errorText = "";
    }

    Connections {
        target: page.controller
        function onVerifyFinished(error) {
            page.busy = false;
            if (error === "")
                page.completed();
            else
                page.errorText = error;
        }
    }

    // A new, empty field for each mode.
    Loader {
        objectName: "codeLoader"
        Layout.fillWidth: true
        sourceComponent: page.recoveryMode ? recoveryField : authenticatorField
    }
    Component {
        id: authenticatorField
        CodeField {
            objectName: "codeField"
            onTextChanged: page.code = text
            onSubmitted: page.submit()
        }
    }
    Component {
        id: recoveryField
        CodeField {
            objectName: "codeField"
            recovery: true
            onTextChanged: page.code = text
            onSubmitted: page.submit()
        }
    }

    ErrorText {
        objectName: "errorText"
        text: page.errorText
    }
    FilledButton {
        objectName: "verifyButton"
        Layout.fillWidth: true
        enabled: !page.busy
        text: page.busy ? "Checking…" : "Verify"
        onClicked: page.submit()
    }
    TextButton {
        objectName: "modeButton"
        Layout.alignment: Qt.AlignHCenter
        text: page.recoveryMode ? "Use authenticator code" : "Use a recovery code"
        onClicked: page.flipMode()
    }
    TextButton {
        objectName: "signOutButton"
        Layout.alignment: Qt.AlignHCenter
        text: "Sign out"
        onClicked: page.controller.signOutEverywhere()
    }
}
