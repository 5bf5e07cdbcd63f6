pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import QtQuick.Templates as T
import Quillarno

// Creates or edits a collection: name, description, start at sign-in and the apps, 700 × 520.
// The selection keeps its order and any ids no longer in the library (they count, but have no
// row). The confirm button (or Enter in the name field) hands the values to `submit`, which
// answers false for a blank name or an empty selection; the dialog then shows a notice for 4
// seconds and stays open.
AppDialog {
    id: dialog

    property var launchItems: []
    property var selection: []
    property string collectionId: ""
    property string collectionName: ""
    property bool creating: true
    property var submit: null
    property var selectAll: null
    readonly property alias notice: notice

    function edit(collection) {
        creating = !collection || !collection.id;
        collectionId = creating ? "" : collection.id;
        collectionName = creating ? "" : collection.name;
        nameField.text = creating ? "" : collection.name;
        descriptionField.text = creating ? "" : (collection.description || "");
        startRow.checked = creating ? false : !!collection.launchWithWindows;
        selection = creating ? [] : (collection.itemIds || []).slice();
        open();
    }

    function setSelected(id, selected) {
        const at = selection.indexOf(id);
        if (selected && at < 0)
            selection = selection.concat([id]);
        else if (!selected && at >= 0)
            selection = selection.filter(other => other !== id);
    }

    function confirm() {
        const run = submit;
        if (typeof run === "function"
                && run(collectionId, nameField.text, descriptionField.text, selection, startRow.checked))
            close();
        else
            notice.show("Give the collection a name and select at least one app.");
    }

    title: creating ? "Create collection" : "Edit " + collectionName
    width: 700
    height: 520
    closePolicy: T.Popup.CloseOnEscape

    onOpened: nameField.forceActiveFocus()
    onClosed: notice.close()

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            FilledTextField {
                id: nameField
                objectName: "nameField"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                label: "Collection name"
                placeholderText: "Gaming, Work, or Study"
                onAccepted: dialog.confirm()
            }
            FilledTextField {
                id: descriptionField
                objectName: "descriptionField"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                label: "Description (optional)"
            }
        }
        SwitchRow {
            id: startRow
            objectName: "startRow"
            Layout.fillWidth: true
            title: PlatformTexts.startWithSystem
            subtitle: "Launch this collection just after sign-in"
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 4

            AppText {
                objectName: "selectionLine"
                Layout.fillWidth: true
                text: "Apps (" + dialog.selection.length + " selected)"
                font.bold: true
            }
            TextButton {
                objectName: "selectAllButton"
                text: "Select all"
                onClicked: {
                    const run = dialog.selectAll;
                    if (typeof run === "function")
                        dialog.selection = run(dialog.selection);
                }
            }
            TextButton {
                objectName: "clearButton"
                text: "Clear"
                onClicked: dialog.selection = []
            }
        }
        ListView {
            id: list
            objectName: "appList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 4
            model: dialog.launchItems
            boundsBehavior: Flickable.StopAtBounds

            ScrollBar.vertical: ScrollBar {
                Accessible.name: "Scroll the apps"
                Accessible.focusable: false
            }

            delegate: Rectangle {
                id: card
                required property var modelData
                readonly property bool selected: dialog.selection.indexOf(modelData.id) >= 0

                width: list.width - 12
                height: 56
                radius: 12
                color: Theme.surface
                border.width: 1
                border.color: Theme.outline

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 14
                    anchors.rightMargin: 6
                    spacing: 12

                    VectorIcon {
                        Layout.preferredWidth: 20
                        Layout.preferredHeight: 20
                        name: "apps"
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0

                        AppText {
                            Layout.fillWidth: true
                            text: card.modelData.name || ""
                            font.bold: true
                            elide: Text.ElideRight
                        }
                        AppText {
                            Layout.fillWidth: true
                            text: card.modelData.minimized ? "Launch minimized" : "Visible window"
                            color: Theme.muted
                            font.pixelSize: 12
                            elide: Text.ElideRight
                        }
                    }
                    AppCheckBox {
                        objectName: "check_" + card.modelData.id
                        text: card.modelData.name || ""
                        checked: card.selected
                        onToggled: {
                            dialog.setSelected(card.modelData.id, checked);
                            checked = Qt.binding(() => card.selected);
                        }
                    }
                }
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
            objectName: "confirmButton"
            text: dialog.creating ? "Create collection" : "Save changes"
            onClicked: dialog.confirm()
        }
    }

    FloatingNotice {
        id: notice
        objectName: "editorNotice"
    }
}
