import QtQuick

// Swatches and labels in a row.
Row {
    id: root
    property var entries: []
    spacing: 12
    Accessible.role: Accessible.StaticText
    Accessible.name: entries.map(e => e.label).join(", ")
    Repeater {
        model: root.entries
        Row {
            required property var modelData
            spacing: 5
            Rectangle { width: 8; height: 8; radius: 2; color: modelData.color; anchors.verticalCenter: parent.verticalCenter }
            Text { text: modelData.label; textFormat: Text.PlainText; font.pixelSize: 11; color: DashboardInk.secondary }
        }
    }
}
