import QtQuick
import QtTest
import Quillarno

Item {
    id: root
    width: 1000
    height: 700

    Component {
        id: connectionState
        WindowsConnectionState {}
    }
    Component {
        id: metricCard
        WindowsMetricCard {}
    }
    Component {
        id: infoRow
        WindowsInfoRow {}
    }
    Component {
        id: actionRow
        WindowsActionRow {
            width: 400
        }
    }
    Component {
        id: emptyHint
        WindowsEmptyHint {
            width: 400
        }
    }
    Component {
        id: collectionRow
        WindowsCollectionRow {
            width: 500
        }
    }
    Component {
        id: appRow
        WindowsAppRow {
            width: 500
        }
    }
    Component {
        id: sectionHeading
        WindowsSectionHeading {
            width: 600
        }
    }

    TestCase {
        name: "SharedComponents"
        when: windowShown

        function init() {
            failOnWarning(/.+/);
        }

        function sameColor(actual, expected, what) {
            verify(Qt.colorEqual(actual, expected), what + ": " + actual + " is not " + expected);
        }

        function test_connection_state_data() {
            return [
                { tag: "ready", ready: true, label: "Agent ready", color: "#82D8C3" },
                { tag: "setup needed", ready: false, label: "Setup needed", color: "#D6AA72" }
            ];
        }

        function test_connection_state(data) {
            const item = createTemporaryObject(connectionState, root, { ready: data.ready });
            compare(findChild(item, "label").text, data.label);
            sameColor(findChild(item, "dot").color, data.color, "dot");
            compare(item.Accessible.name, data.label);
        }

        function test_section_heading() {
            const item = createTemporaryObject(sectionHeading, root, {
                caption: "ON THIS PC", title: "App library", subtitle: "Discover, organize, and rename apps available to your phone." });
            compare(findChild(item, "caption").text, "ON THIS PC");
            compare(findChild(item, "title").text, "App library");
            verify(findChild(item, "title").font.bold);
            compare(findChild(item, "title").Accessible.role, Accessible.Heading);
            verify(findChild(item, "title").font.pixelSize > findChild(item, "subtitle").font.pixelSize);
        }

        function test_metric_card_cuts_long_texts() {
            const item = createTemporaryObject(metricCard, root, {
                width: 180, iconName: "network", label: "Network address",
                value: "fe80::1234:5678:9abc:def0:1234:5678" });
            waitForRendering(item);
            const value = findChild(item, "value");
            compare(value.lineCount, 1);
            verify(value.truncated, "the value is cut with an ellipsis");
            compare(findChild(item, "label").elide, Text.ElideRight);
            compare(item.Accessible.name, "Network address: fe80::1234:5678:9abc:def0:1234:5678");
        }

        function test_info_row() {
            const item = createTemporaryObject(infoRow, root, { width: 500, label: "IPv4 address", value: "192.168.1.42" });
            waitForRendering(item);
            const label = findChild(item, "label");
            const value = findChild(item, "value");
            compare(label.width, 150);
            compare(value.mapToItem(item, 0, 0).x, 150 + item.spacing, "the value beside the label column");
            verify(value.readOnly);
            verify(value.selectByMouse);
            value.selectAll();
            compare(value.selectedText, "192.168.1.42");
            verify(value.activeFocusOnTab, "reachable with the keyboard to copy");
        }

        function test_action_row_runs_its_action() {
            let runs = 0;
            const item = createTemporaryObject(actionRow, root, {
                iconName: "qr", title: "Pair your phone", subtitle: "Show the secure QR code", handler: () => ++runs });
            mouseClick(item);
            compare(runs, 1);
            item.forceActiveFocus(Qt.TabFocusReason);
            keyClick(Qt.Key_Return);
            keyClick(Qt.Key_Space);
            compare(runs, 3);
            compare(item.Accessible.name, "Pair your phone");
            compare(item.Accessible.role, Accessible.Button);
        }

        function test_action_row_without_action_does_nothing() {
            const item = createTemporaryObject(actionRow, root, { title: "Scanning apps…", handler: null });
            verify(item.visible);
            mouseClick(item);
            item.forceActiveFocus(Qt.TabFocusReason);
            keyClick(Qt.Key_Return);
            keyClick(Qt.Key_Space);
            verify(item.activeFocus, "still there and usable");
        }

        function test_empty_hint_button() {
            let runs = 0;
            const plain = createTemporaryObject(emptyHint, root, { title: "No collections yet", text: "Create one to group apps and games." });
            verify(!findChild(plain, "button").visible, "no button without one given");

            const withButton = createTemporaryObject(emptyHint, root, {
                title: "Discover apps to get started", text: "Scan your Start menu, then create a collection.",
                buttonText: "Scan apps", handler: () => ++runs });
            const button = findChild(withButton, "button");
            verify(button.visible);
            compare(button.text, "Scan apps");
            mouseClick(button);
            compare(runs, 1);
        }

        function test_collection_row_icon_data() {
            return [
                { tag: "gaming", key: "gaming", icon: "gamepad" },
                { tag: "work", key: "work", icon: "briefcase" },
                { tag: "media", key: "media", icon: "film" },
                { tag: "study", key: "study", icon: "book" },
                { tag: "rocket", key: "rocket", icon: "rocket" },
                { tag: "unknown", key: "space", icon: "rocket" },
                { tag: "missing", key: undefined, icon: "rocket" }
            ];
        }

        function test_collection_row_icon(data) {
            const item = createTemporaryObject(collectionRow, root, {
                collection: { name: "Evening", iconKey: data.key }, summary: "3 apps" });
            compare(findChild(item, "icon").name, data.icon);
        }

        function test_collection_row() {
            let edits = 0;
            const item = createTemporaryObject(collectionRow, root, {
                collection: { name: "Evening", iconKey: "media" },
                summary: "Wind down\n3 apps  ·  Favorite  ·  Scheduled 18:30", editAction: () => ++edits });
            compare(findChild(item, "name").text, "Evening");
            compare(findChild(item, "summary").maximumLineCount, 2);
            const edit = findChild(item, "editButton");
            compare(edit.Accessible.name, "Edit collection");
            mouseClick(edit);
            compare(edits, 1);
        }

        function test_app_row_summary_data() {
            return [
                { tag: "one path", item: { name: "Steam", paths: ["C:\\a.exe"], minimized: false }, summary: "1 launch target  ·  Visible window" },
                { tag: "three paths, minimized", item: { name: "Work", paths: ["a", "b", "c"], minimized: true }, summary: "3 launch targets  ·  Starts minimized" },
                { tag: "no paths", item: { name: "Empty", paths: [], minimized: false }, summary: "0 launch targets  ·  Visible window" }
            ];
        }

        function test_app_row_summary(data) {
            const item = createTemporaryObject(appRow, root, { item: data.item });
            compare(findChild(item, "name").text, data.item.name);
            compare(findChild(item, "summary").text, data.summary);
        }

        function test_app_row_buttons() {
            let edits = 0;
            let removals = 0;
            const item = createTemporaryObject(appRow, root, {
                item: { name: "Steam", paths: ["C:\\a.exe"] }, editAction: () => ++edits, removeAction: () => ++removals });
            const edit = findChild(item, "editButton");
            const remove = findChild(item, "removeButton");
            compare(edit.Accessible.name, "Rename or customize");
            compare(remove.Accessible.name, "Remove from library");
            mouseClick(edit);
            mouseClick(remove);
            mouseClick(remove);
            compare(edits, 1);
            compare(removals, 2);
        }
    }
}
