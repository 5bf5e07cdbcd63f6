import QtQuick

// Stand-in for the C++ two-step verification controller (MfaGateState). It starts open; its
// values are writable and every call is recorded in `calls`.
QtObject {
    property string step: "open"
    property string message: ""

    property var calls: []

    signal setupLoaded(string secret, string uri, string error)
    signal enableFinished(var recoveryCodes, string error)
    signal verifyFinished(string error)

    function record(name, args) {
        calls = calls.concat([{ "name": name, "args": args }]);
    }
    function callsNamed(name) {
        return calls.filter(call => call.name === name);
    }

    function load() {
        record("load", []);
    }
    function beginSetup() {
        record("beginSetup", []);
    }
    function enable(code) {
        record("enable", [code]);
    }
    function verify(code) {
        record("verify", [code]);
    }
    function signOutEverywhere() {
        record("signOutEverywhere", []);
    }
}
