import QtQuick

// Alerts raised per bucket, stacked by provider, with the readout above;
// the pointer picks a bucket.
Column {
    id: root
    property var model
    property var chart: ({})
    property int hovered: -1
    readonly property var bars: chart.bars || []
    spacing: 14
    Accessible.role: Accessible.Chart
    Accessible.name: "Alerts raised over time, by provider"
    Accessible.description: chart.accessibleValue || ""

    ChartHeadline {
        objectName: "timelineHeadline"
        width: parent.width
        readout: root.hovered >= 0 && root.model ? root.model.timelineReadout(root.hovered) : (root.chart.headline || ({}))
    }
    Item {
        id: plot
        width: parent.width
        height: 180
        readonly property real plotWidth: width - axis.labelRoom
        readonly property real plotHeight: height - 18
        readonly property real slot: plotWidth / Math.max(1, root.bars.length)
        readonly property real barWidth: Math.max(4, Math.min(28, slot * 0.7))
        CountAxis { id: axis; width: parent.width; height: plot.plotHeight; ticks: root.chart.ticks || []; scaleTop: root.chart.top || 1.12 }
        Rectangle {
            visible: root.hovered >= 0
            x: root.hovered * plot.slot
            width: plot.slot
            height: plot.plotHeight
            color: DashboardInk.highlight
        }
        Repeater {
            model: root.bars
            Item {
                required property var modelData
                required property int index
                x: index * plot.slot + (plot.slot - plot.barWidth) / 2
                width: plot.barWidth
                height: plot.plotHeight
                opacity: root.hovered < 0 || root.hovered === index ? 1 : 0.4
                Repeater {
                    model: modelData.segments
                    Rectangle {
                        required property var modelData
                        width: plot.barWidth
                        y: plot.plotHeight - modelData.to / (root.chart.top || 1.12) * plot.plotHeight
                        height: (modelData.to - modelData.from) / (root.chart.top || 1.12) * plot.plotHeight
                        color: modelData.color
                        radius: 0
                    }
                }
            }
        }
        Repeater {
            model: root.chart.labels || []
            Text {
                required property var modelData
                x: modelData.index * plot.slot + plot.slot / 2 - width / 2
                y: plot.plotHeight + 4
                text: modelData.label
                font.pixelSize: 10
                color: DashboardInk.tertiary
            }
        }
        MouseArea {
            objectName: "timelineHover"
            width: plot.plotWidth
            height: plot.plotHeight
            hoverEnabled: true
            onPositionChanged: mouse => root.hovered = Math.min(root.bars.length - 1, Math.max(-1, Math.floor(mouse.x / plot.slot)))
            onExited: root.hovered = -1
        }
    }
}
