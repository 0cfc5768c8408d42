import QtQuick
import Quenlark.Settings

// The monitors that raised the most alerts, with their share and the median
// time their alerts took to be resolved.
Column {
    id: root
    property var rows: []
    signal open(string id)
    width: parent ? parent.width : 400
    Row {
        x: 8
        height: 20
        Text { width: root.width - 16 - 19 - 94; text: "Monitor and alerts"; font.pixelSize: 11; font.weight: Font.Medium; color: DashboardInk.tertiary }
        Text { width: 40; horizontalAlignment: Text.AlignRight; text: "Share"; font.pixelSize: 11; font.weight: Font.Medium; color: DashboardInk.tertiary }
        Text { width: 54; horizontalAlignment: Text.AlignRight; text: "Resolve"; font.pixelSize: 11; font.weight: Font.Medium; color: DashboardInk.tertiary }
    }
    Rectangle { width: root.width; height: 1; color: DashboardInk.separator }
    Repeater {
        model: root.rows
        ListRow {
            objectName: "noisyRow"
            required property var modelData
            width: root.width
            clickable: modelData.exists
            onActivated: root.open(modelData.id)
            Accessible.role: Accessible.Row
            Accessible.name: modelData.name
            Column {
                width: parent.width
                spacing: 4
                Row {
                    width: parent.width
                    Text { width: parent.width - 94; text: modelData.name; textFormat: Text.PlainText; elide: Text.ElideMiddle; font.pixelSize: 12; color: modelData.exists ? DashboardInk.primary : DashboardInk.secondary }
                    Text { width: 40; horizontalAlignment: Text.AlignRight; text: modelData.share; font.pixelSize: 11; color: DashboardInk.secondary }
                    Text { width: 54; horizontalAlignment: Text.AlignRight; text: modelData.resolve; font.pixelSize: 11; color: DashboardInk.secondary }
                }
                RankBar { available: parent.width - 94; fraction: modelData.fraction; value: modelData.alerts }
            }
        }
    }
}
