import QtQuick
import Quillarno

Rectangle {
    implicitWidth: 100
    implicitHeight: 1
    color: Theme.outline
}
