import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Quillarno

// The PC name, adapter MAC and broadcast address that go into the pairing code. "Save" hands the
// three texts, trimmed, to `saved`; "Cancel" changes nothing.
AppDialog {
    id: dialog

    signal saved(string name, string mac, string broadcast)

    function edit(name, mac, broadcast) {
        nameField.text = name;
        macField.text = mac;
        broadcastField.text = broadcast;
        open();
    }

    title: "Pairing & Wake-on-LAN settings"
    width: 620
    closePolicy: T.Popup.CloseOnEscape

    onOpened: nameField.forceActiveFocus()
    onAccepted: saved(nameField.text.trim(), macField.text.trim(), broadcastField.text.trim())

    ColumnLayout {
        anchors.fill: parent
        spacing: 14

        FilledTextField {
            id: nameField
            objectName: "nameField"
            Layout.fillWidth: true
            label: "PC name on your phone"
            onAccepted: dialog.accept()
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            ColumnLayout {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.alignment: Qt.AlignTop
                spacing: 8

                FilledTextField {
                    id: macField
                    objectName: "macField"
                    Layout.fillWidth: true
                    label: "Network adapter MAC address"
                    placeholderText: "00:11:22:33:44:55"
                    onAccepted: dialog.accept()
                }
                FieldHelp {
                    text: "Use the Ethernet or Wi-Fi adapter that supports Wake-on-LAN."
                }
            }
            FilledTextField {
                id: broadcastField
                objectName: "broadcastField"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.alignment: Qt.AlignTop
                label: "Network broadcast address"
                placeholderText: "192.168.1.255"
                onAccepted: dialog.accept()
            }
        }
    }

    footer: DialogFooter {
        OutlinedButton {
            objectName: "cancelButton"
            text: "Cancel"
            onClicked: dialog.reject()
        }
        FilledButton {
            objectName: "saveButton"
            text: "Save"
            onClicked: dialog.accept()
        }
    }
}
