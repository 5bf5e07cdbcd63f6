import QtQuick
import Quillarno

// The code input of the two-step verification pages: an authenticator code (digits, at most 6)
// or, with `recovery`, a recovery code (hexadecimal digits in either case and "-", at most 9).
// Other characters are dropped as they are typed or pasted. Enter emits submitted().
FilledTextField {
    id: field

    property bool recovery: false
    readonly property int maximumCodeLength: recovery ? 9 : 6

    signal submitted

    function filtered(value) {
        const kept = recovery ? value.replace(/[^0-9a-fA-F-]/g, "") : value.replace(/[^0-9]/g, "");
        return kept.slice(0, maximumCodeLength);
    }

    readonly property string hint: recovery ? "000000" : "••••••"

    horizontalAlignment: TextInput.AlignHCenter
    font.pixelSize: 26
    font.bold: true
    font.letterSpacing: 6
    implicitHeight: 60
    inputMethodHints: recovery ? (Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase | Qt.ImhPreferLatin)
                               : (Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText)
    Accessible.name: recovery ? "Recovery code" : "Authenticator code"

    onTextChanged: {
        const kept = filtered(text);
        if (kept !== text) {
            const cursor = Math.min(cursorPosition, kept.length);
            text = kept;
            cursorPosition = cursor;
        }
    }

    Keys.onReturnPressed: field.submitted()
    Keys.onEnterPressed: field.submitted()

    Component.onCompleted: forceActiveFocus()

    // The hint, centred like the code.
    Text {
        objectName: "hint"
        textFormat: Text.PlainText
        anchors.fill: parent
        text: field.hint
        visible: field.length === 0 && field.preeditText === ""
        color: Theme.muted
        font: field.font
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
