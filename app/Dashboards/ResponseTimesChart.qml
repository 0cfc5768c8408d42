import QtQuick

// For each band of waiting time, two bars: alerts first acknowledged and
// alerts resolved after a wait in that band.
Column {
    id: root
    property var model
    property var chart: ({})
    property int hovered: -1
    readonly property var bins: chart.bins || []
    spacing: 14
    Accessible.role: Accessible.Chart
    Accessible.name: "Time to acknowledge and to resolve"
    Accessible.description: chart.accessibleValue || ""

    ChartHeadline {
        width: parent.width
        readout: root.hovered >= 0 && root.model ? root.model.responseReadout(root.hovered) : (root.chart.headline || ({}))
    }
    Item {
        id: plot
        width: parent.width
        height: 150
        readonly property real plotWidth: width - axis.labelRoom
        readonly property real plotHeight: height - 18
        readonly property real slot: plotWidth / Math.max(1, root.bins.length)
        readonly property real barWidth: Math.max(4, Math.min(18, slot * 0.3))
        readonly property real scaleTop: root.chart.top || 1.12
        CountAxis { id: axis; width: parent.width; height: plot.plotHeight; ticks: root.chart.ticks || []; scaleTop: plot.scaleTop }
        Repeater {
            model: root.bins
            Item {
                required property var modelData
                required property int index
                x: index * plot.slot
                width: plot.slot
                height: plot.height
                opacity: root.hovered < 0 || root.hovered === index ? 1 : 0.4
                Rectangle {
                    x: plot.slot / 2 - plot.barWidth - 1
                    width: plot.barWidth
                    height: modelData.acknowledged / plot.scaleTop * plot.plotHeight
                    y: plot.plotHeight - height
                    color: DashboardInk.acknowledged
                }
                Rectangle {
                    x: plot.slot / 2 + 1
                    width: plot.barWidth
                    height: modelData.resolved / plot.scaleTop * plot.plotHeight
                    y: plot.plotHeight - height
                    color: DashboardInk.resolved
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: plot.plotHeight + 4
                    text: modelData.label
                    font.pixelSize: 10
                    color: DashboardInk.tertiary
                }
            }
        }
        MouseArea {
            width: plot.plotWidth
            height: plot.plotHeight
            hoverEnabled: true
            onPositionChanged: mouse => root.hovered = Math.min(root.bins.length - 1, Math.max(0, Math.floor(mouse.x / plot.slot)))
            onExited: root.hovered = -1
        }
    }
}
