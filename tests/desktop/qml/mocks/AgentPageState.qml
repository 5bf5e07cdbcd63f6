import QtQuick

// Stand-in for the C++ desktop controller (AgentPageState) in the Qt Quick tests. Its values are
// writable so a test can put the frame into any state; every call is recorded in `calls`.
QtObject {
    property bool ready: false
    property string ipv4Summary: "…"
    property string agentIp: ""
    property string pcName: "WORKSTATION"
    property string mac: ""
    property string broadcast: ""
    property string remoteRelayUrl: ""
    property bool networkDetected: false
    property string status: "Starting the background agent…"
    property bool scanning: false
    property string appQuery: ""
    property int pageIndex: 0
    property var launchItems: []
    property var collections: []
    property string pairingOfferText: ""
    property bool approvalOpen: false

    property var calls: []

    signal approvalRequested(string requestId, string line)
    signal notice(string text)

    function record(name, args) {
        calls = calls.concat([{ "name": name, "args": args }]);
    }

    function callsNamed(name) {
        return calls.filter(call => call.name === name);
    }

    function start() {
        record("start", []);
    }

    function discoverPrograms() {
        record("discoverPrograms", []);
    }

    function enableAutoStart() {
        record("enableAutoStart", []);
    }

    function setPageIndex(index) {
        record("setPageIndex", [index]);
        pageIndex = Math.max(0, Math.min(6, index));
    }

    function approvePairing(requestId, code) {
        record("approvePairing", [requestId, code]);
        approvalOpen = false;
    }

    function denyPairing(requestId) {
        record("denyPairing", [requestId]);
        approvalOpen = false;
    }

    function requestApproval(requestId, line) {
        approvalOpen = true;
        approvalRequested(requestId, line);
    }
}
