import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.Material
import Quillarno

// Base of the window's buttons: keyboard activation with Space, Return and Enter, a focus ring,
// an optional leading icon (replaced by a busy indicator while `busy`) and the shape rules.
T.Button {
    id: control

    property string iconName: ""
    property bool busy: false
    property color foreground: Theme.text
    property color fillColor: "transparent"
    property color borderColor: "transparent"
    property real borderWidth: 0
    property real radius: Theme.buttonRadius
    property int minimumHeight: 46

    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(minimumHeight, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: iconName !== "" || busy ? 16 : 22
    rightPadding: 22
    topPadding: 8
    bottomPadding: 8
    spacing: 8
    // Qt Quick reports a disabled control to assistive technology as enabled and focusable;
    // a disabled button leaves the keyboard order, and its description says it is unavailable.
    focusPolicy: enabled ? Qt.StrongFocus : Qt.NoFocus
    hoverEnabled: true
    opacity: enabled ? 1 : 0.45
    font.family: Theme.fontFamily
    font.pixelSize: 14
    font.bold: true
    font.capitalization: Font.MixedCase

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.focusable: enabled
    Accessible.description: enabled ? "" : "Unavailable"

    Keys.onReturnPressed: event => {
        if (enabled)
            clicked();
    }
    Keys.onEnterPressed: event => {
        if (enabled)
            clicked();
    }

    contentItem: Item {
        implicitWidth: children[0].implicitWidth
        implicitHeight: children[0].implicitHeight

        Row {
            anchors.centerIn: parent
            spacing: control.spacing

            Item {
                width: 18
                height: 18
                anchors.verticalCenter: parent.verticalCenter
                visible: control.iconName !== "" || control.busy

                VectorIcon {
                    anchors.fill: parent
                    name: control.iconName
                    color: control.foreground
                    strokeWidth: 2
                    visible: !control.busy
                }
                BusyIndicator {
                    anchors.centerIn: parent
                    width: 22
                    height: 22
                    padding: 0
                    running: control.busy
                    visible: control.busy
                    Material.accent: control.foreground
                }
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: control.text
                font: control.font
                color: control.foreground
                elide: Text.ElideRight
            }
        }
    }

    background: Rectangle {
        implicitWidth: 64
        implicitHeight: control.minimumHeight
        radius: control.radius
        color: control.fillColor
        border.width: control.borderWidth
        border.color: control.borderColor

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: control.foreground
            opacity: control.down ? 0.14 : control.hovered ? 0.07 : 0
        }
        FocusRing {
            shown: control.visualFocus
            baseRadius: control.radius
        }
    }
}
