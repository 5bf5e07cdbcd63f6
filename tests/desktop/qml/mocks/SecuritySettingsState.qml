import QtQuick

// Stand-in for the security page's C++ controller (SecuritySettingsState). It starts with nothing
// loaded outside the admin view; its values are writable and every call is recorded in `calls`.
QtObject {
    property string accountName: "ada@example.com"
    property bool pcsLoaded: false
    property var pcs: []
    property string pcsError: ""
    property bool adminView: false
    property bool phonesLoaded: false
    property var activePhones: []
    property var removedPhones: []
    property string phonesError: ""

    property var calls: []

    signal resetFinished(string error)

    function record(name, args) {
        calls = calls.concat([{ "name": name, "args": args }]);
    }
    function callsNamed(name) {
        return calls.filter(call => call.name === name);
    }

    function refresh() {
        record("refresh", []);
    }
    function unlink(id) {
        record("unlink", [id]);
    }
    function removeClient(id) {
        record("removeClient", [id]);
    }
    function restoreClient(id) {
        record("restoreClient", [id]);
    }
    function reset(code) {
        record("reset", [code]);
    }
    function signOutEverywhere() {
        record("signOutEverywhere", []);
    }
}
