import QtQuick

// Open alerts over the period as a shaded step line; the pointer follows a
// moment and the readout tells the count then.
Column {
    id: root
    property var model
    property var chart: ({})
    property real hovered: -1
    readonly property var points: chart.points || []
    spacing: 14
    Accessible.role: Accessible.Chart
    Accessible.name: "Open alerts over time"
    Accessible.description: chart.accessibleValue || ""

    ChartHeadline {
        width: parent.width
        readout: root.hovered >= 0 && root.model ? root.model.backlogReadout(root.hovered) : (root.chart.headline || ({}))
    }
    Item {
        id: plot
        width: parent.width
        height: 150
        readonly property real plotWidth: width - axis.labelRoom
        readonly property real plotHeight: height - 6
        CountAxis { id: axis; width: parent.width; height: plot.plotHeight; ticks: root.chart.ticks || []; scaleTop: root.chart.top || 1.12 }
        Canvas {
            id: canvas
            width: plot.plotWidth
            height: plot.plotHeight
            onWidthChanged: requestPaint()
            Connections { target: root; function onPointsChanged() { canvas.requestPaint() } }
            Connections { target: DashboardInk; function onDarkChanged() { canvas.requestPaint() } }
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                const pts = root.points
                if (pts.length === 0)
                    return
                const top = root.chart.top || 1.12
                const ix = x => x * width
                const iy = v => height - v / top * height
                const trace = () => {
                    ctx.moveTo(ix(pts[0].x), iy(pts[0].open))
                    for (let i = 1; i < pts.length; ++i) {
                        ctx.lineTo(ix(pts[i].x), iy(pts[i - 1].open))
                        ctx.lineTo(ix(pts[i].x), iy(pts[i].open))
                    }
                }
                ctx.beginPath()
                trace()
                ctx.lineTo(ix(pts[pts.length - 1].x), height)
                ctx.lineTo(ix(pts[0].x), height)
                ctx.closePath()
                ctx.fillStyle = Qt.rgba(0.2235, 0.529, 0.898, 0.12)
                ctx.fill()
                ctx.beginPath()
                trace()
                ctx.strokeStyle = DashboardInk.series
                ctx.lineWidth = 1.5
                ctx.lineJoin = "round"
                ctx.lineCap = "round"
                ctx.stroke()
            }
        }
        Rectangle {
            visible: root.hovered >= 0
            x: root.hovered * plot.plotWidth
            width: 1
            height: plot.plotHeight
            color: DashboardInk.crosshair
        }
        Rectangle {
            readonly property var last: root.points.length ? root.points[root.points.length - 1] : null
            visible: last !== null && root.hovered < 0
            width: 12; height: 12; radius: 6
            color: DashboardInk.surface
            x: last ? last.x * plot.plotWidth - 6 : 0
            y: last ? plot.plotHeight - last.open / (root.chart.top || 1.12) * plot.plotHeight - 6 : 0
            Rectangle { anchors.centerIn: parent; width: 8; height: 8; radius: 4; color: DashboardInk.series }
        }
        MouseArea {
            width: plot.plotWidth
            height: plot.plotHeight
            hoverEnabled: true
            onPositionChanged: mouse => root.hovered = Math.max(0, Math.min(1, mouse.x / width))
            onExited: root.hovered = -1
        }
    }
}
