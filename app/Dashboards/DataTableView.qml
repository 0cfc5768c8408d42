import QtQuick

// A chart's data as a table: a header row, a line, then the rows; the first
// column leads, the others are numbers aligned to the right.
Column {
    id: root
    property var table: ({ columns: [], rows: [] })
    readonly property int columnCount: table.columns ? table.columns.length : 0
    readonly property real firstWidth: Math.min(180, width * 0.3)
    readonly property real otherWidth: columnCount > 1 ? (width - firstWidth) / (columnCount - 1) : 0
    spacing: 6
    Row {
        Repeater {
            model: root.table.columns || []
            Text {
                required property var modelData
                required property int index
                width: index === 0 ? root.firstWidth : root.otherWidth
                horizontalAlignment: index === 0 ? Text.AlignLeft : Text.AlignRight
                text: modelData
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.weight: Font.Medium
                color: DashboardInk.tertiary
                elide: Text.ElideRight
            }
        }
    }
    Rectangle { width: root.width; height: 1; color: DashboardInk.separator }
    Repeater {
        model: root.table.rows || []
        Row {
            required property var modelData
            Repeater {
                model: modelData
                Text {
                    required property var modelData
                    required property int index
                    width: index === 0 ? root.firstWidth : root.otherWidth
                    horizontalAlignment: index === 0 ? Text.AlignLeft : Text.AlignRight
                    text: modelData
                    textFormat: Text.PlainText
                    font.pointSize: 8.6
                    color: index === 0 ? DashboardInk.secondary : DashboardInk.primary
                    elide: Text.ElideRight
                }
            }
        }
    }
}
