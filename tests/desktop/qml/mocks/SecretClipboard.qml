pragma Singleton
import QtQuick

// Stand-in for the C++ SecretClipboard singleton in the Qt Quick tests: records each copied text.
QtObject {
    property var copies: []

    function copy(text) {
        copies = copies.concat([text]);
    }
}
