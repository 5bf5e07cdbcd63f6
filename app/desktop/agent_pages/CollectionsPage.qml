pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Quillarno
import "../shell/Pages.js" as Pages

// Page 2: every collection with its summary, the editor for a new one and a refresh of the apps.
ColumnLayout {
    id: collectionsPage

    property var page: null
    property int pageIndex: 2

    readonly property var collections: page ? page.collections : []
    readonly property var summaries: page ? page.collectionSummaries : []
    readonly property bool libraryEmpty: !page || page.launchItems.length === 0
    readonly property bool scanning: page ? page.scanning : false

    spacing: 24

    WindowsSectionHeading {
        objectName: "heading"
        Layout.fillWidth: true
        caption: Pages.page(2).caption
        title: Pages.page(2).heading
        subtitle: Pages.headingSubtitle(2, PlatformTexts.agentPhrase)
    }

    WindowsPanel {
        objectName: "collectionsPanel"
        Layout.fillWidth: true
        title: collectionsPage.collections.length + " collections"
        subtitle: "Changes are saved locally and shared with the paired phone."

        Row {
            Layout.alignment: Qt.AlignRight
            spacing: 10

            OutlinedButton {
                objectName: "refreshButton"
                text: "Refresh apps"
                iconName: "refresh"
                busy: collectionsPage.scanning
                enabled: !collectionsPage.scanning
                onClicked: collectionsPage.page.discoverPrograms()
            }
            FilledButton {
                objectName: "newButton"
                text: "New collection"
                iconName: "add"
                onClicked: {
                    if (collectionsPage.libraryEmpty)
                        collectionsPage.page.setPageIndex(1);
                    else
                        collectionsPage.page.editDesktopCollection("");
                }
            }
        }

        WindowsEmptyHint {
            objectName: "emptyCollections"
            Layout.fillWidth: true
            visible: collectionsPage.collections.length === 0
            iconName: "folder"
            title: collectionsPage.libraryEmpty ? "Discover apps to get started" : "No collections yet"
            text: collectionsPage.libraryEmpty ? "Scan your " + PlatformTexts.startMenu + ", then create a collection."
                                               : "Group apps you want to launch together."
            buttonText: collectionsPage.libraryEmpty ? "Scan apps" : ""
            handler: collectionsPage.libraryEmpty ? () => collectionsPage.page.discoverPrograms() : null
            busy: collectionsPage.scanning
        }
        Repeater {
            objectName: "collectionRows"
            model: collectionsPage.collections

            WindowsCollectionRow {
                required property var modelData
                required property int index
                Layout.fillWidth: true
                collection: modelData
                summary: collectionsPage.summaries[index] || ""
                editAction: () => collectionsPage.page.editDesktopCollection(modelData.id)
            }
        }
    }
}
