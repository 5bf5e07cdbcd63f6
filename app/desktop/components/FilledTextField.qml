pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Quillarno

// A filled text field with a floating label: no border when disabled, an outline border when
// enabled, and a 1.3-wide accent border while focused. `placeholderText` is the hint shown once
// the label has floated up.
T.TextField {
    id: control

    property string label: ""
    readonly property bool floated: activeFocus || length > 0 || preeditText !== ""

    implicitWidth: Math.max(200, contentWidth + leftPadding + rightPadding)
    implicitHeight: label !== "" ? 56 : 48
    leftPadding: 16
    rightPadding: 16
    topPadding: label !== "" ? 24 : 12
    bottomPadding: label !== "" ? 8 : 12

    color: Theme.text
    selectionColor: Theme.accent
    selectedTextColor: Theme.accentForeground
    placeholderTextColor: Theme.muted
    verticalAlignment: TextInput.AlignVCenter
    font.family: Theme.fontFamily
    font.pixelSize: 15
    selectByMouse: true
    hoverEnabled: true
    opacity: enabled ? 1 : 0.5

    Accessible.role: Accessible.EditableText
    Accessible.name: label !== "" ? label : placeholderText
    Accessible.description: label !== "" ? placeholderText : ""
    // A text field in a password mode marks its accessible state as a password edit, and Qt then
    // reports an empty name: the field would be announced without its label. The role stays that
    // of a password field (it follows the echo mode) and only the dots are exposed either way.
    Accessible.onPasswordEditChanged: {
        if (Accessible.passwordEdit)
            Accessible.passwordEdit = false;
    }

    cursorDelegate: TextCursor {
        editor: control
    }

    Text {
        id: floatingLabel
        textFormat: Text.PlainText
        x: control.leftPadding
        y: control.floated || control.label === "" ? 8 : (control.height - height) / 2
        width: control.width - control.leftPadding - control.rightPadding
        text: control.label
        visible: control.label !== ""
        color: control.activeFocus ? Theme.accent : Theme.muted
        font.family: Theme.fontFamily
        font.pixelSize: control.floated ? 12 : 15
        elide: Text.ElideRight

        Behavior on y { NumberAnimation { duration: 120; easing.type: Easing.OutCubic } }
        Behavior on font.pixelSize { NumberAnimation { duration: 120; easing.type: Easing.OutCubic } }
    }

    Text {
        textFormat: Text.PlainText
        x: control.leftPadding
        y: control.topPadding
        width: control.width - control.leftPadding - control.rightPadding
        height: control.height - control.topPadding - control.bottomPadding
        text: control.placeholderText
        color: control.placeholderTextColor
        font: control.font
        verticalAlignment: control.verticalAlignment
        elide: Text.ElideRight
        visible: control.length === 0 && control.preeditText === "" && (control.label === "" || control.activeFocus)
    }

    background: Rectangle {
        implicitWidth: 200
        implicitHeight: control.implicitHeight
        radius: Theme.textFieldRadius
        color: Theme.fill
        border.width: !control.enabled ? 0 : control.activeFocus ? 1.3 : 1
        border.color: control.activeFocus ? Theme.accent : Theme.outline
    }
}
