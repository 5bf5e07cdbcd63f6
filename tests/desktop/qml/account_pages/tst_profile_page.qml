pragma ComponentBehavior: Bound
import QtQuick
import QtTest
import Quillarno
import "../mocks" as Mocks

// The profile and appearance page against a recording stand-in controller.
Item {
    id: root
    width: 1000
    height: 900

    Component {
        id: controllerComponent
        Mocks.AccountProfileState {}
    }
    Component {
        id: pageComponent
        AccountProfilePage {
            width: root.width
        }
    }

    TestCase {
        name: "AccountProfilePage"
        when: windowShown

        property var controller: null
        property var page: null

        function init() {
            failOnWarning(/.+/);
            controller = createTemporaryObject(controllerComponent, root);
            page = createTemporaryObject(pageComponent, root, { controller: controller });
            verify(page);
            waitForRendering(page);
        }

        function child(name) {
            const item = findChild(page, name);
            verify(item, "no item named " + name);
            return item;
        }

        function test_loads_when_made_and_is_at_most_720_wide() {
            compare(controller.callsNamed("load").length, 1);
            compare(child("headerCard").width, 720);
            compare(child("detailsCard").width, 720);
        }

        function test_header_data() {
            return [
                { tag: "empty", name: "", email: "", title: "Your profile", subtitle: "Signed-in account" },
                { tag: "typed", name: "north star", email: "ada@example.com", title: "north star", subtitle: "ada@example.com" },
                { tag: "only spaces stay as typed", name: "   ", email: "", title: "   ", subtitle: "Signed-in account" }
            ];
        }

        function test_header(data) {
            controller.name = data.name;
            controller.email = data.email;
            compare(findChild(child("headerCard"), "title").text, data.title);
            compare(findChild(child("headerCard"), "subtitle").text, data.subtitle);
        }

        function test_header_avatar_follows_the_controller() {
            controller.initials = "NS";
            controller.avatarColor = 3;
            const avatar = findChild(child("headerCard"), "avatar");
            compare(avatar.letter, "NS");
            verify(Qt.colorEqual(avatar.color, "#CE5B75"));
            controller.avatarColor = 9;
            verify(Qt.colorEqual(avatar.color, "#52616B"), "an index beyond the palette shows colour 7");
        }

        function test_typing_goes_to_the_controller() {
            const field = child("nameField");
            field.forceActiveFocus();
            keyClick(Qt.Key_A);
            keyClick(Qt.Key_B);
            compare(controller.callsNamed("editName").map(c => c.args[0]), ["a", "ab"]);
            compare(findChild(child("headerCard"), "title").text, "ab");
            // A name the controller changes is shown in the field.
            controller.name = "Grace";
            compare(field.text, "Grace");
        }

        function test_swatches_data() {
            return [
                { tag: "first", index: 0, checked: 0 },
                { tag: "last", index: 7, checked: 7 },
                { tag: "beyond the palette", index: 9, checked: -1 }
            ];
        }

        function test_swatches(data) {
            controller.avatarColor = data.index;
            for (let i = 0; i < 8; ++i) {
                const swatch = child("swatch" + i);
                compare(findChild(swatch, "check").visible, i === data.checked, "swatch " + i);
                verify(Qt.colorEqual(swatch.background.color, Theme.avatarPalette[i]));
            }
        }

        function test_a_swatch_click_chooses_its_colour() {
            mouseClick(child("swatch5"));
            compare(controller.callsNamed("chooseAvatarColor").map(c => c.args[0]), [5]);
            verify(findChild(child("swatch5"), "check").visible);
            verify(!findChild(child("swatch0"), "check").visible);
        }

        // A screen reader hears each swatch's colour and which one is chosen (its checked state),
        // also after a click and after the controller changes the colour on its own.
        function test_swatches_name_their_colour_and_say_which_is_chosen() {
            const names = ["Indigo", "Teal", "Orange", "Rose", "Purple", "Blue", "Green", "Slate gray"];
            const checkedOnes = () => names.map((_, i) => child("swatch" + i).checked);
            compare(names.map((_, i) => child("swatch" + i).Accessible.name), names);
            compare(checkedOnes(), names.map((_, i) => i === 0));
            mouseClick(child("swatch5"));
            compare(checkedOnes(), names.map((_, i) => i === 5), "after the click");
            controller.avatarColor = 2;
            compare(checkedOnes(), names.map((_, i) => i === 2), "after the controller's change");
            mouseClick(child("swatch2"));
            compare(checkedOnes(), names.map((_, i) => i === 2), "a click on the chosen one keeps it");
            child("swatch5").forceActiveFocus();
            keyClick(Qt.Key_Space);
            compare(checkedOnes(), names.map((_, i) => i === 5), "Space on the focused swatch");
            controller.avatarColor = 9;
            compare(checkedOnes(), names.map(() => false), "an index beyond the palette checks none");
        }

        function test_theme_choice_says_which_is_chosen() {
            const selector = child("themeSelector");
            const modes = ["system", "light", "dark"];
            const checkedOnes = () => modes.map(m => findChild(selector, m + "Choice").checked);
            compare(checkedOnes(), [true, false, false]);
            mouseClick(findChild(selector, "darkChoice"));
            compare(checkedOnes(), [false, false, true], "after the click");
            controller.themeMode = "light";
            compare(checkedOnes(), [false, true, false], "after the controller's change");
            mouseClick(findChild(selector, "lightChoice"));
            compare(checkedOnes(), [false, true, false], "a click on the chosen one keeps it");
        }

        function test_theme_choice_is_a_quick_theme() {
            const selector = child("themeSelector");
            compare(findChild(selector, "systemChoice").selected, true);
            mouseClick(findChild(selector, "darkChoice"));
            compare(controller.callsNamed("setQuickTheme").map(c => c.args[0]), ["dark"]);
            compare(findChild(selector, "darkChoice").selected, true);
            compare(findChild(selector, "systemChoice").selected, false);
            compare(controller.callsNamed("save").length, 0, "no save needed");
            const labels = ["systemChoice", "lightChoice", "darkChoice"].map(n => findChild(selector, n).text);
            compare(labels, ["System", "Light", "Dark"]);
        }

        function test_save_button_data() {
            return [
                { tag: "loading", loading: true, saving: false, text: "Loading profile…", enabled: false, busy: false },
                { tag: "saving", loading: false, saving: true, text: "Saving…", enabled: false, busy: true },
                { tag: "ready", loading: false, saving: false, text: "Save profile", enabled: true, busy: false }
            ];
        }

        function test_save_button(data) {
            controller.loading = data.loading;
            controller.saving = data.saving;
            const button = child("saveButton");
            compare(button.text, data.text);
            compare(button.enabled, data.enabled);
            compare(button.busy, data.busy);
            mouseClick(button);
            compare(controller.callsNamed("save").length, data.enabled ? 1 : 0);
        }

        function test_error_and_notice() {
            const error = child("error");
            verify(!error.visible);
            controller.error = "Could not connect to the quillarno service.";
            verify(error.visible);
            compare(error.text, "Could not connect to the quillarno service.");
            verify(Qt.colorEqual(error.color, Theme.danger));

            controller.notice("Profile saved.");
            tryCompare(page.notice, "opened", true);
            compare(page.notice.text, "Profile saved.");
            compare(page.notice.duration, 4000);
        }
    }
}
