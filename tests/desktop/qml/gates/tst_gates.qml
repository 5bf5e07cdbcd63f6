import QtQuick
import QtTest
import Quillarno

// The sign-in and update gates over the QML stand-ins of their controllers: which screen each
// state shows, the update screen's texts, and the manual update check.
Item {
    id: root
    width: 1000
    height: 900

    Component {
        id: accountGateComponent
        AccountGate {
            width: root.width
            height: root.height
            content: Component {
                Rectangle {
                    objectName: "gateContent"
                }
            }
        }
    }
    Component {
        id: updateGateComponent
        UpdateGate {
            width: root.width
            height: root.height
            content: Component {
                Rectangle {
                    objectName: "gateContent"
                }
            }
        }
    }

    TestCase {
        name: "AccountGate"
        when: windowShown

        function init() {
            failOnWarning(/.+/);
        }

        function test_screens_for_each_step() {
            const gate = createTemporaryObject(accountGateComponent, root);
            const state = findChild(gate, "accountGateState");
            const screen = findChild(gate, "accountScreen");
            verify(findChild(screen.item, "gateContent"), "a verified user passes to the two-step gate and its content");
            const inner = findChild(screen.item, "gateContent");

            state.uid = "user-1";
            state.step = "passed";
            compare(findChild(screen.item, "gateContent"), inner, "the same user keeps the screens inside");

            state.step = "signedOut";
            verify(findChild(screen.item, "submitButton"), "the sign-in page");
            state.step = "unverified";
            verify(findChild(screen.item, "verifiedButton"), "the verification page");
            compare(findChild(screen.item, "gateText").text, "Open the verification link sent to ada@example.com, then return here.");
            state.step = "loading";
            verify(!findChild(screen.item, "gateContent"));
            verify(!findChild(screen.item, "submitButton"));
        }
    }

    TestCase {
        name: "UpdateGate"
        when: windowShown

        function init() {
            failOnWarning(/.+/);
        }

        function cleanup() {
            PowerApp.manualUpdateCheckSignal = 0;
        }

        function test_checks_at_start_and_on_request() {
            const gate = createTemporaryObject(updateGateComponent, root);
            const state = findChild(gate, "updateGateState");
            compare(state.calls.length, 1);
            compare(state.callsNamed("checkForUpdate")[0].args, [false]);
            verify(findChild(gate, "gateContent"));
            PowerApp.requestManualUpdateCheck();
            compare(state.callsNamed("checkForUpdate")[1].args, [true]);
            state.notice("You are using the latest version.");
            tryCompare(findChild(gate, "updateNotice"), "opened", true);
            compare(findChild(gate, "updateNotice").text, "You are using the latest version.");
        }

        function test_checking_shows_only_progress() {
            const gate = createTemporaryObject(updateGateComponent, root);
            const state = findChild(gate, "updateGateState");
            const screen = findChild(gate, "updateScreen");
            state.checking = true;
            verify(findChild(screen.item, "gateContent") === null && screen.item.objectName !== "gateContent");
            verify(!findChild(screen.item, "installButton"));
            state.checking = false;
            compare(screen.item.objectName, "gateContent");
        }

        function test_update_screen() {
            const gate = createTemporaryObject(updateGateComponent, root);
            const state = findChild(gate, "updateGateState");
            state.requiredVersion = "2.7.27";
            state.updateRequired = true;
            waitForRendering(gate);
            verify(!findChild(gate, "gateContent"), "the update screen replaces the content");
            compare(findChild(gate, "gateTitle").text, "A new version is ready");
            compare(findChild(gate, "gateText").text, "Version 2.7.27");
            verify(!findChild(gate, "releaseNotes").visible, "no notes while they are blank");
            state.releaseNotes = "Faster pairing.";
            verify(findChild(gate, "releaseNotes").visible);
            compare(findChild(gate, "note").text, "Select the button to download and start the update. The file is checked before installation; Android will ask you to confirm.");

            const button = findChild(gate, "installButton");
            compare(button.text, "Download and install update");
            verify(!findChild(gate, "statusPanel").visible);
            verify(button.visualFocus);
            mouseClick(button);
            compare(state.callsNamed("downloadAndInstall").length, 1);

            state.busy = true;
            verify(!button.activeFocus);
            compare(button.text, "Preparing update…");
            verify(!button.enabled);
            verify(button.busy);
            verify(findChild(gate, "statusPanel").visible);
            compare(findChild(gate, "statusText").text, "Connecting to the update service…");
            verify(findChild(gate, "progressBar").indeterminate);
            verify(!findChild(gate, "percent").visible);
            compare(findChild(gate, "sizeText").text, "Starting secure download…");

            state.hasProgress = true;
            state.progress = 0.426;
            state.sizeText = "21.3 MB of 50.0 MB";
            verify(!findChild(gate, "progressBar").indeterminate);
            compare(findChild(gate, "percent").text, "43%");
            compare(findChild(gate, "sizeText").text, "21.3 MB of 50.0 MB");

            state.busy = false;
            state.errorText = "Update could not be installed: The update download failed its integrity check.";
            compare(findChild(gate, "errorText").text, state.errorText);
            compare(button.text, "Try update again");
            verify(button.enabled);
            verify(button.activeFocus && button.visualFocus, "the ring is back for the next try");
        }
    }
}
