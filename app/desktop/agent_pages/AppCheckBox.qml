import QtQuick
import QtQuick.Templates as T
import Quillarno

// A square check box in the window's palette.
T.CheckBox {
    id: control

    implicitWidth: 40
    implicitHeight: 40
    padding: 10
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true

    Accessible.role: Accessible.CheckBox
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: checked

    indicator: Rectangle {
        x: (control.width - width) / 2
        y: (control.height - height) / 2
        width: 20
        height: 20
        radius: 5
        color: control.checked ? Theme.accent : "transparent"
        border.width: control.checked ? 0 : 2
        border.color: Theme.muted

        VectorIcon {
            anchors.centerIn: parent
            width: 16
            height: 16
            name: "check"
            color: Theme.accentForeground
            strokeWidth: 2.6
            visible: control.checked
        }
        FocusRing {
            shown: control.visualFocus
            baseRadius: 5
        }
    }
    contentItem: Item {}
    background: Rectangle {
        radius: width / 2
        color: Theme.text
        opacity: control.down ? 0.12 : control.hovered ? 0.06 : 0
    }
}
