import QtQuick
import QtQuick.Templates as T
import Quillarno

// A modal dialog on the surface colour with radius 18 and no tint, centred in the window. It is
// cancelled when the window closes all its dialogs and sheets.
T.Dialog {
    id: dialog

    // From the moment it starts to close until it opens again.
    property bool closing: false

    readonly property Connections routes: Connections {
        target: WindowRoutes

        function onCloseAllRequested() {
            if (dialog.visible && !dialog.closing)
                dialog.reject();
        }
    }

    onAboutToShow: closing = false
    onAboutToHide: closing = true

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding,
                            implicitHeaderWidth, implicitFooterWidth)
    implicitHeight: Math.max(implicitBackgroundHeight,
                             implicitContentHeight + topPadding + bottomPadding
                             + (implicitHeaderHeight > 0 ? implicitHeaderHeight + spacing : 0)
                             + (implicitFooterHeight > 0 ? implicitFooterHeight + spacing : 0))
    modal: true
    focus: true
    padding: 24
    topPadding: 12
    bottomPadding: 8
    spacing: 16
    font.family: Theme.fontFamily

    // The buttons come after the content, for a screen reader reading the dialog: an item joins
    // its parent's children last.
    Component.onCompleted: {
        const holder = footer ? footer.parent : null;
        if (holder) {
            footer.parent = null;
            footer.parent = holder;
        }
    }

    header: HeadingText {
        text: dialog.title
        visible: dialog.title !== ""
        topPadding: 24
        leftPadding: 24
        rightPadding: 24
        font.pixelSize: 22
        font.bold: true
        wrapMode: Text.Wrap
    }

    background: Rectangle {
        color: Theme.surface
        radius: Theme.dialogRadius
        border.width: Theme.dark ? 1 : 0
        border.color: Theme.outline
    }

    T.Overlay.modal: Rectangle {
        color: Theme.dark ? "#99000000" : "#59000000"
        Behavior on opacity { NumberAnimation { duration: 150 } }
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150; easing.type: Easing.OutCubic }
        NumberAnimation { property: "scale"; from: 0.96; to: 1; duration: 150; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 120 }
    }
}
