import QtQuick
import QtTest
import Quillarno
import "../mocks"

// The sign-in page and the e-mail verification page against a recording stand-in controller.
Item {
    id: root
    width: 900
    height: 820

    Component {
        id: controllerComponent
        AccountGateState {}
    }
    Component {
        id: pageComponent
        AccountPage {
            width: root.width
            height: root.height
        }
    }
    Component {
        id: verificationComponent
        EmailVerificationPage {
            width: root.width
            height: root.height
        }
    }

    TestCase {
        name: "AccountPage"
        when: windowShown

        function init() {
            failOnWarning(/.+/);
        }

        function makePage(createMode) {
            const controller = createTemporaryObject(controllerComponent, root);
            const page = createTemporaryObject(pageComponent, root, { controller: controller, createMode: createMode });
            waitForRendering(page);
            return page;
        }

        function typeText(text) {
            for (const c of text)
                keyClick(c);
        }

        function field(page, name) {
            return findChild(page, name);
        }

        function fill(page, email, password, confirm) {
            field(page, "emailField").text = email;
            field(page, "passwordField").text = password;
            field(page, "confirmField").text = confirm;
        }

        function test_field_checks_data() {
            return [
                { tag: "empty sign-in", create: false, email: "", password: "", confirm: "",
                  emailError: "Enter a valid email address.", passwordError: "Enter your password.", confirmError: "" },
                { tag: "address without @", create: false, email: "ada.example.com", password: "x", confirm: "",
                  emailError: "Enter a valid email address.", passwordError: "", confirmError: "" },
                { tag: "create: short password", create: true, email: "ada@example.com", password: "seven77", confirm: "seven77",
                  emailError: "", passwordError: "Use at least 8 characters.", confirmError: "" },
                { tag: "create: empty password", create: true, email: "ada@example.com", password: "", confirm: "",
                  emailError: "", passwordError: "Enter your password.", confirmError: "" },
                { tag: "create: confirm differs", create: true, email: "ada@", password: "long enough", confirm: "long enougH",
                  emailError: "", passwordError: "", confirmError: "Passwords do not match." },
                { tag: "create: all three at once", create: true, email: "ada", password: "short", confirm: "other",
                  emailError: "Enter a valid email address.", passwordError: "Use at least 8 characters.", confirmError: "Passwords do not match." }
            ];
        }

        function test_field_checks(data) {
            const page = makePage(data.create);
            fill(page, data.email, data.password, data.confirm);
            mouseClick(field(page, "submitButton"));
            compare(field(page, "emailError").text, data.emailError);
            compare(field(page, "passwordError").text, data.passwordError);
            compare(field(page, "confirmError").text, data.confirmError);
            compare(field(page, "emailError").visible, data.emailError !== "");
            compare(page.controller.calls.length, 0, "no request while a check fails");
            verify(!page.busy);
        }

        function test_requests_data() {
            return [
                { tag: "sign in with a one-character password", create: false, email: "  ada@ ", password: "x",
                  call: "signIn", args: ["ada@", "x"] },
                { tag: "create an account", create: true, email: " ada@example.com", password: "correct horse",
                  call: "createAccount", args: ["ada@example.com", "correct horse"] }
            ];
        }

        function test_requests(data) {
            const page = makePage(data.create);
            fill(page, data.email, data.password, data.password);
            mouseClick(field(page, "submitButton"));
            compare(page.controller.calls.length, 1);
            compare(page.controller.calls[0].name, data.call);
            compare(page.controller.calls[0].args, data.args);
            verify(page.busy);
            verify(!field(page, "submitButton").enabled);
            verify(field(page, "submitButton").busy, "a progress indicator instead of the text");
            compare(field(page, "submitButton").text, "");
            verify(!field(page, "modeButton").enabled);
        }

        function test_a_second_tap_while_busy_is_ignored() {
            const page = makePage(false);
            fill(page, "ada@example.com", "secret", "");
            page.submitEmail();
            page.submitEmail();
            keyClick(Qt.Key_Return);
            compare(page.controller.callsNamed("signIn").length, 1);
            page.controller.accountActionFinished("Email or password is incorrect.");
            verify(!page.busy);
            compare(field(page, "errorText").text, "Email or password is incorrect.");
            verify(field(page, "errorText").visible);
            page.submitEmail();
            compare(page.controller.callsNamed("signIn").length, 2, "a new request once the first ended");
            compare(field(page, "errorText").text, "", "a new request clears the error");
        }

        function test_a_sign_out_that_left_the_saved_sign_in_is_shown() {
            const page = makePage(false);
            page.controller.signOutFailed("You are signed out, but the saved sign-in could not be removed.");
            compare(field(page, "errorText").text, "You are signed out, but the saved sign-in could not be removed.");
            verify(field(page, "errorText").visible);
        }

        function test_enter_moves_between_fields_and_submits_data() {
            return [
                { tag: "sign-in", create: false, last: "passwordField", call: "signIn" },
                { tag: "create", create: true, last: "confirmField", call: "createAccount" }
            ];
        }

        function test_enter_moves_between_fields_and_submits(data) {
            const page = makePage(data.create);
            verify(field(page, "emailField").activeFocus, "the e-mail field has the focus");
            // The test keyboard has no "@": the address is put in, the rest is typed.
            field(page, "emailField").text = "ada@example.com";
            keyClick(Qt.Key_Return);
            verify(field(page, "passwordField").activeFocus, "Enter moves to the password");
            typeText("password1");
            if (data.create) {
                keyClick(Qt.Key_Enter);
                verify(field(page, "confirmField").activeFocus, "Enter moves to the confirmation");
                compare(page.controller.calls.length, 0);
                typeText("password1");
            }
            keyClick(Qt.Key_Return);
            compare(page.controller.callsNamed(data.call).length, 1);
            compare(page.controller.calls[0].args, ["ada@example.com", "password1"]);
        }

        function test_show_password_button() {
            const page = makePage(true);
            const button = field(page, "showPasswordButton");
            compare(button.tooltip, "Show password");
            compare(field(page, "passwordField").echoMode, TextInput.Password);
            compare(field(page, "confirmField").echoMode, TextInput.Password);
            mouseClick(button);
            compare(button.tooltip, "Hide password");
            compare(field(page, "passwordField").echoMode, TextInput.Normal);
            compare(field(page, "confirmField").echoMode, TextInput.Normal);
            mouseClick(button);
            compare(button.tooltip, "Show password");
        }

        function test_mode_button_keeps_the_texts_and_clears_the_error() {
            const page = makePage(false);
            compare(findChild(page, "gateTitle").text, "Welcome back");
            compare(field(page, "submitButton").text, "Sign in");
            compare(field(page, "modeButton").text, "New here? Create an account");
            verify(!field(page, "confirmField").visible);
            verify(field(page, "forgotPasswordButton").visible);
            fill(page, "ada@example.com", "pw", "");
            page.errorText = "Too many attempts. Try again later.";
            mouseClick(field(page, "modeButton"));
            verify(page.createMode);
            compare(findChild(page, "gateTitle").text, "Create your account");
            compare(findChild(page, "gateText").text, "Sign in to connect and control your PC.");
            compare(field(page, "submitButton").text, "Create account");
            compare(field(page, "modeButton").text, "Already have an account? Sign in");
            verify(field(page, "confirmField").visible);
            verify(!field(page, "forgotPasswordButton").visible);
            compare(page.errorText, "");
            compare(field(page, "emailField").text, "ada@example.com");
            compare(field(page, "footnote").text, "Your password is handled by Firebase Authentication and is never stored in this app.");
        }

        function test_forgot_password() {
            const page = makePage(false);
            field(page, "emailField").text = "   ";
            mouseClick(field(page, "forgotPasswordButton"));
            compare(page.errorText, "Enter your email address first.");
            verify(!page.busy);
            compare(page.controller.calls.length, 0);

            field(page, "emailField").text = " ada@example.com ";
            mouseClick(field(page, "forgotPasswordButton"));
            compare(page.controller.callsNamed("sendPasswordReset")[0].args, ["ada@example.com"]);
            verify(!field(page, "forgotPasswordButton").enabled, "disabled while busy");
            page.controller.accountActionFinished("");
            const notice = field(page, "notice");
            tryCompare(notice, "opened", true);
            compare(notice.text, "If this address has an account, a reset link has been sent.");
            compare(notice.duration, 4000);
            compare(page.errorText, "");
        }
    }

    TestCase {
        name: "EmailVerificationPage"
        when: windowShown

        function init() {
            failOnWarning(/.+/);
        }

        function makePage(email) {
            const controller = createTemporaryObject(controllerComponent, root);
            const page = createTemporaryObject(verificationComponent, root, { controller: controller, email: email });
            waitForRendering(page);
            return page;
        }

        function test_texts() {
            let page = makePage("ada@example.com");
            compare(findChild(page, "gateTitle").text, "Verify your email");
            compare(findChild(page, "gateText").text, "Open the verification link sent to ada@example.com, then return here.");
            compare(findChild(page, "verifiedButton").text, "I verified my email");
            compare(findChild(page, "resendButton").text, "Resend verification email");
            compare(findChild(page, "signOutButton").text, "Sign out");
            page = makePage("");
            compare(findChild(page, "gateText").text, "Open the verification link sent to your email, then return here.");
        }

        function test_refresh_runs_once_at_a_time() {
            const page = makePage("ada@example.com");
            mouseClick(findChild(page, "verifiedButton"));
            compare(findChild(page, "verifiedButton").text, "Checking…");
            verify(!findChild(page, "verifiedButton").enabled);
            verify(!findChild(page, "resendButton").enabled);
            verify(!findChild(page, "signOutButton").enabled);
            page.refresh();
            compare(page.controller.callsNamed("checkVerification").length, 1);
            const still = "Firebase still shows this email as unverified. Open the verification link, then return to the app.";
            page.controller.verificationChecked(still);
            compare(findChild(page, "message").text, still);
            verify(findChild(page, "message").visible);
            compare(findChild(page, "verifiedButton").text, "I verified my email");
            page.refresh();
            compare(findChild(page, "message").text, "", "a new check clears the message");
            compare(page.controller.callsNamed("checkVerification").length, 2);
        }

        function test_resend_and_sign_out() {
            const page = makePage("ada@example.com");
            mouseClick(findChild(page, "resendButton"));
            compare(page.controller.callsNamed("resendVerification").length, 1);
            verify(page.busy);
            page.controller.verificationSent("Verification email sent.");
            verify(!page.busy);
            tryCompare(findChild(page, "notice"), "opened", true);
            compare(findChild(page, "notice").text, "Verification email sent.");
            mouseClick(findChild(page, "signOutButton"));
            compare(page.controller.callsNamed("signOut").length, 1);
        }
    }
}
