pragma ComponentBehavior: Bound
import QtQuick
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
        name: "FloatingNotice"
        when: windowShown

        function init() {
            failOnWarning(/.+/);
        }

        function test_notice_shows_and_goes() {
            const state = createTemporaryObject(pageStateComponent, root);
            const frame = createTemporaryObject(frameComponent, root, { page: state });
            const notice = frame.floatingNotice;
            compare(notice.duration, 4000, "shown for about four seconds");
            verify(!notice.visible);

            notice.duration = 300;
            state.notice("Could not approve this phone: The request expired.");
            tryCompare(notice, "opened", true);
            compare(notice.text, "Could not approve this phone: The request expired.");
            verify(notice.y + notice.height < root.height - 36, "floats above the status bar");
            tryCompare(notice, "visible", false, 2000);
        }

        function test_new_notice_replaces_the_shown_one() {
            const state = createTemporaryObject(pageStateComponent, root);
            const frame = createTemporaryObject(frameComponent, root, { page: state });
            const notice = frame.floatingNotice;
            notice.duration = 600;
            state.notice("First");
            tryCompare(notice, "opened", true);
            wait(400);
            state.notice("Second");
            compare(notice.text, "Second");
            wait(400);
            verify(notice.visible, "the second notice restarts the time");
            tryCompare(notice, "visible", false, 2000);
        }
    }
}
