import QtQuick
import Quillarno

AppButton {
    fillColor: Theme.accent
    foreground: Theme.accentForeground
}
