pragma Singleton
import QtQuick

// The window's palette and shape rules. Main.qml binds `dark` to the effective brightness; once
// `animated` is set, every colour below follows a change with a short animation, so bindings to
// Theme colours change smoothly (the first brightness of the window applies at once).
QtObject {
    id: theme

    property bool dark: false
    property bool animated: false

    readonly property var lightPalette: ({
            "background": "#F4F5F6",
            "surface": "#FFFFFF",
            "fill": "#E9EBEE",
            "outline": "#D9DDE2",
            "text": "#202329",
            "muted": "#626A74",
            "accent": "#454B54",
            "accentForeground": "#FFFFFF"
        })
    readonly property var darkPalette: ({
            "background": "#111318",
            "surface": "#191C22",
            "fill": "#22262D",
            "outline": "#30343B",
            "text": "#F1F2F4",
            "muted": "#ADB3BC",
            "accent": "#C7CBD1",
            "accentForeground": "#17191D"
        })
    readonly property var palette: dark ? darkPalette : lightPalette

    readonly property int colorAnimationMs: 200

    property color background: palette.background
    property color surface: palette.surface
    property color fill: palette.fill
    property color outline: palette.outline
    property color text: palette.text
    property color muted: palette.muted
    property color accent: palette.accent
    property color accentForeground: palette.accentForeground

    Behavior on background { enabled: theme.animated; ColorAnimation { duration: theme.colorAnimationMs } }
    Behavior on surface { enabled: theme.animated; ColorAnimation { duration: theme.colorAnimationMs } }
    Behavior on fill { enabled: theme.animated; ColorAnimation { duration: theme.colorAnimationMs } }
    Behavior on outline { enabled: theme.animated; ColorAnimation { duration: theme.colorAnimationMs } }
    Behavior on text { enabled: theme.animated; ColorAnimation { duration: theme.colorAnimationMs } }
    Behavior on muted { enabled: theme.animated; ColorAnimation { duration: theme.colorAnimationMs } }
    Behavior on accent { enabled: theme.animated; ColorAnimation { duration: theme.colorAnimationMs } }
    Behavior on accentForeground { enabled: theme.animated; ColorAnimation { duration: theme.colorAnimationMs } }

    // Fixed colours, the same in both brightnesses.
    readonly property color highlight: "#8DDEC9"
    readonly property color readyColor: "#82D8C3"
    readonly property color setupColor: "#D6AA72"
    readonly property color sidebarReadyColor: "#79D5BF"
    readonly property color sidebarSetupColor: "#D0A46C"
    readonly property color danger: dark ? "#F2A7A7" : "#B3363B"
    // The highlight is too pale to read as text on the light background; captions use a deeper
    // shade of it there.
    readonly property color highlightText: dark ? highlight : "#2E8C76"
    // The icon tiles of list rows stay dark in both brightnesses.
    readonly property color tile: dark ? "#262B33" : "#2B3038"
    readonly property color tileForeground: "#E6E9ED"

    readonly property var avatarPalette: ["#6C7EF2", "#22A98B", "#DF8B43", "#CE5B75", "#8C63C7", "#3189C9", "#6C9A43", "#52616B"]
    // What a screen reader calls each colour of the palette.
    readonly property var avatarColorNames: ["Indigo", "Teal", "Orange", "Rose", "Purple", "Blue", "Green", "Slate gray"]

    function avatarIndex(index) {
        return Math.max(0, Math.min(avatarPalette.length - 1, Math.floor(Number(index) || 0)));
    }

    function avatarColor(index) {
        return avatarPalette[avatarIndex(index)];
    }

    function avatarColorName(index) {
        return avatarColorNames[avatarIndex(index)];
    }

    readonly property int textFieldRadius: 12
    readonly property int buttonRadius: 12
    readonly property int noticeRadius: 12
    readonly property int cardRadius: 14
    readonly property int dialogRadius: 18
    readonly property int sheetRadius: 20
    readonly property int tooltipRadius: 8

    readonly property string fontFamily: "Roboto"
}
