import QtQuick
import Quillarno

// The eight avatar palette swatches in index order. `chosen` is the page's index as held, so an
// index outside the palette checks none.
Flow {
    id: row

    property int chosen: 0

    signal picked(int index)

    spacing: 12

    Accessible.role: Accessible.Grouping
    Accessible.name: "Profile color"

    Repeater {
        model: Theme.avatarPalette.length

        AvatarSwatch {
            required property int index

            objectName: "swatch" + index
            colorIndex: index
            chosen: index === row.chosen
            onClicked: row.picked(index)
        }
    }
}
