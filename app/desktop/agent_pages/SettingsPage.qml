import QtQuick
import QtQuick.Layouts
import Quillarno
import "../shell/Pages.js" as Pages

// Page 4: the network details that go into the pairing code, and the background agent.
ColumnLayout {
    id: settings

    property var page: null
    property int pageIndex: 4

    function orNotConfigured(value) {
        return value !== "" ? value : "Not configured";
    }

    spacing: 24

    WindowsSectionHeading {
        objectName: "heading"
        Layout.fillWidth: true
        caption: Pages.page(4).caption
        title: Pages.page(4).heading
        subtitle: Pages.headingSubtitle(4, PlatformTexts.agentPhrase)
    }

    WindowsPanel {
        objectName: "networkPanel"
        Layout.fillWidth: true
        title: "Network and pairing"
        subtitle: "Used to create the QR code for your phone."
        trailing: OutlinedButton {
            objectName: "editButton"
            text: "Edit"
            iconName: "edit"
            onClicked: settings.page.editPairingSettings()
        }

        WindowsInfoRow {
            objectName: "pcNameRow"
            Layout.fillWidth: true
            label: "PC name"
            value: settings.page ? settings.page.pcName : ""
        }
        WindowsInfoRow {
            objectName: "addressesRow"
            Layout.fillWidth: true
            label: "IPv4 addresses"
            value: {
                const summary = settings.page ? settings.page.ipv4Summary : "";
                return summary === "…" || summary === "" ? "Detecting…" : summary;
            }
        }
        WindowsInfoRow {
            objectName: "macRow"
            Layout.fillWidth: true
            label: "Adapter MAC"
            value: settings.orNotConfigured(settings.page ? settings.page.mac : "")
        }
        WindowsInfoRow {
            objectName: "broadcastRow"
            Layout.fillWidth: true
            label: "Broadcast address"
            value: settings.orNotConfigured(settings.page ? settings.page.broadcast : "")
        }
        WindowsInfoRow {
            objectName: "detectedRow"
            Layout.fillWidth: true
            label: "Detected automatically"
            value: settings.page && settings.page.networkDetected ? "Yes" : "No"
        }
    }

    WindowsPanel {
        objectName: "agentPanel"
        Layout.fillWidth: true
        title: "Background agent"
        subtitle: "Keeps the PC available to your phone after this window closes."

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            StatusDot {
                Layout.alignment: Qt.AlignVCenter
                color: Theme.readyColor
            }
            AppText {
                objectName: "status"
                Layout.fillWidth: true
                text: settings.page ? settings.page.status : ""
                wrapMode: Text.Wrap
            }
        }
        OutlinedButton {
            objectName: "autoStartButton"
            text: "Enable startup at sign-in"
            iconName: "refresh"
            onClicked: settings.page.enableAutoStart()
        }
    }
}
