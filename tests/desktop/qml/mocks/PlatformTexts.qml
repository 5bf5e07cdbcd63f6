pragma Singleton
import QtQuick

// Stand-in for the C++ PlatformTexts singleton in the Qt Quick tests.
QtObject {
    property string controlCaption: "PC CONTROL"
    property string agentPhrase: "PC agent"
}
