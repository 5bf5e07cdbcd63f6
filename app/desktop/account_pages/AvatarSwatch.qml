import QtQuick
import QtQuick.Templates as T
import Quillarno

// One round swatch of the avatar palette; the chosen one carries a white check mark. A screen
// reader hears the colour's name and, from the radio button's checked state, whether it is the
// chosen one.
T.RadioButton {
    id: swatch

    property int colorIndex: 0
    property bool chosen: false

    implicitWidth: 36
    implicitHeight: 36
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    autoExclusive: false
    checked: chosen

    Accessible.name: Theme.avatarColorName(colorIndex)

    // A click flips the checked state itself (a click on the chosen swatch would uncheck it); the
    // page's choice decides again.
    onClicked: checked = Qt.binding(() => swatch.chosen)
    Keys.onReturnPressed: event => swatch.clicked()
    Keys.onEnterPressed: event => swatch.clicked()

    background: Rectangle {
        radius: width / 2
        color: Theme.avatarColor(swatch.colorIndex)
        border.width: swatch.hovered && !swatch.chosen ? 2 : 0
        border.color: Theme.outline

        FocusRing {
            shown: swatch.visualFocus
            baseRadius: parent.radius
        }
    }

    contentItem: Item {
        VectorIcon {
            objectName: "check"
            anchors.centerIn: parent
            width: 20
            height: 20
            name: "check"
            color: "#FFFFFF"
            strokeWidth: 2.6
            visible: swatch.chosen
        }
    }
}
