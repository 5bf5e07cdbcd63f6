import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillarno

// Sets up two-step verification: the authenticator's QR code and the first code, then the
// recovery codes, shown only here. `controller` makes the service calls (setupLoaded,
// enableFinished); completed() asks the gate to load again.
GatePage {
    id: page

    required property var controller

    property string code: ""
    property string secret: ""
    property string uri: ""
    property var recoveryCodes: []
    property bool codesSaved: false
    property bool busy: false
    property string errorText: ""

    readonly property bool hasSetup: uri !== ""
    readonly property bool showingCodes: recoveryCodes.length > 0

    signal completed

    iconName: showingCodes ? "key" : "shield"
    title: showingCodes ? "Save your recovery codes" : "Secure your account"
    text: showingCodes
          ? "If you lose your phone, each code can be used once instead of an authenticator code. They are shown only now."
          : "Open an authenticator app (Google Authenticator, Microsoft Authenticator, Aegis…), add an account by scanning this QR code, then enter the 6-digit code it shows."

    function begin() {
        busy = true;
        errorText = "";
        controller.beginSetup();
    }

    function confirm() {
        if (busy)
            return;
        const value = code.trim();
        if (value.length !== 6)
            return;
        busy = true;
        errorText = "";
        controller.enable(value);
    }

    Connections {
        target: page.controller
        function onSetupLoaded(secret, uri, error) {
            if (error !== "") {
                page.errorText = error;
            } else {
                page.secret = secret;
                page.uri = uri;
            }
            page.busy = false;
        }
        function onEnableFinished(codes, error) {
            if (error !== "")
                page.errorText = error;
            else
                page.recoveryCodes = codes;
            page.busy = false;
            if (page.showingCodes)
                savedCheck.forceActiveFocus(Qt.TabFocusReason);
        }
    }

    Component.onCompleted: begin()

    // First part: the authenticator.
    BusyIndicator {
        objectName: "setupProgress"
        Accessible.name: "Loading"
        Layout.alignment: Qt.AlignHCenter
        visible: !page.showingCodes && !page.hasSetup && page.busy
        running: visible
        Material.accent: Theme.accent
    }
    FilledButton {
        objectName: "tryAgainButton"
        Layout.alignment: Qt.AlignHCenter
        visible: !page.showingCodes && !page.hasSetup && !page.busy
        text: "Try again"
        onClicked: page.begin()
    }
    ErrorText {
        objectName: "beginError"
        text: !page.showingCodes && !page.hasSetup ? page.errorText : ""
    }

    Rectangle {
        objectName: "qrFrame"
        Layout.alignment: Qt.AlignHCenter
        visible: !page.showingCodes && page.hasSetup
        width: 190 + 2 * 14
        height: width
        radius: 16
        color: "white"
        border.width: Theme.dark ? 0 : 1
        border.color: Theme.outline

        QrCodeView {
            objectName: "qrCode"
            moduleColor: "black"
            anchors.centerIn: parent
            width: 190
            height: 190
            text: page.uri
            Accessible.role: Accessible.Graphic
            Accessible.name: "QR code for your authenticator app"
        }
    }
    TextButton {
        objectName: "copySetupKeyButton"
        Layout.alignment: Qt.AlignHCenter
        visible: !page.showingCodes && page.hasSetup
        text: "Copy setup key instead"
        onClicked: SecretClipboard.copy(page.secret)
    }
    Loader {
        objectName: "setupCodeLoader"
        Layout.fillWidth: true
        active: !page.showingCodes && page.hasSetup
        visible: active
        sourceComponent: CodeField {
            objectName: "codeField"
            onTextChanged: page.code = text
            onSubmitted: page.confirm()
        }
    }
    ErrorText {
        objectName: "errorText"
        text: !page.showingCodes && page.hasSetup ? page.errorText : ""
    }
    FilledButton {
        objectName: "turnOnButton"
        Layout.fillWidth: true
        visible: !page.showingCodes && page.hasSetup
        enabled: !page.busy
        text: page.busy ? "Checking…" : "Turn on authenticator"
        onClicked: page.confirm()
    }

    // Second part: the recovery codes.
    Rectangle {
        objectName: "codesBox"
        Layout.fillWidth: true
        visible: page.showingCodes
        implicitHeight: codesColumn.implicitHeight + 32
        radius: 12
        color: Theme.dark ? "#0B0D10" : "#23272E"

        Column {
            id: codesColumn
            anchors.centerIn: parent
            spacing: 6

            Repeater {
                model: page.recoveryCodes
                TextEdit {
                    required property string modelData
                    objectName: "recoveryCode"
                    textFormat: TextEdit.PlainText
                    text: modelData
                    readOnly: true
                    selectByMouse: true
                    color: "#F1F2F4"
                    selectionColor: "#454B54"
                    font.family: "monospace"
                    font.pixelSize: 16
                    font.letterSpacing: 1
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData
                }
            }
        }
    }
    TextButton {
        objectName: "copyCodesButton"
        Layout.alignment: Qt.AlignHCenter
        visible: page.showingCodes
        text: "Copy codes"
        onClicked: SecretClipboard.copy(page.recoveryCodes.join("\n"))
    }
    CheckRow {
        id: savedCheck
        objectName: "savedCheck"
        Layout.fillWidth: true
        visible: page.showingCodes
        text: "I saved these codes somewhere safe"
        onCheckedChanged: page.codesSaved = checked
    }
    FilledButton {
        objectName: "continueButton"
        Layout.fillWidth: true
        visible: page.showingCodes
        enabled: page.codesSaved
        text: "Continue"
        onClicked: page.completed()
    }

    TextButton {
        objectName: "signOutButton"
        Layout.alignment: Qt.AlignHCenter
        visible: !page.showingCodes
        text: "Sign out"
        onClicked: page.controller.signOutEverywhere()
    }
}
