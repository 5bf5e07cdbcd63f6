pragma Singleton
import QtQuick

// Stand-in for the C++ PowerApp singleton in the Qt Quick tests.
QtObject {
    property string themeMode: "system"
    property bool dark: themeMode === "dark"
    property string displayName: "quillarno"
    property int avatarColor: 0
    property int manualUpdateCheckSignal: 0

    function requestManualUpdateCheck() {
        manualUpdateCheckSignal += 1;
    }

    function avatarPaletteColor(index) {
        const palette = ["#6C7EF2", "#22A98B", "#DF8B43", "#CE5B75", "#8C63C7", "#3189C9", "#6C9A43", "#52616B"];
        return palette[Math.max(0, Math.min(7, index))];
    }
}
