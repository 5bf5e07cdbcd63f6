pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Quillarno
import "../shell/Pages.js" as Pages

// Page 0: the PC at a glance (name, status, readiness, counts, address), quick actions and the
// first collections.
ColumnLayout {
    id: overview

    property var page: null
    property int pageIndex: 0

    readonly property var collections: page ? page.collections : []
    readonly property var summaries: page ? page.overviewSummaries : []
    readonly property string pcName: !page ? "" : page.pcName !== "" ? page.pcName : page.hostName

    spacing: 24

    WindowsSectionHeading {
        objectName: "heading"
        Layout.fillWidth: true
        caption: Pages.page(0).caption
        title: Pages.page(0).heading
        subtitle: Pages.headingSubtitle(0, PlatformTexts.agentPhrase)
    }

    Card {
        objectName: "pcCard"
        Layout.fillWidth: true
        padding: 20

        contentItem: RowLayout {
            spacing: 16

            Rectangle {
                Layout.preferredWidth: 52
                Layout.preferredHeight: 52
                radius: 14
                color: Theme.tile

                VectorIcon {
                    anchors.centerIn: parent
                    width: 26
                    height: 26
                    name: "desktop"
                    color: Theme.tileForeground
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4

                AppText {
                    objectName: "pcName"
                    Layout.fillWidth: true
                    text: overview.pcName
                    font.pixelSize: 20
                    font.bold: true
                    elide: Text.ElideRight
                }
                AppText {
                    objectName: "status"
                    Layout.fillWidth: true
                    text: overview.page ? overview.page.status : ""
                    color: Theme.muted
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }
            WindowsConnectionState {
                objectName: "readiness"
                ready: overview.page ? overview.page.ready : false
            }
        }
    }

    Flow {
        id: metrics
        objectName: "metrics"
        Layout.fillWidth: true
        spacing: 12

        readonly property real cardWidth: Math.floor((width - 24) / 3)

        WindowsMetricCard {
            objectName: "appsMetric"
            width: metrics.cardWidth
            iconName: "apps"
            label: "Apps in library"
            value: overview.page ? String(overview.page.launchItems.length) : "0"
        }
        WindowsMetricCard {
            objectName: "collectionsMetric"
            width: metrics.cardWidth
            iconName: "folders"
            label: "Collections"
            value: String(overview.collections.length)
        }
        WindowsMetricCard {
            objectName: "networkMetric"
            width: metrics.cardWidth
            iconName: "network"
            label: "Network address"
            value: overview.page && overview.page.agentIp !== "" ? overview.page.agentIp : "Detecting…"
        }
    }

    RowLayout {
        id: panels
        Layout.fillWidth: true
        spacing: 16


        WindowsPanel {
            objectName: "quickActions"
            // Equal preferred widths share the row equally.
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignTop
            title: "Quick actions"
            subtitle: "Jump straight to the next step."

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4

                WindowsActionRow {
                    objectName: "pairAction"
                    Layout.fillWidth: true
                    iconName: "qr"
                    title: "Pair your phone"
                    subtitle: "Show the secure QR code"
                    handler: () => overview.page.setPageIndex(3)
                }
                Divider {
                    Layout.fillWidth: true
                }
                WindowsActionRow {
                    objectName: "scanAction"
                    readonly property bool scanning: overview.page ? overview.page.scanning : false
                    Layout.fillWidth: true
                    iconName: "scan"
                    title: scanning ? "Scanning apps…" : "Scan for apps"
                    subtitle: "Find " + PlatformTexts.startMenu + " shortcuts"
                    handler: scanning ? null : () => overview.page.discoverPrograms()
                    enabled: !scanning
                }
                Divider {
                    Layout.fillWidth: true
                }
                WindowsActionRow {
                    objectName: "createAction"
                    Layout.fillWidth: true
                    iconName: "add"
                    title: "Create a collection"
                    subtitle: "Group apps for one-tap launch"
                    handler: () => overview.page.editDesktopCollection("")
                }
            }
        }

        WindowsPanel {
            objectName: "yourCollections"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignTop
            title: "Your collections"
            subtitle: "Ready to send to your phone."
            trailing: TextButton {
                objectName: "viewAll"
                text: "View all"
                onClicked: overview.page.setPageIndex(2)
            }

            WindowsEmptyHint {
                objectName: "emptyCollections"
                Layout.fillWidth: true
                visible: overview.collections.length === 0
                iconName: "folder"
                title: "No collections yet"
                text: "Create one to group apps and games."
            }
            Repeater {
                objectName: "collectionRows"
                model: Math.min(4, overview.collections.length)

                WindowsCollectionRow {
                    required property int index
                    Layout.fillWidth: true
                    collection: overview.collections[index]
                    summary: overview.summaries[index] || ""
                    editAction: () => overview.page.editDesktopCollection(collection.id)
                }
            }
        }
    }

    TextButton {
        objectName: "openSettings"
        iconName: "gear"
        text: "Open PC settings"
        onClicked: overview.page.setPageIndex(4)
    }
}
