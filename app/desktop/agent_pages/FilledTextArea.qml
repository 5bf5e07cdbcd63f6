import QtQuick
import QtQuick.Templates as T
import Quillarno

// The multi-line form of FilledTextField: a filled area with a floating label and a hint shown
// once the label has floated up. Tab moves the focus on instead of typing a tab.
T.TextArea {
    id: control

    property string label: ""
    readonly property bool floated: activeFocus || length > 0 || preeditText !== ""

    implicitWidth: Math.max(200, contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(104, contentHeight + topPadding + bottomPadding)
    leftPadding: 16
    rightPadding: 16
    topPadding: label !== "" ? 28 : 14
    bottomPadding: 12
    textFormat: TextEdit.PlainText

    color: Theme.text
    selectionColor: Theme.accent
    selectedTextColor: Theme.accentForeground
    placeholderTextColor: Theme.muted
    font.family: Theme.fontFamily
    font.pixelSize: 15
    wrapMode: TextEdit.Wrap
    selectByMouse: true
    hoverEnabled: true
    KeyNavigation.priority: KeyNavigation.BeforeItem
    opacity: enabled ? 1 : 0.5

    Accessible.role: Accessible.EditableText
    Accessible.multiLine: true
    Accessible.name: label !== "" ? label : placeholderText
    Accessible.description: label !== "" ? placeholderText : ""

    cursorDelegate: TextCursor {
        editor: control
    }

    Keys.onTabPressed: event => {
        const next = control.nextItemInFocusChain(true);
        if (next)
            next.forceActiveFocus(Qt.TabFocusReason);
    }
    Keys.onBacktabPressed: event => {
        const previous = control.nextItemInFocusChain(false);
        if (previous)
            previous.forceActiveFocus(Qt.BacktabFocusReason);
    }

    Text {
        textFormat: Text.PlainText
        x: control.leftPadding
        y: control.floated || control.label === "" ? 8 : 20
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
        text: control.placeholderText
        color: control.placeholderTextColor
        font: control.font
        elide: Text.ElideRight
        visible: control.length === 0 && control.preeditText === "" && (control.label === "" || control.activeFocus)
    }

    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 104
        radius: Theme.textFieldRadius
        color: Theme.fill
        border.width: !control.enabled ? 0 : control.activeFocus ? 1.3 : 1
        border.color: control.activeFocus ? Theme.accent : Theme.outline
    }
}
