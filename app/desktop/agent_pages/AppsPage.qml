pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Quillarno
import "../shell/Pages.js" as Pages

// Page 1: the launch library with its search, the scan and add buttons, and one row per matching
// item.
ColumnLayout {
    id: apps

    property var page: null
    property int pageIndex: 1

    readonly property var launchItems: page ? page.launchItems : []
    readonly property var matching: page ? page.filteredLaunchItems : []
    readonly property bool scanning: page ? page.scanning : false

    spacing: 24

    // The controller keeps the query while other pages are shown; the field shows it again.
    onPageChanged: {
        if (page && search.text === "")
            search.text = page.appQuery;
    }

    WindowsSectionHeading {
        objectName: "heading"
        Layout.fillWidth: true
        caption: Pages.page(1).caption
        title: Pages.page(1).heading
        subtitle: Pages.headingSubtitle(1, PlatformTexts.agentPhrase)
    }

    WindowsPanel {
        objectName: "libraryPanel"
        Layout.fillWidth: true
        title: apps.launchItems.length + " apps"
        subtitle: "Your phone can launch saved items and collections."
        trailing: Row {
            spacing: 10

            OutlinedButton {
                objectName: "scanButton"
                text: "Scan PC"
                iconName: "refresh"
                busy: apps.scanning
                enabled: !apps.scanning
                onClicked: apps.page.discoverPrograms()
            }
            FilledButton {
                objectName: "addButton"
                text: "Add app"
                iconName: "add"
                onClicked: apps.page.addLaunchItem()
            }
        }

        SearchField {
            id: search
            objectName: "searchField"
            Layout.fillWidth: true
            placeholderText: "Search your app library"
            onTextChanged: {
                if (apps.page && apps.page.appQuery !== text)
                    apps.page.appQuery = text;
            }
        }

        WindowsEmptyHint {
            objectName: "emptyLibrary"
            Layout.fillWidth: true
            visible: apps.launchItems.length === 0
            iconName: "apps"
            title: "Your library is empty"
            text: "Scan the " + PlatformTexts.startMenu + " or add a program manually."
        }
        WindowsEmptyHint {
            objectName: "noMatches"
            Layout.fillWidth: true
            visible: apps.launchItems.length > 0 && apps.matching.length === 0
            iconName: "search"
            title: "No matching apps"
            text: "Try another name or clear your search."
        }
        Repeater {
            objectName: "appRows"
            model: apps.matching

            WindowsAppRow {
                required property var modelData
                Layout.fillWidth: true
                item: modelData
                editAction: () => apps.page.editLaunchItem(modelData.id)
                removeAction: () => apps.page.removeLaunchItem(modelData.id)
            }
        }
    }
}
