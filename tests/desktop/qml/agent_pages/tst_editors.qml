pragma ComponentBehavior: Bound
import QtQuick
import QtTest
import Quillarno
import "../mocks" as Mocks

// The editors the frame opens for the controller: pairing settings, collections, launch items.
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
        name: "Editors"
        when: windowShown

        property var state: null
        property var frame: null

        readonly property var sampleItems: [
            { id: "aaaaaaaaaaaa", name: "Steam", paths: ["steam.exe"], minimized: true, source: "discovered" },
            { id: "bbbbbbbbbbbb", name: "Editor", paths: ["editor"], minimized: false, source: "discovered" }
        ]

        function init() {
            failOnWarning(/.+/);
            state = createTemporaryObject(pageStateComponent, root);
            frame = createTemporaryObject(frameComponent, root, { page: state });
            waitForRendering(frame);
        }

        function open(dialog) {
            tryCompare(dialog, "opened", true);
            wait(50);
        }

        function closed(dialog) {
            tryCompare(dialog, "visible", false);
        }

        function field(dialog, name) {
            const item = findChild(dialog.contentItem, name);
            verify(item, "no field " + name);
            return item;
        }

        function button(dialog, name) {
            const item = findChild(dialog.footer, name);
            verify(item, "no button " + name);
            return item;
        }

        function type(text) {
            for (const c of text)
                keyClick(c);
        }

        // --- Pairing settings

        function test_pairing_settings_prefilled_and_saved_trimmed() {
            const dialog = frame.pairingSettingsDialog;
            state.pcName = "Study";
            state.mac = "AA:BB:CC:DD:EE:FF";
            state.broadcast = "";
            state.editPairingSettings();
            open(dialog);
            compare(dialog.title, "Pairing & Wake-on-LAN settings");
            const name = field(dialog, "nameField");
            const mac = field(dialog, "macField");
            const broadcast = field(dialog, "broadcastField");
            compare(name.label, "PC name on your phone");
            compare(name.text, "Study");
            compare(mac.label, "Network adapter MAC address");
            compare(mac.placeholderText, "00:11:22:33:44:55");
            compare(mac.text, "AA:BB:CC:DD:EE:FF");
            compare(broadcast.label, "Network broadcast address");
            compare(broadcast.placeholderText, "192.168.1.255");
            compare(mac.mapToItem(null, 0, 0).y, broadcast.mapToItem(null, 0, 0).y, "left to right");
            verify(mac.mapToItem(null, 0, 0).x < broadcast.mapToItem(null, 0, 0).x);
            tryVerify(() => name.activeFocus);
            name.text = "  Den  ";
            mac.text = " 00-1A-2b-3C-4d-5E ";
            broadcast.text = " 10.0.0.255 ";
            mouseClick(button(dialog, "saveButton"));
            closed(dialog);
            compare(state.callsNamed("savePairingSettings")[0].args, ["Den", "00-1A-2b-3C-4d-5E", "10.0.0.255"]);
        }

        function test_pairing_settings_cancel_changes_nothing() {
            const dialog = frame.pairingSettingsDialog;
            state.editPairingSettings();
            open(dialog);
            field(dialog, "nameField").text = "Other";
            mouseClick(button(dialog, "cancelButton"));
            closed(dialog);
            compare(state.callsNamed("savePairingSettings").length, 0);
        }

        // --- Collection editor

        function test_creating_a_collection() {
            const dialog = frame.collectionEditor;
            state.launchItems = sampleItems;
            state.editDesktopCollection("");
            open(dialog);
            compare(dialog.width, 700);
            compare(dialog.height, 520);
            compare(dialog.title, "Create collection");
            compare(button(dialog, "confirmButton").text, "Create collection");
            const name = field(dialog, "nameField");
            compare(name.label, "Collection name");
            compare(name.placeholderText, "Gaming, Work, or Study");
            compare(field(dialog, "descriptionField").label, "Description (optional)");
            const start = field(dialog, "startRow");
            compare(start.title, "Start at sign-in");
            compare(start.subtitle, "Launch this collection just after sign-in");
            verify(!start.checked);
            tryVerify(() => name.activeFocus, 1000, "the name field has the focus");
            compare(field(dialog, "selectionLine").text, "Apps (0 selected)");

            // Only spaces as the name: the notice, and the dialog stays open.
            type("   ");
            mouseClick(button(dialog, "confirmButton"));
            tryCompare(dialog.notice, "opened", true);
            compare(dialog.notice.text, "Give the collection a name and select at least one app.");
            compare(dialog.notice.duration, 4000);
            verify(dialog.opened);

            name.text = "Work";
            const list = field(dialog, "appList");
            const check = findChild(list, "check_bbbbbbbbbbbb");
            verify(check);
            mouseClick(check);
            compare(dialog.selection, ["bbbbbbbbbbbb"]);
            mouseClick(findChild(list, "check_aaaaaaaaaaaa"));
            compare(field(dialog, "selectionLine").text, "Apps (2 selected)");
            mouseClick(check);
            compare(dialog.selection, ["aaaaaaaaaaaa"]);
            mouseClick(start.toggle);
            mouseClick(button(dialog, "confirmButton"));
            closed(dialog);
            compare(state.callsNamed("saveDesktopCollection")[1].args, ["", "Work", "", ["aaaaaaaaaaaa"], true]);
        }

        function test_editing_keeps_stale_ids_until_cleared() {
            const dialog = frame.collectionEditor;
            state.launchItems = sampleItems;
            state.collections = [{ id: "0123456789ab", name: "Gaming", description: "Evening",
                                   itemIds: ["dddddddddddd", "bbbbbbbbbbbb"], launchWithWindows: true, iconKey: "gaming" }];
            state.editDesktopCollection("0123456789ab");
            open(dialog);
            compare(dialog.title, "Edit Gaming");
            compare(button(dialog, "confirmButton").text, "Save changes");
            compare(field(dialog, "nameField").text, "Gaming");
            compare(field(dialog, "descriptionField").text, "Evening");
            verify(field(dialog, "startRow").checked);
            const line = field(dialog, "selectionLine");
            compare(line.text, "Apps (2 selected)", "the stale id counts");
            const list = field(dialog, "appList");
            verify(findChild(list, "check_bbbbbbbbbbbb").checked);
            verify(!findChild(list, "check_aaaaaaaaaaaa").checked);

            mouseClick(field(dialog, "selectAllButton"));
            compare(dialog.selection, ["dddddddddddd", "bbbbbbbbbbbb", "aaaaaaaaaaaa"]);
            verify(findChild(list, "check_aaaaaaaaaaaa").checked);
            mouseClick(field(dialog, "clearButton"));
            compare(line.text, "Apps (0 selected)");
            verify(!findChild(list, "check_bbbbbbbbbbbb").checked, "the boxes follow Clear");
            mouseClick(findChild(list, "check_aaaaaaaaaaaa"));
            mouseClick(button(dialog, "confirmButton"));
            closed(dialog);
            compare(state.callsNamed("saveDesktopCollection")[0].args,
                    ["0123456789ab", "Gaming", "Evening", ["aaaaaaaaaaaa"], true]);
        }

        function test_cancel_closes_without_saving() {
            const dialog = frame.collectionEditor;
            state.launchItems = sampleItems;
            state.editDesktopCollection("");
            open(dialog);
            mouseClick(button(dialog, "cancelButton"));
            closed(dialog);
            compare(state.callsNamed("saveDesktopCollection").length, 0);
        }

        // --- Launch items

        function test_adding_a_program() {
            const dialog = frame.addLaunchItemDialog;
            state.addLaunchItem();
            open(dialog);
            compare(dialog.title, "Add app or game");
            const name = field(dialog, "nameField");
            const paths = field(dialog, "pathsField");
            compare(name.label, "Name shown on phone");
            compare(name.placeholderText, "Steam or a racing game");
            compare(paths.label, "EXE file path");
            compare(paths.placeholderText, "C:\\Games\\Game\\game.exe");
            const minimized = field(dialog, "minimizedRow");
            compare(minimized.title, "Launch minimized");
            compare(minimized.subtitle, "Ask the desktop to start these windows minimized");
            verify(minimized.checked, "on at first");
            tryVerify(() => name.activeFocus);

            // No path: refused silently, the dialog stays open.
            type("Racing");
            mouseClick(button(dialog, "addButton"));
            verify(dialog.opened);
            verify(!dialog.notice);

            mouseClick(paths);
            type("C:\\a.exe");
            keyClick(Qt.Key_Return);
            type("D:\\b.exe");
            mouseClick(minimized.toggle);
            mouseClick(button(dialog, "addButton"));
            closed(dialog);
            compare(state.callsNamed("saveNewLaunchItem")[1].args, ["Racing", "C:\\a.exe\nD:\\b.exe", false]);
        }

        function test_customizing_an_item() {
            const dialog = frame.editLaunchItemDialog;
            state.launchItems = sampleItems;
            state.editLaunchItem("aaaaaaaaaaaa");
            open(dialog);
            compare(dialog.title, "Customize launch item");
            const name = field(dialog, "nameField");
            compare(name.text, "Steam");
            const minimized = field(dialog, "minimizedRow");
            compare(minimized.subtitle, "Turn this off for games or apps that need a visible window");
            verify(minimized.checked);
            name.text = "";
            mouseClick(minimized.toggle);
            mouseClick(button(dialog, "saveButton"));
            closed(dialog);
            compare(state.callsNamed("saveLaunchItemEdit")[0].args, ["aaaaaaaaaaaa", "", false]);
        }
    }
}
