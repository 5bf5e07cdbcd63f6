pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Quillarno
import "../shell/Pages.js" as Pages

// Page 3: the pairing QR code beside the details it carries, or, while the PC is not pairable,
// the request to finish the network setup.
ColumnLayout {
    id: pairing

    property var page: null
    property int pageIndex: 3

    readonly property bool pairable: page ? page.pairable : false
    readonly property string offerText: page ? page.pairingOfferText : ""

    // A code is made only when none is shown; it is never replaced without the user asking.
    function ensureOffer() {
        if (pairable && offerText === "")
            page.ensurePairingOffer();
    }

    spacing: 24

    onPairableChanged: offerCheck.restart()
    onOfferTextChanged: offerCheck.restart()

    // Later, so the offer is not changed from inside a change of its own binding.
    Timer {
        id: offerCheck
        interval: 0
        onTriggered: pairing.ensureOffer()
    }

    WindowsSectionHeading {
        objectName: "heading"
        Layout.fillWidth: true
        caption: Pages.page(3).caption
        title: Pages.page(3).heading
        subtitle: Pages.headingSubtitle(3, PlatformTexts.agentPhrase)
    }

    RowLayout {
        id: split
        objectName: "pairingPanels"
        Layout.fillWidth: true
        visible: pairing.pairable
        spacing: 16


        WindowsPanel {
            objectName: "scanPanel"
            // The row is shared 5 : 4 by the preferred widths.
            Layout.fillWidth: true
            Layout.preferredWidth: 5
            Layout.alignment: Qt.AlignTop
            title: "Scan to pair"
            subtitle: "Scan this QR on your phone. A one-time code appears on the phone; enter it here to approve pairing."

            Rectangle {
                objectName: "qrCard"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 4
                implicitWidth: qr.width + 36
                implicitHeight: qr.height + 36
                radius: Theme.cardRadius
                // White with a light border in both themes, so phones read it the same way.
                color: "#FFFFFF"
                border.width: 1
                border.color: "#E4E7EB"

                QrCodeView {
                    id: qr
                    objectName: "qrCode"
                    anchors.centerIn: parent
                    width: 270
                    height: 270
                    text: pairing.offerText
                    Accessible.role: Accessible.Graphic
                    Accessible.name: "Pairing QR code"
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 6
                spacing: 10

                VectorIcon {
                    Layout.preferredWidth: 18
                    Layout.preferredHeight: 18
                    name: "lock"
                    color: Theme.muted
                }
                AppText {
                    objectName: "noKeyText"
                    Layout.fillWidth: true
                    text: "The QR contains no private control key."
                    wrapMode: Text.Wrap
                }
            }
            AppText {
                objectName: "expiryText"
                Layout.fillWidth: true
                text: "The QR expires after two minutes. Approve each phone from this PC."
                color: Theme.muted
                wrapMode: Text.Wrap
            }
            TextButton {
                objectName: "refreshButton"
                iconName: "refresh"
                text: "Refresh QR code"
                onClicked: pairing.page.refreshPairingOffer()
            }
        }

        WindowsPanel {
            objectName: "computerPanel"
            Layout.fillWidth: true
            Layout.preferredWidth: 4
            Layout.alignment: Qt.AlignTop
            title: "This computer"
            subtitle: "Review the details included in the pairing code."

            WindowsInfoRow {
                objectName: "nameRow"
                Layout.fillWidth: true
                label: "Name"
                value: pairing.page ? pairing.page.pairingName : ""
            }
            WindowsInfoRow {
                objectName: "addressRow"
                Layout.fillWidth: true
                label: "IPv4 address"
                value: pairing.page ? pairing.page.agentIp : ""
            }
            WindowsInfoRow {
                objectName: "adapterRow"
                Layout.fillWidth: true
                label: "Network adapter"
                value: pairing.page && pairing.page.networkDetected ? "Detected automatically" : "Configured manually"
            }
            OutlinedButton {
                objectName: "editSettingsButton"
                Layout.topMargin: 6
                text: "Edit settings"
                onClicked: pairing.page.editPairingSettings()
            }
        }
    }

    WindowsPanel {
        objectName: "setupPanel"
        Layout.fillWidth: true
        visible: !pairing.pairable
        title: "Finish network setup"
        subtitle: "Add a supported network adapter MAC address to create the pairing code."

        WindowsInfoRow {
            objectName: "pcNameRow"
            Layout.fillWidth: true
            label: "PC name"
            value: pairing.page ? pairing.page.pcName : ""
        }
        WindowsInfoRow {
            objectName: "networkRow"
            Layout.fillWidth: true
            label: "Network address"
            value: pairing.page && pairing.page.agentIp !== "" ? pairing.page.agentIp : "Detecting…"
        }
        FilledButton {
            objectName: "configureButton"
            Layout.topMargin: 6
            text: "Configure pairing"
            onClicked: pairing.page.editPairingSettings()
        }
    }
}
