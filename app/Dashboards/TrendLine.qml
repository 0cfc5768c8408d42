import QtQuick

// A tile's small trend: a line in the context colour and a dot at its end.
Canvas {
    id: root
    property var series: ({ points: [], stepped: false })
    readonly property var points: series && series.points ? series.points : []
    width: 84; height: 26
    Accessible.ignored: true
    onPointsChanged: requestPaint()
    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const pts = points
        if (pts.length < 2)
            return
        let lo = pts[0].y, hi = pts[0].y
        for (const p of pts) { lo = Math.min(lo, p.y); hi = Math.max(hi, p.y) }
        const pad = Math.max((hi - lo) * 0.12, 0.5)
        const x0 = pts[0].x, x1 = pts[pts.length - 1].x
        const ix = x => 4 + (x1 === x0 ? 0 : (x - x0) / (x1 - x0)) * (width - 8)
        const iy = y => height - 4 - (y - (lo - pad)) / ((hi + pad) - (lo - pad)) * (height - 8)
        ctx.strokeStyle = DashboardInk.context
        ctx.lineWidth = 1.5
        ctx.lineCap = "round"
        ctx.lineJoin = "round"
        ctx.beginPath()
        ctx.moveTo(ix(pts[0].x), iy(pts[0].y))
        for (let i = 1; i < pts.length; ++i) {
            if (series.stepped)
                ctx.lineTo(ix(pts[i].x), iy(pts[i - 1].y))
            ctx.lineTo(ix(pts[i].x), iy(pts[i].y))
        }
        ctx.stroke()
        const last = pts[pts.length - 1]
        ctx.beginPath()
        ctx.arc(ix(last.x), iy(last.y), 4.5, 0, 2 * Math.PI)
        ctx.fillStyle = DashboardInk.surface
        ctx.fill()
        ctx.beginPath()
        ctx.arc(ix(last.x), iy(last.y), 3, 0, 2 * Math.PI)
        ctx.fillStyle = DashboardInk.series
        ctx.fill()
    }
    Connections { target: DashboardInk; function onDarkChanged() { root.requestPaint() } }
}
