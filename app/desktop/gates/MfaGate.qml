import QtQuick
import QtQuick.Layouts
import Quillarno

// Two-step verification gate: shows its content only once the account's authenticator has been
// set up and passed for this sign-in (or, with the service out of reach, this sign-in passed it
// before). With no service configured it is open from the start.
Item {
    id: gate

    property Component content: null

    MfaGateState {
        id: gateState
        objectName: "mfaGateState"
    }

    Component.onCompleted: {
        if (gateState.step === "loading")
            gateState.load();
    }

    Component {
        id: loading
        AuthLoading {}
    }
    Component {
        id: setupPage
        AuthenticatorSetupPage {
            controller: gateState
            onCompleted: gateState.load()
        }
    }
    Component {
        id: challengePage
        AuthenticatorChallengePage {
            controller: gateState
            onCompleted: gateState.load()
        }
    }
    Component {
        id: failedPage
        GatePage {
            iconName: "cloud-off"
            text: gateState.message !== "" ? gateState.message : "Could not check your account security."

            FilledButton {
                objectName: "tryAgainButton"
                Layout.fillWidth: true
                text: "Try again"
                onClicked: gateState.load()
                Component.onCompleted: forceActiveFocus(Qt.TabFocusReason)
            }
            TextButton {
                objectName: "signOutButton"
                Layout.alignment: Qt.AlignHCenter
                text: "Sign out"
                onClicked: gateState.signOutEverywhere()
            }
        }
    }

    Loader {
        objectName: "mfaScreen"
        anchors.fill: parent
        sourceComponent: gateState.step === "setup" ? setupPage
                       : gateState.step === "challenge" ? challengePage
                       : gateState.step === "failed" ? failedPage
                       : gateState.step === "open" ? gate.content : loading
    }
}
