import QtQuick

// Stand-in for the C++ sign-in gate controller (AccountGateState). It starts with a verified user
// signed in, so the gate chain lets the user through; its values are writable and every call is
// recorded in `calls`.
QtObject {
    property string step: "passed"
    property string uid: "user-1"
    property string email: "ada@example.com"

    property var calls: []

    signal accountActionFinished(string error)
    signal verificationChecked(string message)
    signal verificationSent(string notice)
    signal signOutFailed(string message)

    function record(name, args) {
        calls = calls.concat([{ "name": name, "args": args }]);
    }
    function callsNamed(name) {
        return calls.filter(call => call.name === name);
    }

    function createAccount(email, password) {
        record("createAccount", [email, password]);
    }
    function signIn(email, password) {
        record("signIn", [email, password]);
    }
    function sendPasswordReset(email) {
        record("sendPasswordReset", [email]);
    }
    function checkVerification() {
        record("checkVerification", []);
    }
    function resendVerification() {
        record("resendVerification", []);
    }
    function signOut() {
        record("signOut", []);
    }
}
