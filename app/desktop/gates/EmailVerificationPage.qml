import QtQuick
import QtQuick.Layouts
import Quillarno

// Waits for the signed-in user to open the verification link. `controller` reloads the user
// (verificationChecked), sends the e-mail again (verificationSent) and signs out.
GatePage {
    id: page

    required property var controller
    property string email: ""

    property bool busy: false
    property string message: ""

    title: "Verify your email"
    text: "Open the verification link sent to " + (email !== "" ? email : "your email") + ", then return here."

    function refresh() {
        if (busy)
            return;
        busy = true;
        message = "";
        controller.checkVerification();
    }

    function resend() {
        busy = true;
        controller.resendVerification();
    }

    Connections {
        target: page.controller
        function onVerificationChecked(text) {
            page.message = text;
            page.busy = false;
        }
        function onVerificationSent(text) {
            if (text !== "")
                notice.show(text);
            page.busy = false;
        }
    }

    // Coming back to the window checks again, unless a check runs.
    Connections {
        target: Qt.application
        function onStateChanged() {
            if (Qt.application.state === Qt.ApplicationActive && !page.busy)
                page.refresh();
        }
    }

    Component.onCompleted: verifiedButton.forceActiveFocus(Qt.TabFocusReason)

    Text {
        objectName: "message"
        textFormat: Text.PlainText
        Layout.fillWidth: true
        visible: text !== ""
        text: page.message
        color: Theme.setupColor
        font.family: Theme.fontFamily
        font.pixelSize: 13
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }
    FilledButton {
        id: verifiedButton
        objectName: "verifiedButton"
        Layout.fillWidth: true
        enabled: !page.busy
        text: page.busy ? "Checking…" : "I verified my email"
        onClicked: page.refresh()
    }
    TextButton {
        objectName: "resendButton"
        Layout.alignment: Qt.AlignHCenter
        enabled: !page.busy
        text: "Resend verification email"
        onClicked: page.resend()
    }
    TextButton {
        objectName: "signOutButton"
        Layout.alignment: Qt.AlignHCenter
        enabled: !page.busy
        text: "Sign out"
        onClicked: page.controller.signOut()
    }

    FloatingNotice {
        id: notice
        objectName: "notice"
    }
}
