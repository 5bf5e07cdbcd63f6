import QtQuick
import QtQuick.Templates as T
import Quillarno

// An on/off switch in the window's palette: the accent track when on, the outline when off.
T.Switch {
    id: control

    implicitWidth: 52
    implicitHeight: 32
    padding: 0
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true

    Accessible.role: Accessible.CheckBox
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: checked

    indicator: Rectangle {
        x: 0
        y: (control.height - height) / 2
        width: 52
        height: 32
        radius: 16
        color: control.checked ? Theme.accent : Theme.fill
        border.width: control.checked ? 0 : 2
        border.color: Theme.outline
        opacity: control.enabled ? 1 : 0.5

        Rectangle {
            readonly property int size: control.checked ? 22 : 16
            x: control.checked ? parent.width - size - 5 : 8
            y: (parent.height - size) / 2
            width: size
            height: size
            radius: size / 2
            color: control.checked ? Theme.accentForeground : Theme.muted

            Behavior on x { NumberAnimation { duration: 120; easing.type: Easing.OutCubic } }
        }
        FocusRing {
            shown: control.visualFocus
            baseRadius: 16
        }
    }
    contentItem: Item {}
}
