import QtQuick
import QtQuick.Templates as T
import Quillarno

// A flat card: surface colour, thin outline, radius 14, no elevation.
T.Pane {
    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight, implicitContentHeight + topPadding + bottomPadding)
    padding: 20

    background: Rectangle {
        color: Theme.surface
        radius: Theme.cardRadius
        border.width: 1
        border.color: Theme.outline
    }
}
