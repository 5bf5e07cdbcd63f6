import QtQuick
import QtQuick.Layouts
import Quillarno

// A label in a fixed column 150 wide and its value beside it as selectable text.
RowLayout {
    id: infoRow

    property string label: ""
    property string value: ""

    spacing: 12

    AppText {
        objectName: "label"
        Layout.preferredWidth: 150
        Layout.maximumWidth: 150
        Layout.alignment: Qt.AlignTop
        text: infoRow.label
        color: Theme.muted
        elide: Text.ElideRight
        Accessible.ignored: true
    }
    TextEdit {
        id: valueText
        objectName: "value"
        textFormat: TextEdit.PlainText
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        text: infoRow.value
        readOnly: true
        selectByMouse: true
        selectByKeyboard: true
        activeFocusOnTab: true
        wrapMode: TextEdit.Wrap
        color: Theme.text
        selectionColor: Theme.accent
        selectedTextColor: Theme.accentForeground
        font.family: Theme.fontFamily
        font.pixelSize: 14
        Accessible.role: Accessible.StaticText
        Accessible.name: infoRow.label + ": " + infoRow.value

        onActiveFocusChanged: {
            if (!activeFocus)
                deselect();
        }

        FocusRing {
            shown: valueText.activeFocus
            baseRadius: 4
        }
    }
}
