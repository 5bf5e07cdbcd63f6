import QtQuick
import QtQuick.Controls.Material
import Quillarno

// Update gate: checks at start which version the service requires. While it checks only a
// progress indicator shows; an accepted update replaces everything with the update screen;
// otherwise (also when the check fails) the content shows. The top bar's "Check for updates"
// asks for a manual check, announced with a brief notice.
Item {
    id: gate

    property Component content: null

    UpdateGateState {
        id: gateState
        objectName: "updateGateState"
        onNotice: text => notice.show(text)
    }

    Component.onCompleted: gateState.checkForUpdate(false)

    Connections {
        target: PowerApp
        function onManualUpdateCheckSignalChanged() {
            gateState.checkForUpdate(true);
        }
    }

    Component {
        id: checking
        AuthLoading {}
    }
    Component {
        id: updateScreen
        UpdateScreen {
            controller: gateState
        }
    }

    Loader {
        objectName: "updateScreen"
        anchors.fill: parent
        sourceComponent: gateState.checking ? checking : gateState.updateRequired ? updateScreen : gate.content
    }

    FloatingNotice {
        id: notice
        objectName: "updateNotice"
    }
}
