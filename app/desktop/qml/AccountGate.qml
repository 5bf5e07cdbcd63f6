import QtQuick
import Quillarno

// Sign-in gate. Lets every user through for now; it shows its content inside the two-step
// verification gate.
Item {
    id: gate

    property Component content: null

    MfaGate {
        anchors.fill: parent
        content: gate.content
    }
}
