import QtQuick
import QtQuick.Layouts
import Quillarno
import "Pages.js" as Pages

// A page that so far shows only its heading.
ColumnLayout {
    id: placeholder

    property int pageIndex: 0

    spacing: 24

    WindowsSectionHeading {
        objectName: "heading"
        Layout.fillWidth: true
        caption: Pages.page(placeholder.pageIndex).caption
        title: Pages.page(placeholder.pageIndex).heading
        subtitle: Pages.headingSubtitle(placeholder.pageIndex, PlatformTexts.agentPhrase)
    }
}
