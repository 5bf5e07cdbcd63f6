import QtQuick

// Stand-in for the C++ QR code item: a white square that keeps its text.
Rectangle {
    property string text: ""
    color: "white"
}
