import QtQuick

// Stand-in for the C++ update gate controller (UpdateGateState). No update is required; its
// values are writable and every call is recorded in `calls`.
QtObject {
    property bool checking: false
    property bool updateRequired: false
    property string requiredVersion: ""
    property string releaseNotes: ""
    property bool busy: false
    property bool hasProgress: false
    property real progress: 0
    property string sizeText: "Starting secure download…"
    property string statusText: "Connecting to the update service…"
    property string errorText: ""

    property var calls: []

    signal notice(string text)

    function record(name, args) {
        calls = calls.concat([{ "name": name, "args": args }]);
    }
    function callsNamed(name) {
        return calls.filter(call => call.name === name);
    }

    function checkForUpdate(manual) {
        record("checkForUpdate", [manual]);
    }
    function downloadAndInstall() {
        record("downloadAndInstall", []);
    }
}
