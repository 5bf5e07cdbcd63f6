pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import QtTest
import Quillarno

// The security page's view rules against the recording stand-in of its controller.
Item {
    id: root
    width: 1100
    height: 1400

    Component {
        id: pageComponent
        SecuritySettingsPage {
            width: root.width
        }
    }

    // Dialogs of other pages of the window.
    Component {
        id: approvalComponent
        ApprovalDialog {}
    }
    Component {
        id: editorComponent
        PairingSettingsDialog {}
    }

    TestCase {
        name: "SecuritySettingsPage"
        when: windowShown

        property var page: null
        property var state: null

        readonly property var deskPc: ({ id: "pc-1", name: "Desk PC", online: true, status: "App open - remote control ready", linked: "Linked 2024-05-01 18:04:09" })
        readonly property var laptop: ({ id: "pc-2", name: "Laptop", online: false, status: "App closed - remote control unavailable", linked: "Linked 1970-01-01 00:00:00" })
        readonly property var pixel: ({ id: "pixel-0123", name: "Pixel", removed: false, online: true, icon: "phone", tone: "online", subtitle: "Connected now",
                                        rows: [{ label: "Name", value: "Pixel" }, { label: "Status", value: "Connected now - can control from outside" }, { label: "Device ID", value: "pixel-01" }] })
        readonly property var surface: ({ id: "surface-1", name: "Surface", removed: true, online: false, icon: "laptop", tone: "removed", subtitle: "Removed - remote control blocked",
                                          rows: [{ label: "Name", value: "Surface" }, { label: "Status", value: "Removed - remote control blocked" }] })

        function init() {
            failOnWarning(/.+/);
            page = createTemporaryObject(pageComponent, root);
            state = page.controller;
            waitForRendering(page);
        }

        function cleanup() {
            Theme.dark = false;
        }

        function child(name) {
            return findChild(page, name);
        }

        function shown(name) {
            const item = child(name);
            return item !== null && item.visible;
        }

        // Every visible item with the object name, in layout order.
        function collect(item, name) {
            let found = [];
            for (let i = 0; i < item.children.length; ++i) {
                const c = item.children[i];
                if (c.objectName === name && c.visible)
                    found.push(c);
                found = found.concat(collect(c, name));
            }
            return found.sort((a, b) => a.mapToItem(page, 0, 0).y - b.mapToItem(page, 0, 0).y);
        }

        function namesOf(items) {
            return items.map(item => findChild(item, "name").text);
        }

        function test_loads_once_and_shows_the_account() {
            compare(state.callsNamed("refresh").length, 1);
            compare(child("accountName").text, "ada@example.com");
            compare(child("accountSubtitle").text, "Authenticator protection is on");
            compare(child("pcsPanel").title, "PCs linked to this account");
            compare(child("phonesPanel").title, "Phones connected to this PC");
            compare(child("noteText").text, "Remote control over the internet works only while quillarno is open on the PC. Minimizing the window is enough; closing it stops the connection.");
            compare(child("resetRow").title, "Reset authenticator");
            compare(child("resetRow").subtitle, "Use a new phone or authenticator app");
            compare(child("heading").title, "Security & devices");
        }

        function test_pcs_section_data() {
            return [
                { tag: "loading", loaded: false, pcs: [], error: "", shows: "pcsProgress", rows: [] },
                { tag: "error before loading", loaded: false, pcs: [], error: "Sign in to continue.", shows: "pcsError", rows: [] },
                { tag: "error over an old list", loaded: true, pcs: [deskPc], error: "Could not connect.", shows: "pcsError", rows: [] },
                { tag: "empty", loaded: true, pcs: [], error: "", shows: "noPcText", rows: [] },
                { tag: "two PCs in order", loaded: true, pcs: [laptop, deskPc], error: "", shows: "", rows: ["Laptop", "Desk PC"] }
            ];
        }

        function test_pcs_section(data) {
            state.pcsLoaded = data.loaded;
            state.pcs = data.pcs;
            state.pcsError = data.error;
            waitForRendering(page);
            for (const name of ["pcsProgress", "pcsError", "noPcText"])
                compare(shown(name), name === data.shows, name);
            if (data.shows === "pcsError")
                compare(child("pcsError").text, data.error);
            compare(child("noPcText").text, "No PC is linked yet. Pair a PC with the QR code in quillarno for Windows and it is linked automatically.");
            compare(namesOf(collect(page, "pcRow")), data.rows);
        }

        function test_pc_line() {
            state.pcsLoaded = true;
            state.pcs = [deskPc, laptop];
            waitForRendering(page);
            const lines = collect(page, "pcRow");
            compare(findChild(lines[0], "status").text, "App open - remote control ready");
            compare(findChild(lines[0], "linked").text, "Linked 2024-05-01 18:04:09");
            compare(findChild(lines[0], "icon").color, Theme.highlightText, "green while online");
            compare(findChild(lines[1], "icon").color, Theme.text);
            compare(findChild(lines[1], "unlinkButton").tooltip, "Unlink");
        }

        function test_phones_section_data() {
            return [
                { tag: "outside the admin view", admin: false, loaded: true, active: [pixel], removed: [surface], error: "Failed.", shows: ["notAdminText"], active_: [], removed_: [] },
                { tag: "loading", admin: true, loaded: false, active: [], removed: [], error: "", shows: ["phonesProgress"], active_: [], removed_: [] },
                { tag: "error", admin: true, loaded: true, active: [pixel], removed: [], error: "Could not connect.", shows: ["phonesError"], active_: [], removed_: [] },
                { tag: "none at all", admin: true, loaded: true, active: [], removed: [], error: "", shows: ["noPhoneText"], active_: [], removed_: [] },
                { tag: "only removed", admin: true, loaded: true, active: [], removed: [surface], error: "", shows: ["noPhoneText", "removedHeading"], active_: [], removed_: ["Surface"] },
                { tag: "only active", admin: true, loaded: true, active: [pixel], removed: [], error: "", shows: [], active_: ["Pixel"], removed_: [] },
                { tag: "both", admin: true, loaded: true, active: [pixel], removed: [surface], error: "", shows: ["removedHeading"], active_: ["Pixel"], removed_: ["Surface"] }
            ];
        }

        function test_phones_section(data) {
            state.adminView = data.admin;
            state.phonesLoaded = data.loaded;
            state.activePhones = data.active;
            state.removedPhones = data.removed;
            state.phonesError = data.error;
            waitForRendering(page);
            for (const name of ["notAdminText", "phonesError", "phonesProgress", "noPhoneText", "removedHeading"])
                compare(shown(name), data.shows.indexOf(name) >= 0, name);
            compare(namesOf(collect(page, "phoneRow")), data.active_);
            compare(namesOf(collect(page, "removedRow")), data.removed_);
            if (data.removed_.length > 0) {
                const heading = child("removedHeading");
                const firstRemoved = collect(page, "removedRow")[0];
                verify(heading.mapToItem(page, 0, 0).y < firstRemoved.mapToItem(page, 0, 0).y, "the heading comes before the removed phones");
                compare(heading.text, "Removed devices");
            }
            compare(child("notAdminText").text, "The phones that control a PC are shown, and can be removed, only in the quillarno app on that PC.");
            compare(child("noPhoneText").text, "No phone has used remote control with this PC yet. A phone appears here the first time it connects from outside your home network.");
        }

        function showPhones() {
            state.adminView = true;
            state.phonesLoaded = true;
            state.activePhones = [pixel];
            state.removedPhones = [surface];
            waitForRendering(page);
            return { active: collect(page, "phoneRow")[0], removed: collect(page, "removedRow")[0] };
        }

        function test_phone_lines() {
            const lines = showPhones();
            compare(findChild(lines.active, "subtitle").text, "Connected now");
            verify(findChild(lines.active, "removeButton").visible);
            compare(findChild(lines.active, "removeButton").tooltip, "Remove device");
            verify(!findChild(lines.active, "restoreButton").visible);
            compare(findChild(lines.active, "icon").name, "phone");
            compare(findChild(lines.active, "icon").color, Theme.highlightText);
            compare(findChild(lines.removed, "subtitle").text, "Removed - remote control blocked");
            verify(findChild(lines.removed, "restoreButton").visible);
            compare(findChild(lines.removed, "restoreButton").text, "Restore");
            verify(!findChild(lines.removed, "removeButton").visible);
            compare(findChild(lines.removed, "icon").name, "laptop");
            compare(findChild(lines.removed, "icon").color, Theme.muted, "the disabled colour");
        }

        function confirmButton(name) {
            return findChild(page.confirmDialog.footer, name);
        }

        function test_unlink_asks_first() {
            state.pcsLoaded = true;
            state.pcs = [deskPc];
            waitForRendering(page);
            const unlink = findChild(collect(page, "pcRow")[0], "unlinkButton");
            const dialog = page.confirmDialog;

            mouseClick(unlink);
            tryCompare(dialog, "opened", true);
            compare(dialog.title, "Unlink Desk PC?");
            compare(findChild(dialog.contentItem, "text").text, "Remote control through the internet stops for this PC until it is linked again. Control on your home network is not affected.");
            compare(confirmButton("cancelButton").text, "Cancel");
            compare(confirmButton("confirmButton").text, "Unlink");
            mouseClick(confirmButton("cancelButton"));
            tryCompare(dialog, "visible", false);

            mouseClick(unlink);
            tryCompare(dialog, "opened", true);
            keyClick(Qt.Key_Escape);
            tryCompare(dialog, "visible", false);
            compare(state.callsNamed("unlink").length, 0, "cancelled twice, nothing sent");

            mouseClick(unlink);
            tryCompare(dialog, "opened", true);
            mouseClick(confirmButton("confirmButton"));
            tryCompare(dialog, "visible", false);
            compare(state.callsNamed("unlink").map(call => call.args), [["pc-1"]]);
        }

        function test_remove_asks_first_and_restore_does_not() {
            const lines = showPhones();
            const dialog = page.confirmDialog;
            mouseClick(findChild(lines.active, "removeButton"));
            tryCompare(dialog, "opened", true);
            compare(dialog.title, "Remove Pixel?");
            compare(findChild(dialog.contentItem, "text").text, "This phone can no longer control this PC through the internet, and its current connection is closed now. Other PCs are not affected. Control on your home network uses the pairing key and is not changed by this. You can restore the device later from the removed list.");
            compare(confirmButton("confirmButton").text, "Remove");
            mouseClick(confirmButton("cancelButton"));
            tryCompare(dialog, "visible", false);
            compare(state.callsNamed("removeClient").length, 0);

            mouseClick(findChild(lines.active, "removeButton"));
            tryCompare(dialog, "opened", true);
            mouseClick(confirmButton("confirmButton"));
            tryCompare(dialog, "visible", false);
            compare(state.callsNamed("removeClient").map(call => call.args), [["pixel-0123"]]);

            mouseClick(findChild(lines.removed, "restoreButton"));
            compare(state.callsNamed("restoreClient").map(call => call.args), [["surface-1"]]);
            verify(!dialog.visible, "no confirmation for a restore");
            verify(!page.detailsSheet.visible, "the button does not open the details");
        }

        function test_details_sheet_data() {
            return [
                { tag: "active phone", which: "active", button: "Remove this device", call: "", confirm: true },
                { tag: "removed phone", which: "removed", button: "Allow remote control again", call: "restoreClient", confirm: false }
            ];
        }

        function test_details_sheet(data) {
            const lines = showPhones();
            const sheet = page.detailsSheet;
            const phone = data.which === "active" ? pixel : surface;
            mouseClick(data.which === "active" ? lines.active : lines.removed, 40, 20);
            tryCompare(sheet, "opened", true);
            compare(sheet.edge, Qt.BottomEdge);
            compare(findChild(sheet.contentItem, "name").text, phone.name);
            const detailRows = collect(sheet.contentItem, "detailRow");
            compare(detailRows.map(row => findChild(row, "label").text), phone.rows.map(row => row.label));
            compare(detailRows.map(row => findChild(row, "value").text), phone.rows.map(row => row.value));
            verify(findChild(detailRows[0], "value").selectByMouse, "values can be selected");
            const button = findChild(sheet.contentItem, "actionButton");
            compare(button.text, data.button);
            mouseClick(button);
            tryCompare(sheet, "visible", false);
            if (data.confirm) {
                tryCompare(page.confirmDialog, "opened", true);
                compare(page.confirmDialog.title, "Remove Pixel?");
                compare(state.callsNamed("removeClient").length, 0);
            } else {
                compare(state.callsNamed(data.call).map(call => call.args), [[phone.id]]);
                verify(!page.confirmDialog.visible);
            }
        }

        function openReset() {
            const dialog = page.resetDialog;
            mouseClick(child("resetRow"));
            tryCompare(dialog, "opened", true);
            const field = findChild(dialog.contentItem, "codeField");
            tryVerify(() => field.activeFocus);
            return { dialog: dialog, field: field, reset: findChild(dialog.footer, "resetButton") };
        }

        function test_reset_dialog_keeps_a_wrong_code_open_then_signs_out() {
            const r = openReset();
            compare(r.dialog.title, "Reset authenticator");
            compare(findChild(r.dialog.contentItem, "text").text, "Enter a current code (or a recovery code). You will be signed out and asked to set up a new authenticator.");
            verify(r.field.recovery, "recovery-code mode");
            compare(findChild(r.dialog.footer, "cancelButton").text, "Cancel");
            compare(r.reset.text, "Reset");

            for (const c of "ab12-zz34x9")
                keyClick(c);
            compare(r.field.text, "ab12-349", "hexadecimal digits and -, at most 9");
            keyClick(Qt.Key_Return);
            compare(state.callsNamed("reset").length, 0, "Enter does nothing");

            mouseClick(r.reset);
            compare(state.callsNamed("reset").map(call => call.args), [["ab12-349"]]);
            verify(!r.reset.enabled, "busy");
            mouseClick(r.reset);
            compare(state.callsNamed("reset").length, 1);

            state.resetFinished("The code is not correct. Check it and try again.");
            compare(findChild(r.dialog.contentItem, "errorText").text, "The code is not correct. Check it and try again.");
            verify(r.dialog.opened, "the dialog stays open for another try");
            verify(r.reset.enabled);
            verify(r.field.activeFocus, "back in the field");
            compare(r.field.selectedText, "ab12-349", "typing replaces the refused code");
            compare(state.callsNamed("signOutEverywhere").length, 0);

            mouseClick(r.reset);
            state.resetFinished("");
            tryCompare(r.dialog, "visible", false);
            compare(state.callsNamed("signOutEverywhere").length, 1);
        }

        function test_reset_cancel_sends_nothing() {
            const r = openReset();
            keyClick("1");
            mouseClick(findChild(r.dialog.footer, "cancelButton"));
            tryCompare(r.dialog, "visible", false);
            compare(state.callsNamed("reset").length, 0);
            compare(state.callsNamed("signOutEverywhere").length, 0);

            const again = openReset();
            compare(again.field.text, "", "a new try starts empty");
            compare(findChild(again.dialog.contentItem, "errorText").text, "");
            keyClick(Qt.Key_Escape);
            tryCompare(again.dialog, "visible", false);
            compare(state.callsNamed("reset").length, 0);
        }

        function test_the_sheet_has_round_top_corners_and_a_muted_handle_data() {
            return [{ tag: "light", dark: false }, { tag: "dark", dark: true }];
        }

        function test_the_sheet_has_round_top_corners_and_a_muted_handle(data) {
            Theme.dark = data.dark;
            const sheet = page.detailsSheet;
            sheet.show(pixel);
            tryCompare(sheet, "opened", true);
            const background = sheet.background;
            compare(background.radius, 20);
            verify(Qt.colorEqual(findChild(sheet.contentItem, "dragHandle").color, Theme.muted));
            // The top corners are cut round; the bottom ones are square, on the window's edge.
            waitForRendering(sheet.contentItem);
            const image = grabImage(root);  // the window's pixels
            const origin = background.mapToItem(root, 0, 0);
            const pixel = (x, y) => image.pixel(Math.round(origin.x + x), Math.round(origin.y + y));
            const surface = Theme.surface;
            const edge = data.dark ? Theme.outline : Theme.surface;
            const last = background.height - 1;
            const right = background.width - 1;
            const middle = Math.round(background.width / 2);
            verify(!Qt.colorEqual(pixel(0, 0), edge), "top left");
            verify(!Qt.colorEqual(pixel(right, 0), edge), "top right");
            verify(!Qt.colorEqual(pixel(3, 3), edge), "top left, inside the first pixels");
            verify(Qt.colorEqual(pixel(0, last), edge), "bottom left " + pixel(0, last));
            verify(Qt.colorEqual(pixel(right, last), edge), "bottom right");
            verify(Qt.colorEqual(pixel(0, last - 15), edge), "left side near the bottom");
            verify(Qt.colorEqual(pixel(middle, last), surface), "bottom middle");
            verify(Qt.colorEqual(pixel(middle, 0), edge), "top middle");
            verify(Qt.colorEqual(pixel(middle, 30), surface), "inside");
        }

        function test_a_reset_closes_every_dialog_of_the_window_before_signing_out() {
            showPhones();
            const approval = createTemporaryObject(approvalComponent, root);
            const editor = createTemporaryObject(editorComponent, root);
            const r = openReset();
            editor.open();
            approval.ask("request-1", "Pixel wants to pair with this PC.");
            page.detailsSheet.show(pixel);
            for (const route of [approval, editor, page.detailsSheet])
                tryCompare(route, "opened", true);
            approval.denied.connect(id => state.record("denied", [id]));
            approval.aboutToHide.connect(() => state.record("approval closes", []));
            editor.aboutToHide.connect(() => state.record("editor closes", []));
            page.detailsSheet.aboutToHide.connect(() => state.record("sheet closes", []));
            r.dialog.submit();
            state.resetFinished("");
            for (const route of [approval, editor, page.detailsSheet, r.dialog])
                tryCompare(route, "visible", false);
            const names = state.calls.map(call => call.name).filter(name => name !== "refresh");
            compare(names.slice(0, 1), ["reset"]);
            compare(names.slice(1, 5).sort(), ["approval closes", "denied", "editor closes", "sheet closes"]);
            compare(names.slice(5), ["signOutEverywhere"], "signed out after every dialog closed");
            compare(state.callsNamed("denied")[0].args, ["request-1"], "the approval counts as denied");
        }

        function test_a_reset_closes_every_open_route() {
            showPhones();
            const r = openReset();
            // A sheet still open when the answer comes is closed too.
            page.detailsSheet.show(pixel);
            tryCompare(page.detailsSheet, "opened", true);
            r.dialog.submit();
            compare(state.callsNamed("reset").length, 1);
            state.resetFinished("");
            tryCompare(page.detailsSheet, "visible", false);
            tryCompare(r.dialog, "visible", false);
            verify(!page.confirmDialog.visible);
            compare(state.callsNamed("signOutEverywhere").length, 1);
        }
    }
}
