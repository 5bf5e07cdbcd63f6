import QtQuick
import Quillarno

// Sign-in gate: nothing of the PC shows until a user with a verified e-mail address is signed
// in. Then the two-step verification gate, made anew for each user, wraps the content.
Item {
    id: gate

    property Component content: null

    AccountGateState {
        id: gateState
        objectName: "accountGateState"
    }

    Component {
        id: loading
        AuthLoading {}
    }
    Component {
        id: accountPage
        AccountPage {
            controller: gateState
        }
    }
    Component {
        id: verificationPage
        EmailVerificationPage {
            controller: gateState
            email: gateState.email
        }
    }
    Component {
        id: mfaGate
        MfaGate {
            content: gate.content
        }
    }

    Loader {
        id: screen
        objectName: "accountScreen"
        anchors.fill: parent
        sourceComponent: gateState.step === "signedOut" ? accountPage
                       : gateState.step === "unverified" ? verificationPage
                       : gateState.step === "passed" ? mfaGate : loading
    }
}
