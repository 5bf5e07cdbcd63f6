import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillarno

// The blocking update screen: the required version, the download's progress and the button
// that downloads, verifies and starts the installer. `controller` is the update gate's state.
GatePage {
    id: page

    required property var controller

    iconName: "update"
    title: "A new version is ready"
    text: "Version " + controller.requiredVersion

    AppText {
        objectName: "releaseNotes"
        Layout.fillWidth: true
        visible: page.controller.releaseNotes.trim() !== ""
        text: page.controller.releaseNotes
        color: Theme.text
        font.pixelSize: 14
        wrapMode: Text.Wrap
    }

    Rectangle {
        objectName: "statusPanel"
        Layout.fillWidth: true
        visible: page.controller.busy
        implicitHeight: panel.implicitHeight + 28
        radius: 12
        color: Theme.fill

        ColumnLayout {
            id: panel
            anchors.fill: parent
            anchors.margins: 14
            spacing: 10

            RowLayout {
                Layout.fillWidth: true
                spacing: 10

                BusyIndicator {
                    Layout.preferredWidth: 22
                    Layout.preferredHeight: 22
                    padding: 0
                    running: page.controller.busy
                    Material.accent: Theme.accent
                }
                AppText {
                    objectName: "statusText"
                    Layout.fillWidth: true
                    text: page.controller.statusText
                    color: Theme.text
                    font.pixelSize: 14
                    elide: Text.ElideRight
                }
                AppText {
                    objectName: "percent"
                    visible: page.controller.hasProgress
                    text: Math.round(page.controller.progress * 100) + "%"
                    color: Theme.text
                    font.pixelSize: 14
                    font.bold: true
                }
            }
            ProgressBar {
                objectName: "progressBar"
                Accessible.name: "Download progress"
                Layout.fillWidth: true
                indeterminate: !page.controller.hasProgress
                value: page.controller.progress
                Material.accent: Theme.accent
            }
            AppText {
                objectName: "sizeText"
                text: page.controller.sizeText
                color: Theme.muted
                font.pixelSize: 12
            }
        }
    }

    AppText {
        objectName: "errorText"
        Layout.fillWidth: true
        visible: text !== ""
        text: page.controller.errorText
        color: Theme.setupColor
        font.pixelSize: 13
        wrapMode: Text.Wrap
    }

    FilledButton {
        id: installButton
        objectName: "installButton"
        Layout.fillWidth: true
        enabled: !page.controller.busy
        busy: page.controller.busy
        iconName: "update"
        text: page.controller.busy ? "Preparing update…"
            : page.controller.errorText !== "" ? "Try update again" : "Download and install update"
        onClicked: page.controller.downloadAndInstall()
        Component.onCompleted: forceActiveFocus(Qt.TabFocusReason)

        // Disabled while a try runs, the button loses its focus; after a failed try it takes it
        // back with its ring when it had one, so a keyboard user sees where "Try update again" is.
        property bool hadRing: false
        onVisualFocusChanged: if (enabled) hadRing = visualFocus
        onEnabledChanged: {
            if (enabled && hadRing) {
                focus = false;
                forceActiveFocus(Qt.TabFocusReason);
            }
        }
    }

    AppText {
        objectName: "note"
        Layout.fillWidth: true
        text: "Select the button to download and start the update. The file is checked before installation; Android will ask you to confirm."
        color: Theme.muted
        font.pixelSize: 12
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
}
