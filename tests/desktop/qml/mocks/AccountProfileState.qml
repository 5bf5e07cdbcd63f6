import QtQuick

// Stand-in for the C++ profile page controller (AccountProfileState). Its values are writable;
// the edits change them as the controller does, and every call is recorded in `calls`.
QtObject {
    property string name: ""
    property string initials: "?"
    property string email: ""
    property int avatarColor: 0
    readonly property int shownAvatarColor: Math.max(0, Math.min(7, avatarColor))
    property string themeMode: "system"
    property bool loading: true
    property bool saving: false
    property string error: ""

    property var calls: []

    signal notice(string text)

    function record(name, args) {
        calls = calls.concat([{ "name": name, "args": args }]);
    }
    function callsNamed(name) {
        return calls.filter(call => call.name === name);
    }

    function load() {
        record("load", []);
    }
    function save() {
        record("save", []);
    }
    function editName(text) {
        record("editName", [text]);
        name = text;
    }
    function chooseAvatarColor(index) {
        record("chooseAvatarColor", [index]);
        avatarColor = index;
    }
    function setQuickTheme(mode) {
        record("setQuickTheme", [mode]);
        themeMode = mode;
    }
}
