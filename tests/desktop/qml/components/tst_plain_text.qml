pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import QtTest
import Quillarno
import "../mocks" as Mocks

// Texts from outside the window (names and models of phones, PC names, app and collection names,
// e-mail addresses, display names, error texts) are shown as the characters they hold. Markup in
// them is neither drawn nor followed: its image would be fetched, which the test runner reports
// as a warning, and every warning fails these tests.
Item {
    id: root
    width: 1360
    height: 1000

    // A text as a phone or the service could send it, told apart by its tag.
    function markup(tag) {
        return "<b>" + tag + "</b><img src=\"markup-" + tag + ".png\">";
    }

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
    Component {
        id: securityComponent
        SecuritySettingsPage {
            width: root.width
        }
    }
    Component {
        id: profileStateComponent
        Mocks.AccountProfileState {}
    }
    Component {
        id: profileComponent
        AccountProfilePage {
            width: root.width
        }
    }
    Component {
        id: gateControllerComponent
        Mocks.MfaGateState {}
    }
    Component {
        id: setupComponent
        AuthenticatorSetupPage {
            width: root.width
            height: root.height
        }
    }
    Component {
        id: challengeComponent
        AuthenticatorChallengePage {
            width: root.width
            height: root.height
        }
    }
    Component {
        id: accountGateComponent
        AccountGate {
            width: root.width
            height: root.height
        }
    }
    Component {
        id: mfaGateComponent
        MfaGate {
            width: root.width
            height: root.height
        }
    }
    Component {
        id: updateGateComponent
        UpdateGate {
            width: root.width
            height: root.height
        }
    }
    Component {
        id: appTextComponent
        AppText {}
    }
    Component {
        id: metricsComponent
        TextMetrics {}
    }
    Component {
        id: toolTipButtonComponent
        IconButton {
            iconName: "edit"
        }
    }
    Component {
        id: checkRowComponent
        CheckRow {}
    }
    Component {
        id: buttonComponent
        FilledButton {}
    }

    TestCase {
        id: test
        name: "PlainText"
        when: windowShown

        function init() {
            failOnWarning(/.+/);
        }

        // Every text item on screen, the open dialogs, sheets and notices included.
        function textItems(item, found) {
            if (item.textFormat !== undefined && typeof item.text === "string")
                found.push(item);
            for (let i = 0; i < item.children.length; ++i)
                textItems(item.children[i], found);
            return found;
        }

        // Checks every text on screen: plain, or styled for a fixed text without outside parts;
        // never the automatic or rich format. Adds the tags shown to `seen`.
        function checkScreen(tags, seen) {
            wait(50);
            for (const item of textItems(root.Window.contentItem, [])) {
                const shown = tags.filter(tag => item.text.includes("<b>" + tag + "</b>"));
                const what = (item.objectName || "text") + " \"" + item.text + "\"";
                if (shown.length > 0 || item.textFormat !== Text.StyledText)
                    compare(item.textFormat, Text.PlainText, what + " is not plain text");
                for (const tag of shown)
                    seen[tag] = true;
            }
        }

        function expectSeen(tags, seen) {
            for (const tag of tags)
                verify(seen[tag], "the " + tag + " text is shown");
        }

        function test_app_text_draws_the_characters() {
            const text = createTemporaryObject(appTextComponent, root, { text: root.markup("phone") });
            const metrics = createTemporaryObject(metricsComponent, root, { text: text.text, font: text.font });
            waitForRendering(text);
            compare(text.textFormat, Text.PlainText);
            fuzzyCompare(text.contentWidth, metrics.advanceWidth, 1, "as wide as the characters of the markup");
        }

        function test_components_data() {
            return [
                { tag: "tooltip", component: toolTipButtonComponent, property: "tooltip" },
                { tag: "check box label", component: checkRowComponent, property: "text" },
                { tag: "button", component: buttonComponent, property: "text" }
            ];
        }

        function test_components(data) {
            const properties = {};
            properties[data.property] = root.markup(data.tag);
            const item = createTemporaryObject(data.component, root, properties);
            if (data.property === "tooltip") {
                item.forceActiveFocus(Qt.TabFocusReason);
                wait(700);  // the tooltip's delay
            }
            const seen = {};
            checkScreen([data.tag], seen);
            expectSeen([data.tag], seen);
        }

        function test_agent_pages_and_their_dialogs() {
            const state = createTemporaryObject(pageStateComponent, root, {
                ready: true, pairable: true, networkDetected: true,
                pcName: root.markup("pc"), pairingName: root.markup("pairing"), hostName: root.markup("host"),
                agentIp: "10.0.0.2", ipv4Summary: root.markup("addresses"), mac: root.markup("mac"),
                broadcast: root.markup("broadcast"), status: root.markup("status"),
                launchItems: [{ id: "aaaaaaaaaaaa", name: root.markup("app"), paths: ["a.exe"], minimized: false, source: "discovered" }],
                collections: [{ id: "c00000000001", name: root.markup("collection"), description: "", iconKey: "rocket", itemIds: [],
                                summary: root.markup("summary"), overviewSummary: root.markup("overview") }]
            });
            const frame = createTemporaryObject(frameComponent, root, { page: state, displayName: root.markup("display") });
            waitForRendering(frame);
            const seen = {};
            const tags = ["pc", "pairing", "addresses", "mac", "broadcast", "status", "app", "collection", "summary",
                          "overview", "display", "request", "notice"];
            for (let index = 0; index <= 4; ++index) {
                state.pageIndex = index;
                checkScreen(tags, seen);
            }

            state.requestApproval("req-1", root.markup("request") + " · Model wants to pair with this PC.");
            tryCompare(frame.approvalDialog, "opened", true);
            state.notice(root.markup("notice"));
            tryCompare(frame.floatingNotice, "opened", true);
            checkScreen(tags, seen);
            frame.approvalDialog.reject();
            tryCompare(frame.approvalDialog, "visible", false);

            state.editDesktopCollection("c00000000001");
            tryVerify(() => frame.collectionEditor.opened);
            checkScreen(tags, seen);
            expectSeen(tags, seen);
        }
        function test_security_page() {
            const page = createTemporaryObject(securityComponent, root);
            const state = page.controller;
            const phone = { id: "pixel-0123", name: root.markup("phone"), removed: false, online: false, icon: "phone", tone: "",
                            subtitle: "Last seen " + root.markup("seen"),
                            rows: [{ label: "Model", value: root.markup("model") }, { label: "Last network", value: root.markup("network") }] };
            const removed = Object.assign({}, phone, { id: "old-1", name: root.markup("removed"), removed: true });
            state.accountName = root.markup("email");
            state.pcsLoaded = true;
            state.pcs = [{ id: "pc-1", name: root.markup("linked-pc"), online: true, status: "App open - remote control ready", linked: "Linked 2024-05-01 18:04:09" }];
            state.adminView = true;
            state.phonesLoaded = true;
            state.activePhones = [phone];
            state.removedPhones = [removed];
            waitForRendering(page);
            const seen = {};
            const tags = ["email", "linked-pc", "phone", "seen", "removed", "model", "network", "pcs-error", "phones-error", "reset-error"];
            checkScreen(tags, seen);

            page.removePhone(phone);
            tryCompare(page.confirmDialog, "opened", true);
            checkScreen(tags, seen);
            page.confirmDialog.close();
            tryCompare(page.confirmDialog, "visible", false);

            page.detailsSheet.show(phone);
            tryCompare(page.detailsSheet, "opened", true);
            checkScreen(tags, seen);
            page.detailsSheet.close();
            tryCompare(page.detailsSheet, "visible", false);

            page.resetDialog.ask();
            tryCompare(page.resetDialog, "opened", true);
            page.resetDialog.submit();
            page.resetDialog.finish(root.markup("reset-error"));
            checkScreen(tags, seen);
            page.resetDialog.close();
            tryCompare(page.resetDialog, "visible", false);

            state.pcsError = root.markup("pcs-error");
            state.phonesError = root.markup("phones-error");
            checkScreen(tags, seen);
            expectSeen(tags, seen);
        }

        function test_profile_page() {
            const controller = createTemporaryObject(profileStateComponent, root, {
                loading: false, name: root.markup("name"), initials: "<", email: root.markup("email"), error: root.markup("error") });
            createTemporaryObject(profileComponent, root, { controller: controller });
            const seen = {};
            const tags = ["name", "email", "error"];
            checkScreen(tags, seen);
            expectSeen(tags, seen);
        }

        function test_gates() {
            const seen = {};
            const tags = ["sign-in-error", "address", "verification", "gate-failure", "setup-error", "recovery-code", "code-error",
                          "notes", "download-status", "download-size", "update-error"];

            const accountGate = createTemporaryObject(accountGateComponent, root);
            const account = findChild(accountGate, "accountGateState");
            account.step = "signedOut";
            findChild(accountGate, "accountScreen").item.run(() => account.signIn("ada@example.com", "secret"));
            account.accountActionFinished(root.markup("sign-in-error"));
            checkScreen(tags, seen);
            account.email = root.markup("address");
            account.step = "unverified";
            account.verificationChecked(root.markup("verification"));
            checkScreen(tags, seen);
            accountGate.destroy();

            const mfaGate = createTemporaryObject(mfaGateComponent, root);
            const mfa = findChild(mfaGate, "mfaGateState");
            mfa.message = root.markup("gate-failure");
            mfa.step = "failed";
            checkScreen(tags, seen);
            mfaGate.destroy();

            const setupController = createTemporaryObject(gateControllerComponent, root);
            const setup = createTemporaryObject(setupComponent, root, { controller: setupController });
            setupController.setupLoaded("", "", root.markup("setup-error"));
            checkScreen(tags, seen);
            setupController.enableFinished([root.markup("recovery-code")], "");
            checkScreen(tags, seen);
            setup.destroy();

            const challengeController = createTemporaryObject(gateControllerComponent, root);
            const challenge = createTemporaryObject(challengeComponent, root, { controller: challengeController });
            challenge.code = "123456";
            challenge.submit();
            challengeController.verifyFinished(root.markup("code-error"));
            checkScreen(tags, seen);
            challenge.destroy();

            const updateGate = createTemporaryObject(updateGateComponent, root);
            const update = findChild(updateGate, "updateGateState");
            update.requiredVersion = "2.7.27";
            update.releaseNotes = root.markup("notes");
            update.statusText = root.markup("download-status");
            update.sizeText = root.markup("download-size");
            update.busy = true;
            update.updateRequired = true;
            checkScreen(tags, seen);
            update.busy = false;
            update.errorText = root.markup("update-error");
            checkScreen(tags, seen);
            expectSeen(tags, seen);
        }
    }
}
