pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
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
        name: "ApprovalDialog"
        when: windowShown

        property var state: null
        property var frame: null
        property var dialog: null

        function init() {
            failOnWarning(/.+/);
            state = createTemporaryObject(pageStateComponent, root);
            frame = createTemporaryObject(frameComponent, root, { page: state });
            dialog = frame.approvalDialog;
            waitForRendering(frame);
        }

        function ask(id) {
            state.requestApproval(id, "Work phone · Model X wants to pair with this PC.");
            tryCompare(dialog, "opened", true);
            return findChild(dialog.contentItem, "codeField");
        }

        function footerButton(name) {
            return findChild(dialog.footer, name);
        }

        function test_contents_and_focus() {
            const field = ask("req-1");
            compare(dialog.title, "Approve phone connection");
            compare(findChild(dialog.contentItem, "requestLine").text, "Work phone · Model X wants to pair with this PC.");
            compare(field.label, "Phone confirmation code");
            compare(field.Accessible.name, "Phone confirmation code");
            tryVerify(() => field.activeFocus, 1000, "the code field has the focus");
            compare(field.maximumLength, 6);
            verify(field.inputMethodHints & Qt.ImhDigitsOnly, "numeric input");
            verify(dialog.modal);
            compare(dialog.closePolicy, T.Popup.CloseOnEscape);
            compare(footerButton("denyButton").text, "Deny");
            compare(footerButton("approveButton").text, "Approve phone");
        }

        function test_typing_stops_at_six_characters() {
            const field = ask("req-1");
            tryVerify(() => field.activeFocus);
            for (const digit of "1234567")
                keyClick(digit);
            compare(field.text, "123456");
        }

        function test_answers_data() {
            return [
                { tag: "approve button, code trimmed", code: " 4821 ", how: "approve", expect: ["approvePairing", "req-1", "4821"] },
                { tag: "approve with an empty field", code: "", how: "approve", expect: ["approvePairing", "req-1", ""] },
                { tag: "enter in the field approves", code: "135790", how: "enter", expect: ["approvePairing", "req-1", "135790"] },
                { tag: "deny button", code: "111111", how: "deny", expect: ["denyPairing", "req-1"] },
                { tag: "escape denies", code: "222222", how: "escape", expect: ["denyPairing", "req-1"] }
            ];
        }

        function test_answers(data) {
            const field = ask("req-1");
            tryVerify(() => field.activeFocus);
            field.text = data.code;
            if (data.how === "approve")
                mouseClick(footerButton("approveButton"));
            else if (data.how === "deny")
                mouseClick(footerButton("denyButton"));
            else if (data.how === "enter")
                keyClick(Qt.Key_Return);
            else
                keyClick(Qt.Key_Escape);
            tryCompare(dialog, "visible", false);

            const answers = state.calls.filter(c => c.name === "approvePairing" || c.name === "denyPairing");
            compare(answers.length, 1, "exactly one answer");
            compare(answers[0].name, data.expect[0]);
            compare(answers[0].args, data.expect.slice(1));
        }

        function test_click_outside_keeps_it_open() {
            ask("req-1");
            mouseClick(frame, 20, 300);
            mouseClick(frame, 1300, 780);
            wait(50);
            verify(dialog.opened, "still open");
            compare(state.calls.filter(c => c.name !== "start").length, 0, "no answer, and no click reached the frame");
        }

        function test_next_request_starts_empty() {
            let field = ask("req-1");
            field.text = "123456";
            mouseClick(footerButton("approveButton"));
            tryCompare(dialog, "visible", false);

            field = ask("req-2");
            compare(field.text, "");
            tryVerify(() => field.activeFocus);
            mouseClick(footerButton("denyButton"));
            tryCompare(dialog, "visible", false);
            const denies = state.callsNamed("denyPairing");
            compare(denies.length, 1);
            compare(denies[0].args, ["req-2"]);
        }

        function test_keyboard_order() {
            const field = ask("req-1");
            tryVerify(() => field.activeFocus);
            keyClick(Qt.Key_Tab);
            verify(footerButton("denyButton").activeFocus, "Deny after the field");
            keyClick(Qt.Key_Tab);
            verify(footerButton("approveButton").activeFocus, "then Approve phone");
            keyClick(Qt.Key_Space);
            tryCompare(dialog, "visible", false);
            compare(state.callsNamed("approvePairing").length, 1);
        }
    }
}
