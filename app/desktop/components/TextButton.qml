import QtQuick
import Quillarno

AppButton {
    foreground: Theme.accent
    minimumHeight: 40
    leftPadding: iconName !== "" || busy ? 12 : 14
    rightPadding: 14
}
