import QtQuick
import Quenlark.Bar
import Quenlark.Theme

// The inbox beside the bar: what needs the user, at most six rows. The row
// under the pointer (found by the bar's pointer poll) shows its controls;
// a click elsewhere on a row opens the entry.
Item {
    id: panel
    property BarViewModel bar

    BarPanelChrome {}

    // Header.
    Row {
        x: 16 + 16
        y: 16
        height: 40
        spacing: 8
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Inbox"
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: Island.palette.textPrimary
        }
        Text {
            objectName: "countText"
            anchors.verticalCenter: parent.verticalCenter
            text: panel.bar.countText
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: Island.ink.secondary
        }
    }
    MouseArea {
        objectName: "openInbox"
        x: 16 + 340 - 16 - width
        y: 16
        width: openLabel.implicitWidth
        height: 40
        onClicked: panel.bar.openInbox()
        Row {
            id: openLabel
            anchors.verticalCenter: parent.verticalCenter
            spacing: 5
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Open"
                font.pixelSize: 12
                font.weight: Font.Medium
                color: Island.ink.secondary
            }
            BarKeyCap { anchors.verticalCenter: parent.verticalCenter; keys: panel.bar.shortcutText }
        }
    }

    Repeater {
        model: panel.bar.entryRows
        BarEntryRow {
            required property var modelData
            entry: modelData
            bar: panel.bar
        }
    }

    Text {
        visible: panel.bar.moreText !== ""
        x: 16 + 6 + 10
        y: panel.height - 16 - 8 - 28
        height: 28
        verticalAlignment: Text.AlignVCenter
        text: panel.bar.moreText
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: Island.ink.tertiary
    }
}
