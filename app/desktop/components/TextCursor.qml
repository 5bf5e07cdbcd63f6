import QtQuick
import Quillarno

// The text cursor of the product's text fields. It blinks at the system's rate (steady where the
// system has blinking turned off) and, as GTK does, stops blinking and stays shown after ten
// seconds without typing or moving, so a window left alone draws nothing.
Rectangle {
    id: cursor

    // The TextInput or TextEdit this cursor belongs to.
    required property Item editor
    // Half the system's flash period: how long the cursor stays shown, then hidden.
    property int blinkInterval: Qt.styleHints.cursorFlashTime / 2
    property int restAfter: 10000
    readonly property bool blinking: blink.running
    property bool shown: true

    // Shown at once; blinks while the editor has the focus, until it rests.
    function wake() {
        shown = true;
        if (!editor.activeFocus) {
            blink.stop();
            rest.stop();
            return;
        }
        rest.restart();
        if (blinkInterval > 0)
            blink.restart();
        else
            blink.stop();
    }

    objectName: "textCursor"
    width: 2
    color: Theme.accent
    visible: editor.activeFocus && editor.selectionStart === editor.selectionEnd && shown
    onBlinkIntervalChanged: wake()
    Component.onCompleted: wake()

    Timer {
        id: blink
        interval: Math.max(1, cursor.blinkInterval)
        repeat: true
        onTriggered: cursor.shown = !cursor.shown
    }
    Timer {
        id: rest
        interval: cursor.restAfter
        onTriggered: {
            blink.stop();
            cursor.shown = true;
        }
    }
    Connections {
        target: cursor.editor
        function onActiveFocusChanged() {
            cursor.wake();
        }
        function onCursorPositionChanged() {
            cursor.wake();
        }
        function onTextChanged() {
            cursor.wake();
        }
    }
}
