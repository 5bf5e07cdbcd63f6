import QtQuick
import QtTest
import Quillarno

TestCase {
    name: "Theme"

    readonly property var roles: ["background", "surface", "fill", "outline", "text", "muted", "accent", "accentForeground"]

    function sameColor(actual, expected, what) {
        verify(Qt.colorEqual(actual, expected), what + ": " + actual + " is not " + expected);
    }

    function init() {
        failOnWarning(/.+/);
    }

    function cleanup() {
        Theme.animated = false;
        Theme.dark = false;
        tryVerify(() => Qt.colorEqual(Theme.background, "#F4F5F6"), 2000);
    }

    function test_palettes_data() {
        return [
            { tag: "light", dark: false, colors: ["#F4F5F6", "#FFFFFF", "#E9EBEE", "#D9DDE2", "#202329", "#626A74", "#454B54", "#FFFFFF"] },
            { tag: "dark", dark: true, colors: ["#111318", "#191C22", "#22262D", "#30343B", "#F1F2F4", "#ADB3BC", "#C7CBD1", "#17191D"] }
        ];
    }

    function test_palettes(data) {
        const palette = data.dark ? Theme.darkPalette : Theme.lightPalette;
        for (let i = 0; i < roles.length; ++i)
            sameColor(palette[roles[i]], data.colors[i], data.tag + " " + roles[i]);

        Theme.dark = data.dark;
        const last = roles.length - 1;
        tryVerify(() => Qt.colorEqual(Theme[roles[last]], data.colors[last]), 2000);
        for (let i = 0; i < roles.length; ++i)
            tryVerify(() => Qt.colorEqual(Theme[roles[i]], data.colors[i]), 2000, data.tag + " " + roles[i] + " is " + Theme[roles[i]]);
    }

    function test_theme_change_animates() {
        compare(Theme.colorAnimationMs, 200);
        Theme.animated = true;
        Theme.dark = true;
        // The colours start from the light values and reach the dark ones over the animation.
        sameColor(Theme.background, "#F4F5F6", "background right after the switch");
        tryVerify(() => Qt.colorEqual(Theme.background, "#111318"), 2000);
    }

    function test_first_brightness_applies_at_once() {
        Theme.animated = false;
        Theme.dark = true;
        sameColor(Theme.background, "#111318", "background");
        sameColor(Theme.text, "#F1F2F4", "text");
    }

    function test_fixed_colors() {
        sameColor(Theme.highlight, "#8DDEC9", "highlight");
        sameColor(Theme.readyColor, "#82D8C3", "ready");
        sameColor(Theme.setupColor, "#D6AA72", "setup needed");
        sameColor(Theme.sidebarReadyColor, "#79D5BF", "sidebar ready");
        sameColor(Theme.sidebarSetupColor, "#D0A46C", "sidebar setting up");
    }

    function test_avatar_palette_data() {
        return [
            { tag: "0", index: 0, color: "#6C7EF2" },
            { tag: "1", index: 1, color: "#22A98B" },
            { tag: "2", index: 2, color: "#DF8B43" },
            { tag: "3", index: 3, color: "#CE5B75" },
            { tag: "4", index: 4, color: "#8C63C7" },
            { tag: "5", index: 5, color: "#3189C9" },
            { tag: "6", index: 6, color: "#6C9A43" },
            { tag: "7", index: 7, color: "#52616B" },
            { tag: "above the range is the last", index: 9, color: "#52616B" },
            { tag: "below the range is the first", index: -4, color: "#6C7EF2" }
        ];
    }

    function test_avatar_palette(data) {
        sameColor(Theme.avatarColor(data.index), data.color, "avatar colour " + data.index);
    }

    function test_shape_rules() {
        compare(Theme.textFieldRadius, 12);
        compare(Theme.buttonRadius, 12);
        compare(Theme.noticeRadius, 12);
        compare(Theme.cardRadius, 14);
        compare(Theme.dialogRadius, 18);
        compare(Theme.sheetRadius, 20);
        compare(Theme.tooltipRadius, 8);
        compare(Theme.fontFamily, "Roboto");
    }
}
