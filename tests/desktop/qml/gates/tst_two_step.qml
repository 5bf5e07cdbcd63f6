import QtQuick
import QtTest
import Quillarno
// The module's SecretClipboard singleton, apart from the file of that name in mocks/.
import Quillarno as Module
import "../mocks"

// The two-step verification screens: the code field's filters, the set-up page with its recovery
// codes, the challenge page with its recovery mode, and the gate's screens for each step.
Item {
    id: root
    width: 900
    height: 900

    Component {
        id: controllerComponent
        MfaGateState {}
    }
    Component {
        id: codeFieldComponent
        CodeField {
            width: 300
        }
    }
    Component {
        id: clipboardSource
        TextInput {}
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
        id: gateComponent
        MfaGate {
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
        id: spyComponent
        SignalSpy {}
    }

    TestCase {
        name: "CodeField"
        when: windowShown

        function init() {
            failOnWarning(/.+/);
        }

        function typeText(text) {
            for (const c of text)
                keyClick(c);
        }

        function paste(field, text) {
            const source = createTemporaryObject(clipboardSource, root, { text: text });
            source.selectAll();
            source.copy();
            field.forceActiveFocus();
            field.paste();
        }

        function test_filters_data() {
            return [
                { tag: "digits", recovery: false, typed: "12a3-4 56", kept: "123456" },
                { tag: "at most six digits", recovery: false, typed: "12345678", kept: "123456" },
                { tag: "recovery characters", recovery: true, typed: "ab12-CDxg", kept: "ab12-CD" },
                { tag: "at most nine in recovery", recovery: true, typed: "0a1b-2c3d4e", kept: "0a1b-2c3d" },
                { tag: "no letters beyond f", recovery: true, typed: "ghz-09", kept: "-09" }
            ];
        }

        function test_filters(data) {
            const typedField = createTemporaryObject(codeFieldComponent, root, { recovery: data.recovery });
            verify(typedField.activeFocus, "the field takes the focus when shown");
            typeText(data.typed);
            compare(typedField.text, data.kept, "typed");

            const pastedField = createTemporaryObject(codeFieldComponent, root, { recovery: data.recovery });
            paste(pastedField, data.typed);
            compare(pastedField.text, data.kept, "pasted");
        }

        function test_looks() {
            const field = createTemporaryObject(codeFieldComponent, root);
            compare(field.echoMode, TextInput.Normal);
            compare(field.horizontalAlignment, TextInput.AlignHCenter);
            verify(field.font.bold);
            verify(field.font.pixelSize >= 24);
            compare(findChild(field, "hint").text, "••••••");
            field.recovery = true;
            compare(findChild(field, "hint").text, "000000");
            field.text = "1";
            verify(!findChild(field, "hint").visible);
        }

        function test_enter_submits() {
            const field = createTemporaryObject(codeFieldComponent, root);
            const spy = createTemporaryObject(spyComponent, root, { target: field, signalName: "submitted" });
            keyClick(Qt.Key_Return);
            keyClick(Qt.Key_Enter);
            compare(spy.count, 2);
        }
    }

    TestCase {
        name: "AuthenticatorSetupPage"
        when: windowShown

        function init() {
            failOnWarning(/.+/);
        }

        function typeText(text) {
            for (const c of text)
                keyClick(c);
        }

        function makePage() {
            const controller = createTemporaryObject(controllerComponent, root);
            const page = createTemporaryObject(setupComponent, root, { controller: controller });
            waitForRendering(page);
            return page;
        }

        function loaded(page) {
            page.controller.setupLoaded("JBSWY3DPEHPK3PXP", "otpauth://totp/quillarno:ada?secret=JBSWY3DPEHPK3PXP", "");
            waitForRendering(page);
        }

        function test_begins_at_once_and_offers_a_retry() {
            const page = makePage();
            compare(page.controller.callsNamed("beginSetup").length, 1);
            verify(findChild(page, "setupProgress").visible);
            verify(!findChild(page, "tryAgainButton").visible);
            compare(findChild(page, "gateTitle").text, "Secure your account");
            compare(findChild(page, "gateText").text, "Open an authenticator app (Google Authenticator, Microsoft Authenticator, Aegis…), add an account by scanning this QR code, then enter the 6-digit code it shows.");
            page.controller.setupLoaded("", "", "Sign in to continue.");
            verify(!findChild(page, "setupProgress").visible);
            verify(findChild(page, "tryAgainButton").visible);
            compare(findChild(page, "beginError").text, "Sign in to continue.");
            mouseClick(findChild(page, "tryAgainButton"));
            compare(page.controller.callsNamed("beginSetup").length, 2);
            compare(findChild(page, "beginError").text, "", "a new try clears the error");
        }

        function test_qr_code_and_setup_key() {
            const page = makePage();
            loaded(page);
            const frame = findChild(page, "qrFrame");
            verify(frame.visible);
            verify(Qt.colorEqual(frame.color, "white"));
            verify(frame.radius > 0);
            const code = findChild(page, "qrCode");
            compare(code.width, 190);
            compare(code.height, 190);
            compare(code.text, "otpauth://totp/quillarno:ada?secret=JBSWY3DPEHPK3PXP");
            Module.SecretClipboard.copies = [];
            mouseClick(findChild(page, "copySetupKeyButton"));
            compare(Module.SecretClipboard.copies, ["JBSWY3DPEHPK3PXP"]);
            verify(findChild(page, "signOutButton").visible);
        }

        function test_only_six_digits_turn_it_on() {
            const page = makePage();
            loaded(page);
            const field = findChild(page, "codeField");
            verify(field.activeFocus);
            typeText("12a345");
            compare(field.text, "12345", "letters cannot be typed");
            keyClick(Qt.Key_Return);
            mouseClick(findChild(page, "turnOnButton"));
            compare(page.controller.callsNamed("enable").length, 0, "five digits do nothing");
            compare(findChild(page, "errorText").text, "");
            field.forceActiveFocus();
            typeText("6");
            keyClick(Qt.Key_Return);
            compare(page.controller.callsNamed("enable")[0].args, ["123456"]);
            compare(findChild(page, "turnOnButton").text, "Checking…");
            verify(!findChild(page, "turnOnButton").enabled);
            mouseClick(findChild(page, "turnOnButton"));
            compare(page.controller.callsNamed("enable").length, 1, "no second request while busy");
            page.controller.enableFinished([], "The code is not valid. Check the time on your phone and try again.");
            compare(findChild(page, "errorText").text, "The code is not valid. Check the time on your phone and try again.");
            compare(findChild(page, "turnOnButton").text, "Turn on authenticator");
        }

        function test_recovery_codes_and_the_check_box() {
            const page = makePage();
            loaded(page);
            findChild(page, "codeField").text = "123456";
            page.confirm();
            const spy = createTemporaryObject(spyComponent, root, { target: page, signalName: "completed" });
            page.controller.enableFinished(["1a2b-3c4d", "5e6f-7a8b"], "");
            waitForRendering(page);
            compare(findChild(page, "gateTitle").text, "Save your recovery codes");
            compare(findChild(page, "gateText").text, "If you lose your phone, each code can be used once instead of an authenticator code. They are shown only now.");
            verify(!findChild(page, "qrFrame").visible);
            verify(!findChild(page, "signOutButton").visible);
            verify(findChild(page, "savedCheck").activeFocus, "the check box has the focus");
            const box = findChild(page, "codesBox");
            verify(box.visible);
            const first = findChild(box, "recoveryCode");
            compare(first.text, "1a2b-3c4d");
            compare(first.font.family, "monospace");
            Module.SecretClipboard.copies = [];
            mouseClick(findChild(page, "copyCodesButton"));
            compare(Module.SecretClipboard.copies, ["1a2b-3c4d\n5e6f-7a8b"]);

            const check = findChild(page, "savedCheck");
            const proceed = findChild(page, "continueButton");
            compare(check.text, "I saved these codes somewhere safe");
            verify(!check.checked);
            verify(!proceed.enabled, "Continue waits for the check box");
            mouseClick(proceed);
            compare(spy.count, 0);
            check.forceActiveFocus();
            keyClick(Qt.Key_Space);
            verify(proceed.enabled);
            mouseClick(check);
            verify(!proceed.enabled, "unticking disables it again");
            mouseClick(check);
            mouseClick(proceed);
            compare(spy.count, 1);
        }
    }

    TestCase {
        name: "AuthenticatorChallengePage"
        when: windowShown

        function init() {
            failOnWarning(/.+/);
        }

        function typeText(text) {
            for (const c of text)
                keyClick(c);
        }

        function makePage() {
            const controller = createTemporaryObject(controllerComponent, root);
            const page = createTemporaryObject(challengeComponent, root, { controller: controller });
            waitForRendering(page);
            return page;
        }

        function test_verify_and_its_answers() {
            const page = makePage();
            const spy = createTemporaryObject(spyComponent, root, { target: page, signalName: "completed" });
            compare(findChild(page, "gateTitle").text, "Two-step verification");
            compare(findChild(page, "gateText").text, "Enter the 6-digit code from your authenticator app.");
            verify(findChild(page, "codeField").activeFocus);
            mouseClick(findChild(page, "verifyButton"));
            compare(page.controller.calls.length, 0, "an empty code does nothing");
            findChild(page, "codeField").forceActiveFocus();
            typeText("654321");
            keyClick(Qt.Key_Return);
            compare(page.controller.callsNamed("verify")[0].args, ["654321"]);
            compare(findChild(page, "verifyButton").text, "Checking…");
            page.submit();
            compare(page.controller.callsNamed("verify").length, 1, "no second request while busy");
            page.controller.verifyFinished("That code is not valid.");
            compare(findChild(page, "errorText").text, "That code is not valid.");
            compare(spy.count, 0);
            page.submit();
            page.controller.verifyFinished("");
            compare(spy.count, 1);
            mouseClick(findChild(page, "signOutButton"));
            compare(page.controller.callsNamed("signOutEverywhere").length, 1);
        }

        function test_recovery_mode() {
            const page = makePage();
            typeText("123");
            page.errorText = "That code is not valid.";
            const modeButton = findChild(page, "modeButton");
            compare(modeButton.text, "Use a recovery code");
            mouseClick(modeButton);
            compare(modeButton.text, "Use authenticator code");
            compare(findChild(page, "gateText").text, "Enter one of your unused recovery codes.");
            const field = findChild(page, "codeField");
            verify(field.recovery);
            compare(field.text, "", "a new, empty field");
            compare(page.code, "");
            compare(page.errorText, "");
            field.forceActiveFocus();
            typeText("ab12-cd34x5");
            compare(field.text, "ab12-cd34");
            keyClick(Qt.Key_Return);
            compare(page.controller.callsNamed("verify")[0].args, ["ab12-cd34"]);
            page.controller.verifyFinished("This recovery code was already used.");
            mouseClick(modeButton);
            verify(!findChild(page, "codeField").recovery);
            compare(findChild(page, "codeField").text, "");
        }
    }

    TestCase {
        name: "MfaGate"
        when: windowShown

        function init() {
            failOnWarning(/.+/);
        }

        function test_screens_for_each_step() {
            const gate = createTemporaryObject(gateComponent, root);
            const state = findChild(gate, "mfaGateState");
            const screen = findChild(gate, "mfaScreen");
            compare(screen.item.objectName, "gateContent", "open shows the content");
            compare(state.callsNamed("load").length, 0, "an open gate asks nothing");

            state.step = "failed";
            compare(findChild(screen.item, "gateText").text, "Could not check your account security.");
            state.message = "The quillarno service did not respond in time. Check the internet connection, VPN, proxy, or firewall, then try again.";
            compare(findChild(screen.item, "gateText").text, state.message);
            mouseClick(findChild(screen.item, "tryAgainButton"));
            compare(state.callsNamed("load").length, 1);
            mouseClick(findChild(screen.item, "signOutButton"));
            compare(state.callsNamed("signOutEverywhere").length, 1);

            state.step = "challenge";
            verify(findChild(screen.item, "verifyButton"));
            screen.item.completed();
            compare(state.callsNamed("load").length, 2, "the challenge's completion loads again");

            state.step = "setup";
            verify(findChild(screen.item, "turnOnButton"));
            screen.item.completed();
            compare(state.callsNamed("load").length, 3, "the set-up's completion loads again");

            state.step = "loading";
            verify(!findChild(screen.item, "gateContent"));
        }
    }
}
