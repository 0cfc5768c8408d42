import QtQuick
import Quenlark.Settings
import Quenlark.Theme
import Quenlark.Dashboards

// One monitor's matching rows at each of its recent checks: a line, a
// marker where rows entered, the latest (or hovered) check above it.
// points: [{ date (ms since 1970), count, entered }], oldest first.
Item {
    id: root
    objectName: "historyChart"
    property var points: []
    property int hovered: -1
    readonly property var shown: points.length === 0 ? null : points[hovered >= 0 ? hovered : points.length - 1]
    readonly property real scaleTop: {
        let most = 0
        for (const p of points) most = Math.max(most, p.count)
        return most < 2 ? 1.2 : most * 1.2
    }
    implicitHeight: points.length < 2 ? Math.max(88, emptyColumn.implicitHeight) : 20 + 14 + 160

    Column {
        id: emptyColumn
        visible: root.points.length < 2
        anchors.centerIn: parent
        width: parent.width
        spacing: 6
        KitSymbol { name: "chart.bar.fill"; size: 18; color: DashboardInk.tertiary; anchors.horizontalCenter: parent.horizontalCenter }
        Text {
            objectName: "historyEmpty"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: DashboardViews.historyEmpty(root.points.length, root.points.length ? root.points[0].count : 0)
            font.pixelSize: 12
            color: DashboardInk.secondary
        }
    }

    Column {
        visible: root.points.length >= 2
        width: parent.width
        spacing: 14
        Item {
            width: parent.width
            height: 20
            Row {
                spacing: 8
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    objectName: "historyRows"
                    text: root.shown ? DashboardViews.historyRows(root.shown.count) : ""
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: DashboardInk.primary
                }
                StatusCapsule {
                    visible: !!root.shown && root.shown.entered >= 1
                    tint: Island.tint.fresh
                    text: root.shown ? "+" + root.shown.entered + " entered" : ""
                    showsDot: true
                }
            }
            Text {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: root.shown ? (root.hovered >= 0 ? "" : "Latest \u00b7 ") + DashboardViews.historyTime(root.shown.date) : ""
                font.pixelSize: 11
                color: DashboardInk.tertiary
            }
        }
        Item {
            id: plot
            width: parent.width
            height: 160
            readonly property real plotWidth: width - 30
            readonly property real plotHeight: height - 18
            readonly property real first: root.points.length ? root.points[0].date : 0
            readonly property real last: root.points.length ? root.points[root.points.length - 1].date : 1
            function ix(date) { return last === first ? plotWidth / 2 : (date - first) / (last - first) * plotWidth }
            function iy(count) { return plotHeight - count / root.scaleTop * plotHeight }
            Repeater {
                model: 3
                Item {
                    required property int index
                    readonly property real value: root.scaleTop / 1.2 * index / 2
                    y: plot.iy(value)
                    Rectangle { width: plot.plotWidth; height: 1; color: DashboardInk.separator }
                    Text { x: plot.plotWidth + 6; y: -7; text: Math.round(parent.value); font.pixelSize: 10; color: DashboardInk.tertiary }
                }
            }
            Canvas {
                id: line
                width: plot.plotWidth
                height: plot.plotHeight
                onWidthChanged: requestPaint()
                Connections { target: root; function onPointsChanged() { line.requestPaint() } }
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.reset()
                    const pts = root.points.map(p => ({ x: plot.ix(p.date), y: plot.iy(p.count) }))
                    if (pts.length < 2)
                        return
                    // Monotone cubic: tangents that never overshoot between points.
                    const n = pts.length, d = [], m = []
                    for (let i = 0; i < n - 1; ++i)
                        d.push((pts[i + 1].y - pts[i].y) / Math.max(1e-6, pts[i + 1].x - pts[i].x))
                    m.push(d[0])
                    for (let i = 1; i < n - 1; ++i)
                        m.push(d[i - 1] * d[i] <= 0 ? 0 : 2 / (1 / d[i - 1] + 1 / d[i]))
                    m.push(d[n - 2])
                    ctx.beginPath()
                    ctx.moveTo(pts[0].x, pts[0].y)
                    for (let i = 0; i < n - 1; ++i) {
                        const h = (pts[i + 1].x - pts[i].x) / 3
                        ctx.bezierCurveTo(pts[i].x + h, pts[i].y + m[i] * h, pts[i + 1].x - h, pts[i + 1].y - m[i + 1] * h,
                                          pts[i + 1].x, pts[i + 1].y)
                    }
                    ctx.strokeStyle = Island.tint.info
                    ctx.lineWidth = 2
                    ctx.lineCap = "round"
                    ctx.lineJoin = "round"
                    ctx.stroke()
                }
            }
            Repeater {
                model: root.points
                Rectangle {
                    required property var modelData
                    visible: modelData.entered >= 1
                    width: 8; height: 8; radius: 4
                    x: plot.ix(modelData.date) - 4
                    y: plot.iy(modelData.count) - 4
                    color: Island.tint.fresh
                }
            }
            Rectangle {
                visible: root.hovered >= 0
                x: root.shown ? plot.ix(root.shown.date) : 0
                width: 1
                height: plot.plotHeight
                color: DashboardInk.quaternary
            }
            MouseArea {
                width: plot.plotWidth
                height: plot.plotHeight
                hoverEnabled: true
                onPositionChanged: mouse => {
                    let best = -1, distance = 1e9
                    for (let i = 0; i < root.points.length; ++i) {
                        const dx = Math.abs(plot.ix(root.points[i].date) - mouse.x)
                        if (dx < distance) { distance = dx; best = i }
                    }
                    root.hovered = best
                }
                onExited: root.hovered = -1
            }
        }
    }
}
