import QtQuick
import QtQuick.Layouts
import QtTest
import Quillarno

Item {
    id: root
    width: 1200
    height: 700

    Component {
        id: panelComponent
        WindowsPanel {
            title: "Network and pairing"
            subtitle: "Used to create the QR code for your phone."
            trailing: Rectangle {
                objectName: "control"
                implicitWidth: 160
                implicitHeight: 46
                color: "gray"
            }

            Rectangle {
                objectName: "content"
                Layout.fillWidth: true
                implicitHeight: 120
                color: "silver"
            }
        }
    }

    Component {
        id: plainPanelComponent
        WindowsPanel {
            title: "Quick actions"
            subtitle: "Jump straight to the next step."
        }
    }

    TestCase {
        name: "WindowsPanel"
        when: windowShown

        function init() {
            failOnWarning(/.+/);
        }

        function rectOf(item, panel) {
            const p = item.mapToItem(panel, 0, 0);
            return { left: p.x, top: p.y, right: p.x + item.width, bottom: p.y + item.height };
        }

        function makePanel(width, controlWidth) {
            const panel = createTemporaryObject(panelComponent, root, { width: width });
            verify(panel);
            if (controlWidth)
                panel.trailing.implicitWidth = controlWidth;
            waitForRendering(panel);
            return panel;
        }

        function test_trailing_control_placement_data() {
            return [
                { tag: "narrow", width: 600, beside: false },
                { tag: "just below the threshold", width: 679, beside: false },
                { tag: "at the threshold", width: 680, beside: true },
                { tag: "wide", width: 1000, beside: true }
            ];
        }

        function test_trailing_control_placement(data) {
            const panel = makePanel(data.width);
            compare(panel.wide, data.beside);
            const title = rectOf(findChild(panel, "titles"), panel);
            const control = rectOf(findChild(panel, "control"), panel);
            const content = rectOf(findChild(panel, "content"), panel);
            if (data.beside) {
                verify(control.left >= title.right, "control right of the title");
                verify(control.top < title.bottom && control.bottom > title.top, "on the title's line");
            } else {
                verify(control.top >= title.bottom, "control below the title");
                fuzzyCompare(control.right, title.right, 0.5, "aligned to the end");
            }
            verify(content.top >= Math.max(title.bottom, control.bottom), "content below the header");
            fuzzyCompare(control.right, panel.width - panel.padding, 0.5, "control at the end in both cases");
        }

        function test_trailing_control_at_most_380_wide() {
            const panel = makePanel(1000, 520);
            compare(findChild(panel, "control").width, 380);
        }

        function test_title_on_one_line_and_subtitle_on_two() {
            const panel = makePanel(700);
            panel.title = "A very long panel title that goes on and on well past the width of the panel itself";
            panel.subtitle = "A subtitle long enough to wrap over several lines when the panel is narrow. ".repeat(6);
            waitForRendering(panel);
            const title = findChild(panel, "title");
            const subtitle = findChild(panel, "subtitle");
            verify(title.truncated, "title cut with an ellipsis");
            compare(title.lineCount, 1);
            compare(subtitle.lineCount, 2);
            verify(subtitle.truncated);
        }

        function test_without_trailing_control() {
            const panel = createTemporaryObject(plainPanelComponent, root, { width: 500 });
            verify(!findChild(panel, "trailingHolder").visible);
            compare(findChild(panel, "title").text, "Quick actions");
            compare(panel.Accessible.name, "Quick actions");
        }
    }
}
