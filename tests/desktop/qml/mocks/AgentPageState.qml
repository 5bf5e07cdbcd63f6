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
    property bool pairable: false
    property string hostName: "desk-pc"
    property string pairingName: ""
    // The controller derives these; here they follow the same rules in their simplest form, or a
    // test sets them.
    readonly property var filteredLaunchItems: {
        const filter = appQuery.trim().toLowerCase();
        return launchItems.filter(item => filter === "" || item.name.toLowerCase().includes(filter)
                                  || item.source.toLowerCase().includes(filter));
    }
    property var collectionSummaries: collections.map(collection => collection.summary || "")
    property var overviewSummaries: collections.map(collection => collection.overviewSummary || "")
    property int offersMade: 0

    property var calls: []

    signal approvalRequested(string requestId, string line)
    signal notice(string text)
    signal pairingSettingsEditRequested
    signal collectionEditRequested(var collection)
    signal launchItemAddRequested
    signal launchItemEditRequested(var item)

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

    function ensurePairingOffer() {
        record("ensurePairingOffer", []);
        if (pairable && pairingOfferText === "")
            refreshPairingOffer();
    }

    function refreshPairingOffer() {
        record("refreshPairingOffer", []);
        offersMade += 1;
        pairingOfferText = "TESSARAN2:offer-" + offersMade;
    }

    function editPairingSettings() {
        record("editPairingSettings", []);
        pairingSettingsEditRequested();
    }

    function savePairingSettings(name, mac, broadcast) {
        record("savePairingSettings", [name, mac, broadcast]);
    }

    function editDesktopCollection(id) {
        record("editDesktopCollection", [id]);
        if (launchItems.length === 0) {
            status = "Discover apps first, then create a collection.";
            return;
        }
        const found = collections.find(collection => collection.id === id);
        collectionEditRequested(found ? found : ({}));
    }

    function selectAllLaunchItems(selection) {
        record("selectAllLaunchItems", [selection]);
        const all = selection.slice();
        for (const item of launchItems) {
            if (all.indexOf(item.id) < 0)
                all.push(item.id);
        }
        return all;
    }

    function saveDesktopCollection(id, name, description, itemIds, launchWithWindows) {
        record("saveDesktopCollection", [id, name, description, itemIds, launchWithWindows]);
        return name.trim() !== "" && itemIds.length > 0;
    }

    function addLaunchItem() {
        record("addLaunchItem", []);
        launchItemAddRequested();
    }

    function saveNewLaunchItem(name, pathsText, minimized) {
        record("saveNewLaunchItem", [name, pathsText, minimized]);
        return name.trim() !== "" && pathsText.split(/\r?\n/).some(line => line.trim() !== "");
    }

    function editLaunchItem(id) {
        record("editLaunchItem", [id]);
        const found = launchItems.find(item => item.id === id);
        if (found)
            launchItemEditRequested(found);
    }

    function saveLaunchItemEdit(id, name, minimized) {
        record("saveLaunchItemEdit", [id, name, minimized]);
    }

    function removeLaunchItem(id) {
        record("removeLaunchItem", [id]);
    }

    function requestApproval(requestId, line) {
        approvalOpen = true;
        approvalRequested(requestId, line);
    }
}
