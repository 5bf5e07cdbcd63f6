import QtQuick

// Stand-in for the C++ QR code view in the Qt Quick tests: white, with the text it would encode.
Rectangle {
    property string text: ""
    readonly property int modules: text === "" ? 0 : 29
    property color moduleColor: "#12151A"

    color: "#FFFFFF"
}
