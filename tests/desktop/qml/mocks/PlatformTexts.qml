pragma Singleton
import QtQuick

// Stand-in for the C++ PlatformTexts singleton in the Qt Quick tests.
QtObject {
    property string controlCaption: "PC CONTROL"
    property string agentPhrase: "PC agent"
    property string startMenu: "applications menu"
    property string startWithSystem: "Start at sign-in"
    property string minimizeRequest: "Ask the desktop to start these windows minimized"
}
