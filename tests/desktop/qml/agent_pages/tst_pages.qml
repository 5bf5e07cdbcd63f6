pragma ComponentBehavior: Bound
import QtQuick
import QtTest
import Quillarno
import "../mocks" as Mocks

// The agent pages 0 to 4 in the frame, on the controller's stand-in.
Item {
    id: root
    width: 1360
    height: 820

    Component {
        id: pageStateComponent
        Mocks.AgentPageState {}
    }

    Component {
        id: frameComponent
        DesktopFrame {
            width: root.width
            height: root.height
        }
    }

    TestCase {
        name: "AgentPages"
        when: windowShown

        property var state: null
        property var frame: null

        readonly property var sampleItems: [
            { id: "aaaaaaaaaaaa", name: "Steam", paths: ["steam.exe"], minimized: true, source: "discovered" },
            { id: "bbbbbbbbbbbb", name: "Editor", paths: ["a", "b", "c"], minimized: false, source: "discovered" },
            { id: "cccccccccccc", name: "Notes", paths: [], minimized: true, source: "manual" }
        ]

        function collection(n) {
            return { id: "c0000000000" + n, name: "Collection " + n, description: "", iconKey: "rocket",
                     itemIds: [], summary: "full " + n, overviewSummary: "short " + n };
        }

        function init() {
            failOnWarning(/.+/);
            state = createTemporaryObject(pageStateComponent, root);
            frame = createTemporaryObject(frameComponent, root, { page: state });
            waitForRendering(frame);
        }

        function showPage(index) {
            state.pageIndex = index;
            const pageItem = findChild(frame, "pageLoader").item;
            verify(pageItem);
            compare(pageItem.pageIndex, index);
            settle();
            return pageItem;
        }

        // Lets the layouts place what changed.
        function settle() {
            wait(50);
        }

        // Scrolls the item into view first, as the keyboard focus would.
        function click(item) {
            settle();
            findChild(frame, "pageArea").ensureVisible(item);
            settle();
            mouseClick(item);
        }

        function child(parent, name) {
            const item = findChild(parent, name);
            verify(item, "no item named " + name);
            return item;
        }

        function rows(parent, repeaterName) {
            const repeater = child(parent, repeaterName);
            const list = [];
            for (let i = 0; i < repeater.count; ++i)
                list.push(repeater.itemAt(i));
            return list;
        }

        // --- Overview

        function test_overview_before_start_up() {
            const page = showPage(0);
            state.pcName = "";
            compare(child(page, "pcName").text, "desk-pc", "the host name while the PC name is empty");
            state.pcName = "Study";
            compare(child(page, "pcName").text, "Study");
            compare(child(page, "networkMetric").value, "Detecting…");
            compare(child(page, "readiness").label, "Setup needed");
            compare(child(page, "appsMetric").value, "0");
            compare(child(page, "collectionsMetric").value, "0");
            verify(child(page, "emptyCollections").visible);
            compare(child(page, "emptyCollections").title, "No collections yet");
            compare(child(page, "emptyCollections").text, "Create one to group apps and games.");
            compare(child(page, "status").maximumLineCount, 2);
            compare(child(page, "status").elide, Text.ElideRight);
        }

        function test_overview_metric_cards_fill_one_row_in_thirds() {
            const page = showPage(0);
            state.ready = true;
            state.agentIp = "192.168.1.20";
            state.launchItems = sampleItems;
            settle();
            compare(child(page, "networkMetric").value, "192.168.1.20");
            compare(child(page, "readiness").label, "Agent ready");
            compare(child(page, "appsMetric").value, "3");
            const metrics = child(page, "metrics");
            const cards = ["appsMetric", "collectionsMetric", "networkMetric"].map(name => child(page, name));
            for (const card of cards) {
                fuzzyCompare(card.width, (metrics.width - 24) / 3, 1);
                compare(card.y, cards[0].y, "one row");
            }
            fuzzyCompare(cards[1].x - cards[0].x - cards[0].width, 12, 1);
        }

        function test_overview_lists_the_first_four_collections() {
            const page = showPage(0);
            state.collections = [1, 2, 3, 4, 5, 6].map(n => collection(n));
            settle();
            compare(child(page, "collectionsMetric").value, "6");
            verify(!child(page, "emptyCollections").visible);
            const shown = rows(page, "collectionRows");
            compare(shown.length, 4);
            compare(shown[3].collection.name, "Collection 4");
            compare(findChild(shown[0], "summary").text, "short 1");
            click(findChild(shown[1], "editButton"));
            compare(state.callsNamed("editDesktopCollection")[0].args, ["c00000000002"]);
            click(child(page, "viewAll"));
            compare(state.pageIndex, 2);
            compare(rows(showPage(2), "collectionRows").length, 6, "the collections page lists all six");
        }

        function test_overview_panels_side_by_side() {
            const page = showPage(0);
            const actions = child(page, "quickActions");
            const collections = child(page, "yourCollections");
            compare(actions.width, collections.width);
            compare(actions.y, collections.y);
            fuzzyCompare(collections.x - actions.x - actions.width, 16, 1);
            verify(collections.width < 680);
            // Narrower than 680: "View all" stands below the panel's title, at its end.
            const title = child(collections, "title");
            const viewAll = child(page, "viewAll");
            const titleBottom = title.mapToItem(collections, 0, title.height).y;
            verify(viewAll.mapToItem(collections, 0, 0).y >= titleBottom, "below the title");
            fuzzyCompare(viewAll.mapToItem(collections, viewAll.width, 0).x, collections.width - collections.padding, 1);
        }

        function test_overview_quick_actions() {
            const page = showPage(0);
            click(child(page, "createAction"));
            compare(state.callsNamed("editDesktopCollection")[0].args, [""]);
            compare(state.status, "Discover apps first, then create a collection.");
            click(child(page, "scanAction"));
            compare(state.callsNamed("discoverPrograms").length, 1);
            state.scanning = true;
            compare(child(page, "scanAction").title, "Scanning apps…");
            click(child(page, "scanAction"));
            compare(state.callsNamed("discoverPrograms").length, 1, "no action while scanning");
            click(child(page, "openSettings"));
            compare(state.pageIndex, 4);
            showPage(0);
            click(child(findChild(frame, "pageLoader").item, "pairAction"));
            compare(state.pageIndex, 3);
        }

        // --- App library

        function test_apps_empty_library() {
            const page = showPage(1);
            compare(child(page, "libraryPanel").title, "0 apps");
            verify(child(page, "emptyLibrary").visible);
            compare(child(page, "emptyLibrary").title, "Your library is empty");
            compare(child(page, "emptyLibrary").text, "Scan the applications menu or add a program manually.");
            verify(!child(page, "noMatches").visible);
        }

        function test_apps_search_filters_and_counts_the_whole_library() {
            const page = showPage(1);
            state.launchItems = sampleItems;
            compare(rows(page, "appRows").length, 3);
            const field = child(page, "searchField");
            compare(field.placeholderText, "Search your app library");
            click(field);
            keyClick(Qt.Key_M);
            keyClick(Qt.Key_A);
            keyClick(Qt.Key_N);
            compare(state.appQuery, "man");
            const shown = rows(page, "appRows");
            compare(shown.length, 1);
            compare(shown[0].item.name, "Notes");
            compare(child(page, "libraryPanel").title, "3 apps", "the whole library, not the matches");
            keyClick(Qt.Key_Z);
            compare(rows(page, "appRows").length, 0);
            verify(child(page, "noMatches").visible);
            compare(child(page, "noMatches").title, "No matching apps");
            compare(child(page, "noMatches").text, "Try another name or clear your search.");
            verify(!child(page, "emptyLibrary").visible);
        }

        function test_apps_field_shows_the_kept_query() {
            state.appQuery = "steam";
            state.launchItems = sampleItems;
            const page = showPage(1);
            compare(child(page, "searchField").text, "steam");
            compare(rows(page, "appRows").length, 1);
        }

        function test_apps_rows_and_buttons() {
            const page = showPage(1);
            state.launchItems = sampleItems;
            settle();
            const shown = rows(page, "appRows");
            compare(findChild(shown[0], "summary").text, "1 launch target  ·  Starts minimized");
            compare(findChild(shown[1], "summary").text, "3 launch targets  ·  Visible window");
            compare(findChild(shown[2], "summary").text, "0 launch targets  ·  Starts minimized");
            click(findChild(shown[1], "editButton"));
            compare(state.callsNamed("editLaunchItem")[0].args, ["bbbbbbbbbbbb"]);
            tryCompare(frame.editLaunchItemDialog, "opened", true);
            frame.editLaunchItemDialog.close();
            tryCompare(frame.editLaunchItemDialog, "visible", false);
            click(findChild(shown[2], "removeButton"));
            compare(state.callsNamed("removeLaunchItem")[0].args, ["cccccccccccc"]);
            click(child(page, "addButton"));
            compare(state.callsNamed("addLaunchItem").length, 1);
            tryCompare(frame.addLaunchItemDialog, "opened", true);
            frame.addLaunchItemDialog.close();
            tryCompare(frame.addLaunchItemDialog, "visible", false);
            const scan = child(page, "scanButton");
            click(scan);
            compare(state.callsNamed("discoverPrograms").length, 1);
            state.scanning = true;
            verify(!scan.enabled);
            verify(scan.busy);
        }

        // --- Collections

        function test_collections_with_an_empty_library() {
            const page = showPage(2);
            compare(child(page, "collectionsPanel").title, "0 collections");
            const hint = child(page, "emptyCollections");
            compare(hint.title, "Discover apps to get started");
            compare(hint.text, "Scan your applications menu, then create a collection.");
            const scan = child(hint, "button");
            verify(scan.visible);
            compare(scan.text, "Scan apps");
            click(scan);
            compare(state.callsNamed("discoverPrograms").length, 1);
            click(child(page, "newButton"));
            compare(state.pageIndex, 1, "New collection opens the app library");
            compare(state.callsNamed("editDesktopCollection").length, 0);
        }

        function test_collections_with_a_library() {
            const page = showPage(2);
            state.launchItems = sampleItems;
            const hint = child(page, "emptyCollections");
            compare(hint.title, "No collections yet");
            compare(hint.text, "Group apps you want to launch together.");
            verify(!child(hint, "button").visible);
            click(child(page, "newButton"));
            compare(state.callsNamed("editDesktopCollection")[0].args, [""]);
            state.collections = [1, 2, 3, 4, 5, 6].map(n => collection(n));
            verify(!hint.visible);
            const shown = rows(page, "collectionRows");
            compare(shown.length, 6);
            compare(findChild(shown[5], "summary").text, "full 6");
            compare(child(page, "collectionsPanel").title, "6 collections");
            state.scanning = true;
            verify(!child(page, "refreshButton").enabled);
        }

        // The top bar's scan button is the frame's (tst_frame); these are the pages'.
        function test_every_scan_button_is_busy_and_disabled_while_scanning_data() {
            return [
                { tag: "overview quick action", page: 0, path: ["scanAction"] },
                { tag: "app library", page: 1, path: ["scanButton"] },
                { tag: "collections", page: 2, path: ["refreshButton"] },
                { tag: "collections empty state", page: 2, path: ["emptyCollections", "button"] }
            ];
        }

        function test_every_scan_button_is_busy_and_disabled_while_scanning(data) {
            let button = showPage(data.page);
            for (const name of data.path)
                button = child(button, name);
            verify(button.visible && button.enabled);
            state.scanning = true;
            verify(!button.enabled, "disabled");
            if (data.page === 0)
                compare(button.title, "Scanning apps…");
            else
                verify(button.busy, "busy");
            click(button);
            compare(state.callsNamed("discoverPrograms").length, 0);
            state.scanning = false;
            verify(button.enabled);
            if (data.page !== 0)
                verify(!button.busy);
        }

        // --- Phone pairing

        function test_pairing_asks_to_finish_the_setup() {
            const page = showPage(3);
            verify(child(page, "setupPanel").visible);
            verify(!child(page, "pairingPanels").visible);
            compare(child(page, "setupPanel").title, "Finish network setup");
            compare(child(page, "networkRow").value, "Detecting…");
            compare(child(page, "pcNameRow").value, "WORKSTATION");
            compare(state.pairingOfferText, "", "no code while not pairable");
            click(child(page, "configureButton"));
            compare(state.callsNamed("editPairingSettings").length, 1);
        }

        function test_pairing_shows_the_code_made_once() {
            const page = showPage(3);
            state.agentIp = "192.168.1.20";
            state.pairingName = "Study";
            state.networkDetected = false;
            state.pairable = true;
            verify(!child(page, "setupPanel").visible);
            tryCompare(state, "pairingOfferText", "TESSARAN2:offer-1");
            const qr = child(page, "qrCode");
            compare(qr.text, "TESSARAN2:offer-1");
            compare(qr.width, 270);
            compare(qr.height, 270);
            const card = child(page, "qrCard");
            verify(Qt.colorEqual(card.color, "#FFFFFF"));
            verify(Qt.colorEqual(card.border.color, "#E4E7EB"));
            compare(child(page, "nameRow").value, "Study");
            compare(child(page, "addressRow").value, "192.168.1.20");
            compare(child(page, "adapterRow").value, "Configured manually");
            state.networkDetected = true;
            compare(child(page, "adapterRow").value, "Detected automatically");

            // New settings do not replace a code that is shown; only Refresh does.
            state.pairingName = "Den";
            state.pcName = "Den";
            compare(qr.text, "TESSARAN2:offer-1");
            click(child(page, "refreshButton"));
            compare(qr.text, "TESSARAN2:offer-2");
            click(child(page, "editSettingsButton"));
            compare(state.callsNamed("editPairingSettings").length, 1);

            // Start-up clears the code: the page makes a fresh one.
            state.pairingOfferText = "";
            tryCompare(qr, "text", "TESSARAN2:offer-3");
        }

        function test_pairing_panels_share_the_width_five_to_four() {
            state.pairable = true;
            const page = showPage(3);
            const scan = child(page, "scanPanel");
            const computer = child(page, "computerPanel");
            fuzzyCompare(scan.width / computer.width, 5 / 4, 0.01);
            compare(scan.y, computer.y);
            fuzzyCompare(scan.width + computer.width + 16, page.width, 1);
        }

        // --- PC settings

        function test_settings_before_start_up() {
            const page = showPage(4);
            compare(child(page, "pcNameRow").value, "WORKSTATION");
            compare(child(page, "addressesRow").value, "Detecting…");
            compare(child(page, "macRow").value, "Not configured");
            compare(child(page, "broadcastRow").value, "Not configured");
            compare(child(page, "detectedRow").value, "No");
            compare(child(page, "status").text, "Starting the background agent…");
        }

        function test_settings_after_start_up() {
            const page = showPage(4);
            state.ipv4Summary = "";
            compare(child(page, "addressesRow").value, "Detecting…", "a PC without addresses");
            state.ipv4Summary = "192.168.1.20, 10.0.0.5";
            state.pcName = "";
            state.mac = "AA:BB:CC:DD:EE:FF";
            state.broadcast = "192.168.1.255";
            state.networkDetected = true;
            state.status = "Could not enable automatic startup: Access is denied.";
            compare(child(page, "addressesRow").value, "192.168.1.20, 10.0.0.5");
            compare(child(page, "pcNameRow").value, "", "an empty name shows as saved");
            compare(child(page, "macRow").value, "AA:BB:CC:DD:EE:FF");
            compare(child(page, "broadcastRow").value, "192.168.1.255");
            compare(child(page, "detectedRow").value, "Yes");
            compare(child(page, "status").text, "Could not enable automatic startup: Access is denied.");
            click(child(page, "autoStartButton"));
            click(child(page, "autoStartButton"));
            compare(state.callsNamed("enableAutoStart").length, 2);
            click(child(page, "editButton"));
            compare(state.callsNamed("editPairingSettings").length, 1);
            // The network panel is wider than 680: its Edit button stands beside the title.
            const panel = child(page, "networkPanel");
            verify(panel.width >= 680);
            const edit = child(page, "editButton");
            verify(edit.mapToItem(panel, 0, 0).y < child(panel, "title").mapToItem(panel, 0, 0).y + child(panel, "title").height);
        }
    }
}
