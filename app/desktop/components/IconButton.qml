import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.Material
import Quillarno

// A round icon-only button; its tooltip text is also its accessible name. While `busy` it shows a
// small busy indicator instead of its icon.
T.Button {
    id: control

    property string iconName: ""
    property string tooltip: ""
    property bool busy: false
    property color foreground: Theme.text

    implicitWidth: 40
    implicitHeight: 40
    padding: 10
    // As AppButton: a disabled button leaves the keyboard order and says it is unavailable.
    focusPolicy: enabled ? Qt.StrongFocus : Qt.NoFocus
    hoverEnabled: true

    Accessible.role: Accessible.Button
    Accessible.name: tooltip
    Accessible.focusable: enabled
    Accessible.description: busy ? "Busy" : enabled ? "" : "Unavailable"

    Keys.onReturnPressed: event => {
        if (enabled)
            clicked();
    }
    Keys.onEnterPressed: event => {
        if (enabled)
            clicked();
    }

    contentItem: Item {
        VectorIcon {
            anchors.centerIn: parent
            width: 20
            height: 20
            name: control.iconName
            color: control.foreground
            opacity: control.enabled ? 1 : 0.4
            visible: !control.busy
        }
        BusyIndicator {
            anchors.centerIn: parent
            width: 20
            height: 20
            padding: 0
            running: control.busy
            visible: control.busy
            Material.accent: control.foreground
        }
    }

    background: Item {
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: control.foreground
            opacity: control.down ? 0.14 : control.hovered ? 0.07 : 0
        }
        FocusRing {
            shown: control.visualFocus
            baseRadius: width / 2
        }
    }

    AppToolTip {
        text: control.tooltip
        visible: control.tooltip !== "" && (control.hovered || control.visualFocus)
    }
}
