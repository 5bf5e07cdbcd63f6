import QtQuick
import Quillarno

// The gates every user passes before the desktop main page: sign-in (with two-step verification
// inside it), then the update check.
AccountGate {
    content: Component {
        UpdateGate {
            content: Component {
                WindowsAgentPage {}
            }
        }
    }
}
