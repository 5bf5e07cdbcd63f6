import QtQuick
import QtQuick.Layouts
import Quillarno

// The sign-in page, in sign-in or create mode. `controller` runs the Firebase calls and answers
// each with accountActionFinished(error); a sign-out that left the saved sign-in behind arrives
// as signOutFailed(message).
GatePage {
    id: page

    required property var controller

    property bool createMode: false
    property bool busy: false
    property bool showPassword: false
    property string errorText: ""
    property string emailError: ""
    property string passwordError: ""
    property string confirmError: ""
    // What the running request shows when it succeeds.
    property string _successNotice: ""

    title: createMode ? "Create your account" : "Welcome back"
    text: "Sign in to connect and control your PC."

    function validatePassword(value) {
        if (value === "")
            return "Enter your password.";
        if (createMode && value.length < 8)
            return "Use at least 8 characters.";
        return "";
    }

    // The field checks, all at once; true when every field passes.
    function validate() {
        emailError = emailField.text.indexOf("@") >= 0 ? "" : "Enter a valid email address.";
        passwordError = validatePassword(passwordField.text);
        confirmError = !createMode || confirmField.text === passwordField.text ? "" : "Passwords do not match.";
        return emailError === "" && passwordError === "" && confirmError === "";
    }

    // Runs one request unless one is running; false when it was ignored.
    function run(action, successNotice) {
        if (busy)
            return false;
        busy = true;
        errorText = "";
        _successNotice = successNotice || "";
        action();
        return true;
    }

    function submitEmail() {
        if (!validate())
            return;
        const email = emailField.text.trim();
        const password = passwordField.text;
        if (createMode)
            run(() => controller.createAccount(email, password));
        else
            run(() => controller.signIn(email, password));
    }

    function resetPassword() {
        const email = emailField.text.trim();
        if (email === "") {
            errorText = "Enter your email address first.";
            return;
        }
        run(() => controller.sendPasswordReset(email), "If this address has an account, a reset link has been sent.");
    }

    function flipMode() {
        createMode = !createMode;
        errorText = "";
    }

    Connections {
        target: page.controller
        function onAccountActionFinished(error) {
            if (!page.busy)
                return;
            page.busy = false;
            if (error !== "")
                page.errorText = error;
            else if (page._successNotice !== "")
                notice.show(page._successNotice);
        }
        function onSignOutFailed(message) {
            page.errorText = message;
        }
    }

    Component.onCompleted: emailField.forceActiveFocus()

    FilledTextField {
        id: emailField
        objectName: "emailField"
        Layout.fillWidth: true
        label: "Email address"
        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
        Keys.onReturnPressed: passwordField.forceActiveFocus()
        Keys.onEnterPressed: passwordField.forceActiveFocus()
    }
    ErrorText {
        objectName: "emailError"
        Layout.topMargin: -8
        text: page.emailError
    }

    FilledTextField {
        id: passwordField
        objectName: "passwordField"
        Layout.fillWidth: true
        label: "Password"
        rightPadding: 52
        echoMode: page.showPassword ? TextInput.Normal : TextInput.Password
        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
        Keys.onReturnPressed: page.createMode ? confirmField.forceActiveFocus() : page.submitEmail()
        Keys.onEnterPressed: page.createMode ? confirmField.forceActiveFocus() : page.submitEmail()

        IconButton {
            objectName: "showPasswordButton"
            anchors.right: parent.right
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            iconName: page.showPassword ? "eye-off" : "eye"
            tooltip: page.showPassword ? "Hide password" : "Show password"
            // Reached with Tab; a click leaves the focus in the field.
            focusPolicy: Qt.TabFocus
            onClicked: page.showPassword = !page.showPassword
        }
    }
    ErrorText {
        objectName: "passwordError"
        Layout.topMargin: -8
        text: page.passwordError
    }

    FilledTextField {
        id: confirmField
        objectName: "confirmField"
        Layout.fillWidth: true
        visible: page.createMode
        label: "Confirm password"
        echoMode: page.showPassword ? TextInput.Normal : TextInput.Password
        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
        Keys.onReturnPressed: page.submitEmail()
        Keys.onEnterPressed: page.submitEmail()
    }
    ErrorText {
        objectName: "confirmError"
        Layout.topMargin: -8
        text: page.createMode ? page.confirmError : ""
    }

    TextButton {
        objectName: "forgotPasswordButton"
        Layout.alignment: Qt.AlignRight
        visible: !page.createMode
        enabled: !page.busy
        text: "Forgot password?"
        onClicked: page.resetPassword()
    }

    ErrorText {
        objectName: "errorText"
        text: page.errorText
    }

    FilledButton {
        objectName: "submitButton"
        Layout.fillWidth: true
        enabled: !page.busy
        busy: page.busy
        text: page.busy ? "" : page.createMode ? "Create account" : "Sign in"
        Accessible.name: page.createMode ? "Create account" : "Sign in"
        onClicked: page.submitEmail()
    }
    TextButton {
        objectName: "modeButton"
        Layout.alignment: Qt.AlignHCenter
        enabled: !page.busy
        text: page.createMode ? "Already have an account? Sign in" : "New here? Create an account"
        onClicked: page.flipMode()
    }
    AppText {
        objectName: "footnote"
        Layout.fillWidth: true
        Layout.topMargin: 4
        text: "Your password is handled by Firebase Authentication and is never stored in this app."
        color: Theme.muted
        font.pixelSize: 12
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }

    FloatingNotice {
        id: notice
        objectName: "notice"
    }
}
