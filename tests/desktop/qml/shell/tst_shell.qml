pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Material
import QtTest
import Quillarno

// The window and its gate chain, with the QML stand-ins of the module's C++ types.
Item {
    id: root
    width: 1360
    height: 820

    Component {
        id: chainComponent
        GateChain {
            width: root.width
            height: root.height
        }
    }

    Component {
        id: mainComponent
        Main {}
    }

    TestCase {
        name: "Shell"
        when: windowShown

        function init() {
            failOnWarning(/.+/);
        }

        function cleanup() {
            PowerApp.themeMode = "system";
            PowerApp.displayName = "quillarno";
            PowerApp.avatarColor = 0;
        }

        function test_gate_chain_reaches_the_frame_and_starts_the_controller() {
            const chain = createTemporaryObject(chainComponent, root);
            const frame = findChild(chain, "desktopFrame");
            verify(frame, "the gates let the user through to the frame");
            const state = frame.page;
            verify(state);
            compare(state.callsNamed("start").length, 1, "the controller is started once");
        }

        function test_frame_follows_the_app_wide_values() {
            const chain = createTemporaryObject(chainComponent, root);
            const frame = findChild(chain, "desktopFrame");
            waitForRendering(frame);
            PowerApp.displayName = "  Marie Curie";
            PowerApp.avatarColor = 4;
            compare(findChild(frame, "displayName").text, "Marie Curie");
            compare(findChild(frame, "avatar").letter, "M");
            verify(Qt.colorEqual(findChild(frame, "avatar").color, "#8C63C7"));
            compare(findChild(frame, "controlCaption").text, PlatformTexts.controlCaption);

            const before = PowerApp.manualUpdateCheckSignal;
            mouseClick(findChild(frame, "updateButton"));
            compare(PowerApp.manualUpdateCheckSignal, before + 1);
        }

        function test_window() {
            const window = createTemporaryObject(mainComponent, root);
            verify(window);
            compare(window.title, "quillarno");
            compare(window.x, 40);
            compare(window.y, 30);
            compare(window.width, 1360);
            compare(window.height, 820);
            verify(window.visible);
            verify(!window.contentItem.LayoutMirroring.enabled);
            compare(window.locale.name, "en_US");
            compare(window.font.family, "Roboto");
            verify(findChild(window.contentItem, "desktopFrame"), "the window shows the gate chain");
        }

        function test_window_opens_in_its_brightness_without_a_fade() {
            Theme.animated = false;
            Theme.dark = false;
            PowerApp.themeMode = "dark";
            const window = createTemporaryObject(mainComponent, root);
            verify(Qt.colorEqual(window.color, "#111318"), "dark from the first frame, is " + window.color);
            verify(Theme.animated, "later changes animate");
        }

        function test_window_follows_the_brightness() {
            const window = createTemporaryObject(mainComponent, root);
            PowerApp.themeMode = "dark";
            verify(Theme.dark);
            compare(window.Material.theme, Material.Dark);
            tryVerify(() => Qt.colorEqual(window.color, "#111318"), 2000);
            PowerApp.themeMode = "light";
            verify(!Theme.dark);
            compare(window.Material.theme, Material.Light);
            tryVerify(() => Qt.colorEqual(window.color, "#F4F5F6"), 2000);
        }
    }
}
