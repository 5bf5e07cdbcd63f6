import QtQuick
import Quillarno

// A filled text field with a search icon at its start.
FilledTextField {
    id: field

    leftPadding: 46

    VectorIcon {
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        width: 20
        height: 20
        name: "search"
        color: Theme.muted
    }
}
