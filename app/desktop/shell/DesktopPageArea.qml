import QtQuick
import QtQuick.Controls.Material
import Quillarno
import "Pages.js" as Pages

// The frame's scrolling page area: the selected page, at most 1120 wide, centred, with margins of
// 30 at the sides, 28 above and 30 below. Keyboard focus moving into the page scrolls to it.
Flickable {
    id: area

    property int pageIndex: 0
    property var page: null

    readonly property int sideMargin: 30
    readonly property int topMargin: 28
    readonly property int bottomMargin: 30
    readonly property alias pageItem: loader.item

    function contains(item) {
        for (let p = item; p; p = p.parent) {
            if (p === loader)
                return true;
        }
        return false;
    }

    function ensureVisible(item) {
        if (!item || !contains(item))
            return;
        const top = item.mapToItem(contentItem, 0, 0).y;
        const bottom = top + item.height;
        if (top - 16 < contentY)
            contentY = Math.max(0, top - 16);
        else if (bottom + 16 > contentY + height)
            contentY = Math.min(Math.max(0, contentHeight - height), bottom + 16 - height);
    }

    clip: true
    contentWidth: width
    onPageIndexChanged: contentY = 0

    Accessible.role: Accessible.Pane
    Accessible.name: Pages.page(pageIndex).title
    contentHeight: loader.height + topMargin + bottomMargin
    boundsBehavior: Flickable.StopAtBounds
    flickableDirection: Flickable.VerticalFlick

    // Scrolled with the mouse or by moving the focus; not a keyboard stop of its own.
    ScrollBar.vertical: ScrollBar {
        Accessible.name: "Scroll the page"
        Accessible.focusable: false
    }

    Connections {
        target: area.Window.window
        function onActiveFocusItemChanged() {
            area.ensureVisible(area.Window.activeFocusItem);
        }
    }

    Loader {
        id: loader
        objectName: "pageLoader"
        x: Math.round((area.width - width) / 2)
        y: area.topMargin
        width: Math.max(0, Math.min(1120, area.width - 2 * area.sideMargin))
        sourceComponent: [overviewPage, appsPage, collectionsPage, pairingPage, settingsPage, securityPage,
                          profilePage][area.pageIndex]
                         || placeholderPage
        onLoaded: {
            item.pageIndex = Qt.binding(() => area.pageIndex);
            if (item.hasOwnProperty("page"))
                item.page = Qt.binding(() => area.page);
        }
    }

    Component {
        id: overviewPage

        OverviewPage {}
    }
    Component {
        id: appsPage

        AppsPage {}
    }
    Component {
        id: collectionsPage

        CollectionsPage {}
    }
    Component {
        id: pairingPage

        PairingPage {}
    }
    Component {
        id: settingsPage

        SettingsPage {}
    }
    Component {
        id: profilePage

        AccountProfilePage {
            controller: AccountProfileState {}
        }
    }
    Component {
        id: securityPage

        SecuritySettingsPage {}
    }
    Component {
        id: placeholderPage

        WindowsPlaceholderPage {}
    }
}
