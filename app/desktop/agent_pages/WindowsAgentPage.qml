import QtQuick
import Quillarno

// The desktop main page: owns the desktop controller, starts it, and shows the frame for it.
Item {
    id: agentPage

    readonly property alias pageState: pageState

    AgentPageState {
        id: pageState
    }

    Component.onCompleted: pageState.start()

    DesktopFrame {
        objectName: "desktopFrame"
        anchors.fill: parent
        page: pageState
        displayName: PowerApp.displayName
        avatarColor: PowerApp.avatarColor
        controlCaption: PlatformTexts.controlCaption
        onUpdateCheckRequested: PowerApp.requestManualUpdateCheck()
    }
}
