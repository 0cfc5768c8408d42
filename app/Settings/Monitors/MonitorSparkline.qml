import QtQuick
import Quenlark.Theme

// Matching rows over the last checks: a line through the counts, lowest 3
// points above the bottom and highest 3 below the top, with a dot on the
// latest; nothing with fewer than two checks.
Canvas {
    id: root
    property var counts: []
    property color color: Island.ink.secondary
    property string value: "No checks yet"
    Accessible.name: "Matching rows over time"
    Accessible.description: value
    onCountsChanged: requestPaint()
    onColorChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()
    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const n = root.counts ? root.counts.length : 0
        if (n < 2)
            return
        let lo = root.counts[0], hi = root.counts[0]
        for (let i = 1; i < n; ++i) { lo = Math.min(lo, root.counts[i]); hi = Math.max(hi, root.counts[i]) }
        const point = i => {
            const g = hi === lo ? 0.5 : (root.counts[i] - lo) / (hi - lo)
            return [(width - 3) * i / (n - 1), (height - 6) * (1 - g) + 3]
        }
        ctx.strokeStyle = root.color
        ctx.lineWidth = 1.5
        ctx.lineCap = "round"
        ctx.lineJoin = "round"
        ctx.beginPath()
        for (let i = 0; i < n; ++i) {
            const p = point(i)
            if (i === 0) ctx.moveTo(p[0], p[1]); else ctx.lineTo(p[0], p[1])
        }
        ctx.stroke()
        const last = point(n - 1)
        ctx.fillStyle = root.color
        ctx.beginPath()
        ctx.arc(last[0], last[1], 2.5, 0, 2 * Math.PI)
        ctx.fill()
    }
}
