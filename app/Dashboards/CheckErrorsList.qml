import QtQuick
import Quenlark.Settings

// Failed checks by cause; an all-clear line or the empty state otherwise.
Item {
    id: root
    property var errors: ({})
    width: parent ? parent.width : 400
    implicitHeight: errors.total === 0 ? empty.implicitHeight : (rowsView.visible ? rowsView.implicitHeight : clear.implicitHeight)
    height: implicitHeight
    ChartEmpty { id: empty; width: parent.width; visible: root.errors.total === 0; symbol: "arrow.clockwise"; text: root.errors.emptyText || ""; minimumHeight: 120 }
    Row {
        id: clear
        visible: root.errors.total > 0 && (root.errors.rows || []).length === 0
        spacing: 8
        KitSymbol { name: "checkmark.circle.fill"; size: 13; color: DashboardInk.good; anchors.verticalCenter: parent.verticalCenter }
        Text { text: "No failed checks"; font.pixelSize: 12; font.weight: Font.Medium; color: DashboardInk.primary }
        Text { text: root.errors.allClear || ""; font.pixelSize: 12; color: DashboardInk.secondary }
    }
    Column {
        id: rowsView
        visible: (root.errors.rows || []).length > 0
        width: parent.width
        Row {
            x: 8
            height: 20
            Text { width: (root.width - 16 - 56) / 2; text: "Error"; font.pixelSize: 11; font.weight: Font.Medium; color: DashboardInk.tertiary }
            Text { width: (root.width - 16 - 56) / 2; text: "Checks"; font.pixelSize: 11; font.weight: Font.Medium; color: DashboardInk.tertiary }
            Text { width: 56; horizontalAlignment: Text.AlignRight; text: "Of failed"; font.pixelSize: 11; font.weight: Font.Medium; color: DashboardInk.tertiary }
        }
        Rectangle { width: root.width; height: 1; color: DashboardInk.separator }
        Repeater {
            model: root.errors.rows || []
            ListRow {
                required property var modelData
                width: root.width
                Accessible.role: Accessible.Row
                Accessible.name: modelData.title
                Row {
                    width: parent.width
                    Text { width: (parent.width + 19 - 56) / 2; text: modelData.title; font.pixelSize: 12; color: DashboardInk.primary; anchors.verticalCenter: parent.verticalCenter }
                    RankBar { available: (parent.width + 19 - 56) / 2; fraction: modelData.fraction; value: modelData.count; color: DashboardInk.critical; labelRoom: 70; anchors.verticalCenter: parent.verticalCenter }
                    Text { width: 56 - 19; horizontalAlignment: Text.AlignRight; text: modelData.share; font.pixelSize: 11; color: DashboardInk.secondary; anchors.verticalCenter: parent.verticalCenter }
                }
            }
        }
    }
}
