pragma ComponentBehavior: Bound
import QtQuick
import QtTest
import Quillarno
import "../mocks" as Mocks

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
        name: "DesktopFrame"
        when: windowShown

        property var state: null
        property var frame: null

        function init() {
            failOnWarning(/.+/);
            state = createTemporaryObject(pageStateComponent, root);
            frame = createTemporaryObject(frameComponent, root, { page: state, controlCaption: "PC CONTROL" });
            verify(frame);
            waitForRendering(frame);
        }

        function child(name) {
            const item = findChild(frame, name);
            verify(item, "no item named " + name);
            return item;
        }

        function sameColor(actual, expected, what) {
            verify(Qt.colorEqual(actual, expected), what + ": " + actual + " is not " + expected);
        }

        function test_selection_data() {
            return [
                { tag: "overview", index: 0, selected: 0 },
                { tag: "app library", index: 1, selected: 1 },
                { tag: "security", index: 5, selected: 5 },
                { tag: "profile at the bottom", index: 6, selected: 6 },
                { tag: "above the range", index: 11, selected: 6 },
                { tag: "below the range", index: -2, selected: 0 }
            ];
        }

        function test_selection(data) {
            state.pageIndex = data.index;
            for (let i = 0; i <= 6; ++i) {
                const item = child("navItem" + i);
                compare(item.selected, i === data.selected, "item " + i);
                compare(findChild(item, "selectionBar").visible, i === data.selected, "bar of item " + i);
                compare(item.Accessible.selected, i === data.selected, "accessible selection of item " + i);
            }
            const titles = ["Overview", "App library", "Collections", "Phone pairing", "PC settings",
                            "Security & devices", "Profile & appearance"];
            compare(findChild(child("topBar"), "title").text, titles[data.selected]);
            compare(findChild(child("pageArea"), "heading").title, titles[data.selected] === "Overview"
                    ? "Welcome to quillarno" : titles[data.selected]);
        }

        function test_overview_names_the_platforms_agent() {
            state.pageIndex = 0;
            compare(findChild(child("pageArea"), "heading").subtitle,
                    "Your PC agent and phone pairing, in one place.");
        }

        function test_sidebar_order_and_labels() {
            const labels = ["Overview", "App library", "Collections", "Phone pairing", "PC settings",
                            "Security & devices", "Profile & appearance"];
            let previousY = -1;
            for (let i = 0; i <= 6; ++i) {
                const item = child("navItem" + i);
                compare(item.text, labels[i]);
                compare(item.height, 46);
                const y = item.mapToItem(frame, 0, 0).y;
                verify(y > previousY, "item " + i + " below the one before");
                previousY = y;
            }
            // The profile item sits at the bottom, below the free space.
            const gap = child("navItem6").mapToItem(frame, 0, 0).y - child("navItem5").mapToItem(frame, 0, 0).y;
            verify(gap > 200, "profile item pushed to the bottom, gap " + gap);
            compare(child("sidebar").width, 228);
            compare(child("topBar").height, 82);
            compare(child("statusBar").height, 36);
        }

        function test_click_selects_page() {
            mouseClick(child("navItem3"));
            compare(state.callsNamed("setPageIndex").length, 1);
            compare(state.callsNamed("setPageIndex")[0].args[0], 3);
            verify(child("navItem3").selected);
            verify(!child("navItem0").selected);
            compare(findChild(child("topBar"), "subtitle").text, "Connect your Android phone");
            mouseClick(child("navItem6"));
            compare(state.pageIndex, 6);
            verify(child("navItem6").selected);
        }

        // A screen reader hears which page tab is selected (its checked state), also after a click
        // and after the controller changes the page on its own.
        function test_the_checked_tab_follows_the_page() {
            const checkedOnes = () => [0, 1, 2, 3, 4, 5, 6].map(i => child("navItem" + i).checked);
            compare(checkedOnes(), [true, false, false, false, false, false, false]);
            mouseClick(child("navItem3"));
            compare(checkedOnes(), [false, false, false, true, false, false, false], "after the click");
            state.pageIndex = 1;
            compare(checkedOnes(), [false, true, false, false, false, false, false], "after the change");
            mouseClick(child("navItem1"));
            compare(checkedOnes(), [false, true, false, false, false, false, false], "the selected one again");
        }

        function test_profile_header_data() {
            return [
                { tag: "plain", name: "Ada", shown: "Ada", letter: "A" },
                { tag: "trimmed and upper-cased", name: "  grace hopper ", shown: "grace hopper", letter: "G" },
                { tag: "only spaces", name: "   ", shown: "quillarno", letter: "Q" },
                { tag: "empty", name: "", shown: "quillarno", letter: "Q" },
                { tag: "non-latin", name: "élodie", shown: "élodie", letter: "É" }
            ];
        }

        function test_profile_header(data) {
            frame.displayName = data.name;
            compare(findChild(child("sidebar"), "displayName").text, data.shown);
            compare(child("avatar").letter, data.letter);
            compare(findChild(child("sidebar"), "controlCaption").text, "PC CONTROL");
        }

        function test_avatar_colour_is_clamped() {
            frame.avatarColor = 3;
            sameColor(child("avatar").color, "#CE5B75", "index 3");
            frame.avatarColor = 12;
            sameColor(child("avatar").color, "#52616B", "index 12");
            frame.avatarColor = -1;
            sameColor(child("avatar").color, "#6C7EF2", "index -1");
        }

        function test_connection_line() {
            state.pcName = "STUDIO-PC";
            compare(child("connectionLabel").text, "Setting up");
            sameColor(child("connectionDot").color, "#D0A46C", "dot while setting up");
            compare(findChild(child("connectionState"), "label").text, "Setup needed");
            compare(child("pcName").text, "STUDIO-PC");

            state.ready = true;
            compare(child("connectionLabel").text, "Agent ready");
            sameColor(child("connectionDot").color, "#79D5BF", "dot when ready");
            compare(findChild(child("connectionState"), "label").text, "Agent ready");
        }

        function test_update_and_scan_buttons() {
            const updateButton = child("updateButton");
            const scanButton = child("scanButton");
            updates.target = frame;
            updates.clear();

            compare(updateButton.Accessible.name, "Check for updates");
            compare(scanButton.Accessible.name, "Scan for apps");

            mouseClick(updateButton);
            compare(updates.count, 1);
            mouseClick(scanButton);
            compare(state.callsNamed("discoverPrograms").length, 1);

            state.scanning = true;
            verify(!scanButton.enabled);
            verify(scanButton.busy);
            verify(updateButton.enabled);
            mouseClick(scanButton);
            compare(state.callsNamed("discoverPrograms").length, 1, "no scan while scanning");
            mouseClick(updateButton);
            compare(updates.count, 2, "updates can still be checked while scanning");

            state.scanning = false;
            verify(scanButton.enabled);
            verify(!scanButton.busy);
        }

        function test_status_bar_data() {
            return [
                { tag: "starting", ip: "", status: "Starting the background agent…",
                  left: "Starting the background agent" },
                { tag: "failure before the address", ip: "",
                  status: "Could not start the background agent: The port is taken.",
                  left: "Starting the background agent" },
                { tag: "running", ip: "192.168.1.42", status: "The background agent is running on your home network.",
                  left: "Background agent  ·  192.168.1.42" }
            ];
        }

        function test_status_bar(data) {
            state.agentIp = data.ip;
            state.status = data.status;
            const bar = child("statusBar");
            const left = findChild(bar, "agentText");
            const right = findChild(bar, "statusText");
            compare(left.text, data.left);
            compare(right.text, data.status);
            compare(left.elide, Text.ElideRight);
            compare(right.elide, Text.ElideRight);
            compare(right.horizontalAlignment, Text.AlignRight);
            compare(left.maximumLineCount, 1);
            compare(right.maximumLineCount, 1);
        }

        function test_page_area_layout() {
            const area = child("pageArea");
            const loader = child("pageLoader");
            compare(area.width, 1360 - 228);
            compare(loader.width, 1360 - 228 - 60);
            compare(loader.y, 28);
            frame.width = 1600;
            compare(loader.width, 1120, "content is at most 1120 wide");
            compare(loader.x, Math.round((area.width - 1120) / 2), "centred");
        }

        function test_keyboard_focus_scrolls_the_page() {
            // Tall content below the page's own controls.
            state.pageIndex = 5;
            const area = child("pageArea");
            const content = tallContent.createObject(area.pageItem);
            const button = findChild(content, "farButton");
            waitForRendering(frame);
            verify(area.contentHeight > area.height, "the page scrolls");
            compare(area.contentY, 0);

            child("scanButton").forceActiveFocus(Qt.TabFocusReason);
            for (let i = 0; i < 40 && !button.activeFocus; ++i)
                keyClick(Qt.Key_Tab);
            verify(button.activeFocus, "Tab reaches the page's controls after the top bar");
            const top = button.mapToItem(area, 0, 0).y;
            verify(top >= 0 && top + button.height <= area.height, "the focused control is scrolled into view, at " + top);

            state.setPageIndex(2);
            compare(area.contentY, 0, "another page starts at the top");
            content.destroy();
        }

        Component {
            id: tallContent
            Column {
                Item {
                    width: 10
                    height: 2000
                }
                FilledButton {
                    objectName: "farButton"
                    text: "Far below"
                }
            }
        }

        function test_keyboard_navigation() {
            const nav1 = child("navItem1");
            nav1.forceActiveFocus(Qt.TabFocusReason);
            keyClick(Qt.Key_Tab);
            verify(child("navItem2").activeFocus, "Tab moves to the next item");
            keyClick(Qt.Key_Space);
            compare(state.pageIndex, 2, "Space selects");
            keyClick(Qt.Key_Tab);
            keyClick(Qt.Key_Return);
            compare(state.pageIndex, 3, "Return selects");
            keyClick(Qt.Key_Tab);
            keyClick(Qt.Key_Tab);
            keyClick(Qt.Key_Tab);
            verify(child("navItem6").activeFocus, "the bottom item follows item 5");
            keyClick(Qt.Key_Enter);
            compare(state.pageIndex, 6, "Enter selects");
            keyClick(Qt.Key_Tab);
            verify(child("updateButton").activeFocus, "then the top bar's buttons");
            verify(child("updateButton").visualFocus);
            keyClick(Qt.Key_Tab);
            verify(child("scanButton").activeFocus);
            keyClick(Qt.Key_Return);
            compare(state.callsNamed("discoverPrograms").length, 1);
        }

        SignalSpy {
            id: updates
            signalName: "updateCheckRequested"
        }
    }
}
