import QtQuick

// Alerts by weekday and hour: seven rows of twenty-four cells, shaded by
// count, with the busiest hour (or the hovered cell) above and a key below.
Column {
    id: root
    property var model
    property var heat: ({})
    property int hoveredRow: -1
    property int hoveredHour: -1
    readonly property real cellWidth: Math.max(4, (width - 30 - 46) / 24)
    spacing: 14
    Accessible.role: Accessible.Chart
    Accessible.name: "Alerts by weekday and hour"

    ChartHeadline {
        width: parent.width
        readout: root.hoveredRow >= 0 && root.model ? root.model.heatmapReadout(root.hoveredRow, root.hoveredHour) : (root.heat.headline || ({}))
    }
    Column {
        spacing: 2
        Repeater {
            model: root.heat.rows || []
            Row {
                id: weekRow
                required property var modelData
                required property int index
                spacing: 2
                Text { width: 30; height: 18; verticalAlignment: Text.AlignVCenter; text: modelData.name; font.pixelSize: 10; color: DashboardInk.secondary }
                Repeater {
                    model: weekRow.modelData.steps
                    Rectangle {
                        required property var modelData
                        required property int index
                        width: root.cellWidth
                        height: 18
                        radius: 3
                        color: modelData < 0 ? DashboardInk.empty : root.heat.ramp[modelData]
                        border.width: root.hoveredRow === weekRow.index && root.hoveredHour === index ? 1 : 0
                        border.color: Qt.rgba(1, 1, 1, 0.7)
                        MouseArea {
                            anchors.fill: parent
                            hoverEnabled: true
                            onEntered: { root.hoveredRow = weekRow.index; root.hoveredHour = index }
                            onExited: if (root.hoveredRow === weekRow.index && root.hoveredHour === index) { root.hoveredRow = -1; root.hoveredHour = -1 }
                        }
                    }
                }
            }
        }
        Row {
            topPadding: 2
            spacing: 2
            Item { width: 30; height: 1 }
            Repeater {
                model: 24
                Item {
                    required property int index
                    width: root.cellWidth
                    height: 12
                    Text { text: index % 3 === 0 ? (index < 10 ? "0" + index : "" + index) : ""; font.pixelSize: 10; color: DashboardInk.secondary }
                }
            }
        }
    }
    Row {
        anchors.right: parent.right
        spacing: 6
        Text { text: "Fewer"; font.pixelSize: 10; color: DashboardInk.secondary }
        Row {
            spacing: 2
            anchors.verticalCenter: parent.verticalCenter
            Rectangle { width: 12; height: 10; radius: 2; color: DashboardInk.empty }
            Repeater { model: root.heat.ramp || []; Rectangle { required property var modelData; width: 12; height: 10; radius: 2; color: modelData } }
        }
        Text { text: "More"; font.pixelSize: 10; color: DashboardInk.secondary }
        Text { text: root.heat.key || ""; font.pixelSize: 10; color: DashboardInk.tertiary }
    }
}
