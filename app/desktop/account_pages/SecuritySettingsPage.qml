import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Quillarno
import "../shell/Pages.js" as Pages

// Page 5: who is signed in, the PCs linked to the account, the phones allowed to control this PC
// from outside (only on a PC of the account) and the authenticator reset. Loads when it is made
// and after every change.
ColumnLayout {
    id: security

    property int pageIndex: 5
    readonly property alias controller: securityState
    readonly property alias confirmDialog: confirmDialog
    readonly property alias detailsSheet: detailsSheet
    readonly property alias resetDialog: resetDialog

    // Closes every dialog and sheet of the window, this page's and the others' (a phone's
    // approval among them).
    function closeRoutes() {
        WindowRoutes.closeAll();
    }

    function unlink(pc) {
        confirmDialog.ask("Unlink " + pc.name + "?",
                          "Remote control through the internet stops for this PC until it is linked again. Control on your home network is not affected.",
                          "Unlink", () => securityState.unlink(pc.id));
    }

    function removePhone(phone) {
        confirmDialog.ask("Remove " + phone.name + "?",
                          "This phone can no longer control this PC through the internet, and its current connection is closed now. Other PCs are not affected. Control on your home network uses the pairing key and is not changed by this. You can restore the device later from the removed list.",
                          "Remove", () => securityState.removeClient(phone.id));
    }

    function restorePhone(phone) {
        securityState.restoreClient(phone.id);
    }

    spacing: 24

    SecuritySettingsState {
        id: securityState
        objectName: "securityState"

        onResetFinished: error => resetDialog.finish(error)
    }

    Component.onCompleted: securityState.refresh()

    WindowsSectionHeading {
        objectName: "heading"
        Layout.fillWidth: true
        caption: Pages.page(5).caption
        title: Pages.page(5).heading
        subtitle: Pages.headingSubtitle(5, PlatformTexts.agentPhrase)
    }

    Card {
        objectName: "accountCard"
        Layout.fillWidth: true
        padding: 18

        RowLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 14

            Rectangle {
                Layout.preferredWidth: 44
                Layout.preferredHeight: 44
                radius: 12
                color: Theme.fill

                VectorIcon {
                    anchors.centerIn: parent
                    width: 22
                    height: 22
                    name: "shield"
                    color: Theme.highlightText
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                AppText {
                    objectName: "accountName"
                    Layout.fillWidth: true
                    text: securityState.accountName
                    font.pixelSize: 16
                    font.bold: true
                    elide: Text.ElideRight
                }
                AppText {
                    objectName: "accountSubtitle"
                    Layout.fillWidth: true
                    text: "Authenticator protection is on"
                    color: Theme.muted
                    font.pixelSize: 13
                    elide: Text.ElideRight
                }
            }
        }
    }

    WindowsPanel {
        objectName: "pcsPanel"
        Layout.fillWidth: true
        title: "PCs linked to this account"

        ErrorText {
            objectName: "pcsError"
            text: securityState.pcsError
        }
        BusyIndicator {
            objectName: "pcsProgress"
            Accessible.name: "Loading"
            Layout.alignment: Qt.AlignHCenter
            visible: securityState.pcsError === "" && !securityState.pcsLoaded
            running: visible
            Material.accent: Theme.accent
        }
        AppText {
            objectName: "noPcText"
            Layout.fillWidth: true
            visible: securityState.pcsError === "" && securityState.pcsLoaded && securityState.pcs.length === 0
            text: "No PC is linked yet. Pair a PC with the QR code in quillarno for Windows and it is linked automatically."
            color: Theme.muted
            wrapMode: Text.Wrap
        }
        Repeater {
            objectName: "pcRows"
            model: securityState.pcsError === "" ? securityState.pcs : []

            SecurityPcRow {
                objectName: "pcRow"
                Layout.fillWidth: true
                pc: modelData
                onUnlinkRequested: security.unlink(modelData)
            }
        }
    }

    RowLayout {
        objectName: "note"
        Layout.fillWidth: true
        Layout.leftMargin: 4
        Layout.rightMargin: 4
        spacing: 10

        VectorIcon {
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
            name: "info"
            color: Theme.muted
        }
        AppText {
            objectName: "noteText"
            Layout.fillWidth: true
            text: "Remote control over the internet works only while quillarno is open on the PC. Minimizing the window is enough; closing it stops the connection."
            color: Theme.muted
            font.pixelSize: 13
            wrapMode: Text.Wrap
        }
    }

    WindowsPanel {
        id: phonesPanel
        objectName: "phonesPanel"
        Layout.fillWidth: true
        title: "Phones connected to this PC"

        readonly property bool showsError: securityState.adminView && securityState.phonesError !== ""
        readonly property bool showsList: securityState.adminView && !showsError && securityState.phonesLoaded

        AppText {
            objectName: "notAdminText"
            Layout.fillWidth: true
            visible: !securityState.adminView
            text: "The phones that control a PC are shown, and can be removed, only in the quillarno app on that PC."
            color: Theme.muted
            wrapMode: Text.Wrap
        }
        ErrorText {
            objectName: "phonesError"
            text: phonesPanel.showsError ? securityState.phonesError : ""
        }
        BusyIndicator {
            objectName: "phonesProgress"
            Accessible.name: "Loading"
            Layout.alignment: Qt.AlignHCenter
            visible: securityState.adminView && !phonesPanel.showsError && !securityState.phonesLoaded
            running: visible
            Material.accent: Theme.accent
        }
        AppText {
            objectName: "noPhoneText"
            Layout.fillWidth: true
            visible: phonesPanel.showsList && securityState.activePhones.length === 0
            text: "No phone has used remote control with this PC yet. A phone appears here the first time it connects from outside your home network."
            color: Theme.muted
            wrapMode: Text.Wrap
        }
        Repeater {
            objectName: "activeRows"
            model: phonesPanel.showsList ? securityState.activePhones : []

            SecurityPhoneRow {
                objectName: "phoneRow"
                Layout.fillWidth: true
                Layout.leftMargin: -8
                Layout.rightMargin: -8
                phone: modelData
                onDetailsRequested: detailsSheet.show(modelData)
                onRemoveRequested: security.removePhone(modelData)
                onRestoreRequested: security.restorePhone(modelData)
            }
        }
        HeadingText {
            objectName: "removedHeading"
            Layout.fillWidth: true
            Layout.topMargin: 6
            visible: phonesPanel.showsList && securityState.removedPhones.length > 0
            text: "Removed devices"
            font.pixelSize: 15
        }
        Repeater {
            objectName: "removedRows"
            model: phonesPanel.showsList ? securityState.removedPhones : []

            SecurityPhoneRow {
                objectName: "removedRow"
                Layout.fillWidth: true
                Layout.leftMargin: -8
                Layout.rightMargin: -8
                phone: modelData
                onDetailsRequested: detailsSheet.show(modelData)
                onRemoveRequested: security.removePhone(modelData)
                onRestoreRequested: security.restorePhone(modelData)
            }
        }
    }

    Card {
        objectName: "resetCard"
        Layout.fillWidth: true
        padding: 8

        WindowsActionRow {
            objectName: "resetRow"
            anchors.left: parent.left
            anchors.right: parent.right
            iconName: "key"
            title: "Reset authenticator"
            subtitle: "Use a new phone or authenticator app"
            handler: () => resetDialog.ask()
        }
    }

    ConfirmDialog {
        id: confirmDialog
        objectName: "confirmDialog"
    }

    PhoneDetailsSheet {
        id: detailsSheet
        objectName: "detailsSheet"

        onRemoveRequested: phone => security.removePhone(phone)
        onRestoreRequested: phone => security.restorePhone(phone)
    }

    ResetAuthenticatorDialog {
        id: resetDialog
        objectName: "resetDialog"

        onResetRequested: code => securityState.reset(code)
        onAccepted: {
            security.closeRoutes();
            securityState.signOutEverywhere();
        }
    }
}
