import QtQuick
import QtTest
import Quillarno

Item {
    id: root
    width: 800
    height: 600

    Component {
        id: filledButton
        FilledButton {
            text: "Approve phone"
        }
    }
    Component {
        id: outlinedButton
        OutlinedButton {
            text: "Edit settings"
        }
    }
    Component {
        id: textButton
        TextButton {
            text: "Refresh QR code"
            iconName: "refresh"
        }
    }
    Component {
        id: iconButton
        IconButton {
            iconName: "scan"
            tooltip: "Scan for apps"
        }
    }
    Component {
        id: textField
        FilledTextField {
            width: 300
            label: "Display name"
            placeholderText: "How your name appears on your devices"
        }
    }
    Component {
        id: textArea
        FilledTextArea {
            width: 300
            label: "Paths"
        }
    }
    Component {
        id: card
        Card {
            width: 200
            height: 100
        }
    }
    Component {
        id: dialog
        AppDialog {
            title: "Pairing & Wake-on-LAN settings"
        }
    }
    Component {
        id: divider
        Divider {}
    }

    TestCase {
        name: "Controls"
        when: windowShown

        function init() {
            failOnWarning(/.+/);
        }

        function sameColor(actual, expected, what) {
            verify(Qt.colorEqual(actual, expected), what + ": " + actual + " is not " + expected);
        }

        function test_button_shapes_data() {
            return [
                { tag: "filled", component: filledButton, border: 0 },
                { tag: "outlined", component: outlinedButton, border: 1 }
            ];
        }

        function test_button_shapes(data) {
            const button = createTemporaryObject(data.component, root);
            verify(button.height >= 46, "at least 46 high, is " + button.height);
            compare(button.background.radius, 12);
            compare(button.background.border.width, data.border);
            verify(button.font.bold, "bold label");
            compare(button.font.capitalization, Font.MixedCase);
            compare(button.Accessible.role, Accessible.Button);
            compare(button.Accessible.name, button.text);
            if (data.border > 0)
                sameColor(button.background.border.color, Theme.outline, "outline border");
            else
                sameColor(button.background.color, Theme.accent, "filled with the accent");
        }

        function test_buttons_answer_the_keyboard_data() {
            return [
                { tag: "space", key: Qt.Key_Space },
                { tag: "return", key: Qt.Key_Return },
                { tag: "enter", key: Qt.Key_Enter }
            ];
        }

        function test_buttons_answer_the_keyboard(data) {
            for (const component of [filledButton, outlinedButton, textButton, iconButton]) {
                const button = createTemporaryObject(component, root);
                const spy = createTemporaryObject(spyComponent, root, { target: button, signalName: "clicked" });
                verify(button.activeFocusOnTab, "reachable with Tab");
                button.forceActiveFocus(Qt.TabFocusReason);
                keyClick(data.key);
                compare(spy.count, 1, button.Accessible.name);
                button.enabled = false;
                keyClick(data.key);
                compare(spy.count, 1, "a disabled button ignores the key");
            }
        }

        function test_focus_ring_shows_for_keyboard_focus_only() {
            const button = createTemporaryObject(filledButton, root);
            const ring = findRing(button.background);
            verify(ring);
            verify(!ring.visible);
            mouseClick(button);
            verify(!ring.visible, "no ring after a click");
            root.forceActiveFocus();
            button.forceActiveFocus(Qt.TabFocusReason);
            verify(ring.visible, "ring with keyboard focus");
        }

        function findRing(item) {
            for (let i = 0; i < item.children.length; ++i) {
                const c = item.children[i];
                if (c.border !== undefined && c.border.width === 2 && Qt.colorEqual(c.color, "transparent"))
                    return c;
            }
            return null;
        }

        function test_icon_button_tooltip() {
            const button = createTemporaryObject(iconButton, root, { x: 100, y: 100 });
            compare(button.Accessible.name, "Scan for apps");
            let tip = null;
            for (let i = 0; i < button.data.length; ++i) {
                if (button.data[i].text === "Scan for apps" && button.data[i].delay !== undefined)
                    tip = button.data[i];
            }
            verify(tip, "the button has a tooltip");
            verify(!tip.visible);
            mouseMove(button);
            tryCompare(tip, "opened", true, 3000);
            compare(tip.background.radius, 8);
            sameColor(tip.background.color, Theme.fill, "tooltip on the fill colour");
            compare(tip.contentItem.font.pixelSize, 12);
            mouseMove(root, 700, 500);
            tryCompare(tip, "visible", false, 3000);
        }

        function test_text_field_borders_and_label() {
            const field = createTemporaryObject(textField, root);
            const background = field.background;
            compare(background.radius, 12);
            sameColor(background.color, Theme.fill, "filled");
            compare(background.border.width, 1, "outline border when enabled");
            sameColor(background.border.color, Theme.outline, "enabled border colour");
            compare(field.Accessible.name, "Display name");
            verify(!field.floated, "label rests inside the empty field");

            field.forceActiveFocus();
            fuzzyCompare(background.border.width, 1.3, 0.001);
            sameColor(background.border.color, Theme.accent, "focused border colour");
            verify(field.floated, "label floats up while focused");

            field.focus = false;
            field.text = "Ada";
            verify(field.floated, "label stays up over text");

            field.enabled = false;
            compare(background.border.width, 0, "no border otherwise");
        }

        function textCursorOf(editor) {
            for (let i = 0; i < editor.children.length; ++i) {
                if (editor.children[i].objectName === "textCursor")
                    return editor.children[i];
            }
            return null;
        }

        function test_text_cursor_blinks_then_rests_data() {
            return [
                { tag: "text field", component: textField },
                { tag: "text area", component: textArea }
            ];
        }

        function test_text_cursor_blinks_then_rests(data) {
            const editor = createTemporaryObject(data.component, root);
            editor.forceActiveFocus();
            const cursor = textCursorOf(editor);
            verify(cursor, "the field draws the product's cursor");
            cursor.restAfter = 700;
            cursor.blinkInterval = 60;
            verify(cursor.visible, "shown as the focus arrives");
            tryCompare(cursor, "visible", false, 500, "blinks off");
            tryCompare(cursor, "visible", true, 500, "and on again");
            tryCompare(cursor, "blinking", false, 2000, "rests after a while without typing");
            verify(cursor.visible, "shown while resting");
            wait(300);
            verify(cursor.visible, "still shown, not blinking");

            keyClick(Qt.Key_A);
            verify(cursor.blinking, "typing wakes it");
            tryCompare(cursor, "visible", false, 500, "blinking again");

            editor.focus = false;
            verify(!cursor.blinking, "no blinking without the focus");
            verify(!cursor.visible, "no cursor without the focus");
        }

        function test_text_cursor_is_steady_where_the_system_turns_blinking_off() {
            const editor = createTemporaryObject(textField, root);
            editor.forceActiveFocus();
            const cursor = textCursorOf(editor);
            cursor.blinkInterval = 0;
            verify(!cursor.blinking);
            wait(300);
            verify(cursor.visible, "a steady cursor");
        }

        function test_surfaces() {
            compare(createTemporaryObject(card, root).background.radius, 14);
            const d = createTemporaryObject(dialog, root);
            compare(d.background.radius, 18);
            sameColor(d.background.color, Theme.surface, "dialogs on the surface colour");
            const line = createTemporaryObject(divider, root);
            compare(line.height, 1);
            sameColor(line.color, Theme.outline, "dividers in the outline colour");
        }

        Component {
            id: spyComponent
            SignalSpy {}
        }
    }
}
