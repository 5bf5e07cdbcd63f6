import QtQuick
import Quillarno

AppButton {
    borderColor: Theme.outline
    borderWidth: 1
    foreground: Theme.text
}
