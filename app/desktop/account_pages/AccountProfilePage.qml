import QtQuick
import QtQuick.Layouts
import Quillarno
import "../shell/Pages.js" as Pages

// Page 6: the user's display name, avatar colour and theme, at most 720 wide. `controller` is the
// page's AccountProfileState; the page loads it when made.
Item {
    id: profile

    property int pageIndex: 6
    property QtObject controller: null

    readonly property bool loading: controller ? controller.loading : true
    readonly property bool saving: controller ? controller.saving : false
    readonly property alias notice: notice

    implicitHeight: column.implicitHeight

    Component.onCompleted: {
        if (controller)
            controller.load();
    }

    ColumnLayout {
        id: column

        width: Math.min(720, profile.width)
        spacing: 20

        WindowsSectionHeading {
            objectName: "heading"
            Layout.fillWidth: true
            Layout.bottomMargin: 4
            caption: Pages.page(6).caption
            title: Pages.page(6).heading
            subtitle: Pages.headingSubtitle(6, PlatformTexts.agentPhrase)
        }

        ProfileHeaderCard {
            objectName: "headerCard"
            Layout.fillWidth: true
            initials: profile.controller ? profile.controller.initials : "?"
            colorIndex: profile.controller ? profile.controller.shownAvatarColor : 0
            title: profile.controller && profile.controller.name !== "" ? profile.controller.name : "Your profile"
            subtitle: profile.controller && profile.controller.email !== "" ? profile.controller.email : "Signed-in account"
        }

        Card {
            objectName: "detailsCard"
            Layout.fillWidth: true

            contentItem: ColumnLayout {
                spacing: 12

                AppText {
                    Layout.fillWidth: true
                    text: "Profile details"
                    font.pixelSize: 17
                    font.bold: true
                }
                FilledTextField {
                    id: nameField
                    objectName: "nameField"
                    Layout.fillWidth: true
                    label: "Display name"
                    placeholderText: "How your name appears on your devices"
                    text: profile.controller ? profile.controller.name : ""
                    onTextEdited: profile.controller.editName(text)
                }
                AppText {
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    text: "Profile color"
                    font.bold: true
                }
                AvatarSwatchRow {
                    objectName: "swatches"
                    Layout.fillWidth: true
                    chosen: profile.controller ? profile.controller.avatarColor : 0
                    onPicked: index => profile.controller.chooseAvatarColor(index)
                }
                AppText {
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    text: "Appearance"
                    font.bold: true
                }
                ThemeModeSelector {
                    objectName: "themeSelector"
                    Layout.fillWidth: true
                    Layout.maximumWidth: 420
                    mode: profile.controller ? profile.controller.themeMode : "system"
                    onPicked: mode => profile.controller.setQuickTheme(mode)
                }
            }
        }

        ErrorText {
            objectName: "error"
            text: profile.controller ? profile.controller.error : ""
        }

        FilledButton {
            objectName: "saveButton"
            text: profile.loading ? "Loading profile…" : profile.saving ? "Saving…" : "Save profile"
            busy: profile.saving
            enabled: !profile.loading && !profile.saving
            onClicked: profile.controller.save()
        }
    }

    FloatingNotice {
        id: notice
        objectName: "notice"
    }

    Connections {
        target: profile.controller
        function onNotice(text) {
            notice.show(text);
        }
    }
}
