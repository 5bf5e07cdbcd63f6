import QtQuick
import QtQuick.Layouts
import Quillarno
import "Pages.js" as Pages

// The desktop window's frame around the selected page: sidebar, top bar, page area and status
// bar, plus the phone approval dialog and the floating notices of the controller. Everything it
// shows comes from `page` (the desktop controller) and the properties below.
Item {
    id: frame

    required property var page
    property string displayName: "quillarno"
    property int avatarColor: 0
    property string controlCaption: ""

    signal updateCheckRequested

    readonly property int pageIndex: Pages.clamp(page ? page.pageIndex : 0)
    readonly property bool ready: page ? page.ready : false
    readonly property alias approvalDialog: approval
    readonly property alias floatingNotice: notice
    readonly property alias pairingSettingsDialog: pairingSettings
    readonly property alias collectionEditor: collectionEditor
    readonly property alias addLaunchItemDialog: addLaunchItem
    readonly property alias editLaunchItemDialog: editLaunchItem

    RowLayout {
        anchors.fill: parent
        spacing: 0

        DesktopSidebar {
            objectName: "sidebar"
            Layout.preferredWidth: 228
            Layout.fillHeight: true
            displayName: frame.displayName
            avatarColor: frame.avatarColor
            controlCaption: frame.controlCaption
            pageIndex: frame.pageIndex
            ready: frame.ready
            pcName: frame.page ? frame.page.pcName : ""
            onPageSelected: index => frame.page.setPageIndex(index)
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            DesktopTopBar {
                objectName: "topBar"
                Layout.fillWidth: true
                Layout.preferredHeight: 82
                pageIndex: frame.pageIndex
                ready: frame.ready
                scanning: frame.page ? frame.page.scanning : false
                onUpdateCheckRequested: frame.updateCheckRequested()
                onScanRequested: frame.page.discoverPrograms()
            }

            DesktopPageArea {
                objectName: "pageArea"
                Layout.fillWidth: true
                Layout.fillHeight: true
                pageIndex: frame.pageIndex
                page: frame.page
            }

            DesktopStatusBar {
                objectName: "statusBar"
                Layout.fillWidth: true
                Layout.preferredHeight: 36
                agentIp: frame.page ? frame.page.agentIp : ""
                status: frame.page ? frame.page.status : ""
            }
        }
    }

    ApprovalDialog {
        id: approval
        onApproved: (requestId, code) => frame.page.approvePairing(requestId, code)
        onDenied: requestId => frame.page.denyPairing(requestId)
    }

    PairingSettingsDialog {
        id: pairingSettings
        onSaved: (name, mac, broadcast) => frame.page.savePairingSettings(name, mac, broadcast)
    }

    CollectionEditorDialog {
        id: collectionEditor
        submit: (id, name, description, itemIds, launchWithWindows) => frame.page.saveDesktopCollection(
                    id, name, description, itemIds, launchWithWindows)
        selectAll: selection => frame.page.selectAllLaunchItems(selection)
    }

    AddLaunchItemDialog {
        id: addLaunchItem
        submit: (name, paths, minimized) => frame.page.saveNewLaunchItem(name, paths, minimized)
    }

    EditLaunchItemDialog {
        id: editLaunchItem
        onSaved: (itemId, name, minimized) => frame.page.saveLaunchItemEdit(itemId, name, minimized)
    }

    FloatingNotice {
        id: notice
    }

    Connections {
        target: frame.page
        function onApprovalRequested(requestId, line) {
            approval.ask(requestId, line);
        }
        function onNotice(text) {
            notice.show(text);
        }
        function onPairingSettingsEditRequested() {
            pairingSettings.edit(frame.page.pcName, frame.page.mac, frame.page.broadcast);
        }
        function onCollectionEditRequested(collection) {
            collectionEditor.launchItems = frame.page.launchItems;
            collectionEditor.edit(collection);
        }
        function onLaunchItemAddRequested() {
            addLaunchItem.ask();
        }
        function onLaunchItemEditRequested(item) {
            editLaunchItem.edit(item);
        }
    }
}
