#!/usr/bin/env python3
"""Draws the application's symbols into app/Symbols/svg/<name>.svg.

Every symbol is drawn on a 24-unit grid with round 2-unit strokes. Black is
ink; white knocks out what lies below it (the cut-outs of filled symbols),
which the renderer turns into transparency before it tints the ink. The
renderer widens the root's stroke for a heavier weight, so a stroke that
must keep its width names its own.

Run it after changing a drawing; the SVG files it writes are committed.
"""
import math
import os

SYMBOLS = {}


def symbol(name, *parts):
    SYMBOLS[name] = "".join(parts)


def f(v):
    s = f"{v:.2f}".rstrip("0").rstrip(".")
    return "0" if s == "-0" else s


def path(d, **attrs):
    extra = "".join(f' {k.replace("_", "-")}="{v}"' for k, v in attrs.items())
    return f'<path d="{d}"{extra}/>'


def filled(d, **attrs):
    return path(d, fill="#000", **attrs)


def cut(d, width=None, **attrs):
    """White strokes: a knock-out through the ink below."""
    if width is not None:
        attrs["stroke_width"] = f(width)
    return path(d, stroke="#fff", **attrs)


def circle(cx, cy, r, **attrs):
    extra = "".join(f' {k.replace("_", "-")}="{v}"' for k, v in attrs.items())
    return f'<circle cx="{f(cx)}" cy="{f(cy)}" r="{f(r)}"{extra}/>'


def rect(x, y, w, h, rx=0, **attrs):
    extra = "".join(f' {k.replace("_", "-")}="{v}"' for k, v in attrs.items())
    return f'<rect x="{f(x)}" y="{f(y)}" width="{f(w)}" height="{f(h)}" rx="{f(rx)}"{extra}/>'


def point(cx, cy, r, degrees):
    a = math.radians(degrees)
    return cx + r * math.cos(a), cy + r * math.sin(a)


def arc(cx, cy, r, start, end):
    """An arc from angle start to end (degrees, clockwise on screen)."""
    x0, y0 = point(cx, cy, r, start)
    x1, y1 = point(cx, cy, r, end)
    large = 1 if (end - start) % 360 > 180 else 0
    return f"M{f(x0)} {f(y0)}A{f(r)} {f(r)} 0 {large} 1 {f(x1)} {f(y1)}"


def head(x, y, degrees, size=3.2):
    """An open arrowhead with its tip at x, y pointing along degrees."""
    back = degrees + 180
    x0, y0 = point(x, y, size, back - 45)
    x1, y1 = point(x, y, size, back + 45)
    return f"M{f(x0)} {f(y0)}L{f(x)} {f(y)}L{f(x1)} {f(y1)}"


def arc_arrow(cx, cy, r, start, end, size=3.2):
    """An arc with a head at its end, pointing the way it runs."""
    x1, y1 = point(cx, cy, r, end)
    return path(arc(cx, cy, r, start, end) + head(x1, y1, end + 90, size))


def polygon(points):
    return "M" + "L".join(f"{f(x)} {f(y)}" for x, y in points) + "Z"


def gear_outline(cx=12, cy=12, outer=9.5, inner=7.3, teeth=8):
    pts = []
    step = 360 / teeth
    for i in range(teeth):
        a = i * step - 90
        pts += [point(cx, cy, inner, a - step * 0.5),
                point(cx, cy, inner, a - step * 0.22),
                point(cx, cy, outer, a - step * 0.14),
                point(cx, cy, outer, a + step * 0.14),
                point(cx, cy, inner, a + step * 0.22)]
    return polygon(pts)


def seal_outline(cx=12, cy=12, outer=10, inner=8.4, lobes=12):
    pts = []
    for i in range(lobes * 2):
        pts.append(point(cx, cy, outer if i % 2 == 0 else inner, i * 180 / lobes - 90))
    return polygon(pts)


def star(cx, cy, r, pinch=0.18):
    """A four-pointed sparkle."""
    p = r * pinch
    return (f"M{f(cx)} {f(cy - r)}Q{f(cx + p)} {f(cy - p)} {f(cx + r)} {f(cy)}"
            f"Q{f(cx + p)} {f(cy + p)} {f(cx)} {f(cy + r)}"
            f"Q{f(cx - p)} {f(cy + p)} {f(cx - r)} {f(cy)}"
            f"Q{f(cx - p)} {f(cy - p)} {f(cx)} {f(cy - r)}Z")


CHECK = "M7.5 12.5l3 3 6-7"
TRAY = "M3 13.5L5.6 5.5h12.8L21 13.5V19H3z"
TRAY_LIP = "M3 13.5h5l1.5 2.5h5l1.5-2.5h5"
BELL = "M6 16.5V11a6 6 0 0 1 12 0v5.5l1.5 1.5h-15z"
BELL_REST = "M10 21h4M12 3v2"
SLASH = "M4 4l16 16"
EYE = "M2 12s3.5-6.5 10-6.5 10 6.5 10 6.5-3.5 6.5-10 6.5S2 12 2 12z"
BUBBLE = "M6 4h12a3 3 0 0 1 3 3v7a3 3 0 0 1-3 3h-6.5L7 20.5V17H6a3 3 0 0 1-3-3V7a3 3 0 0 1 3-3z"

# Trays and boxes.
symbol("tray", path(TRAY), path(TRAY_LIP))
symbol("tray.full", path(TRAY), path(TRAY_LIP), path("M8.5 8.5h7M7.5 11h9"))
symbol("tray.full.fill", path(TRAY), filled("M3 13.5h5l1.5 2.5h5l1.5-2.5h5V19H3z"), path("M8.5 8.5h7M7.5 11h9"))
symbol("tray.and.arrow.up", path("M3 13v6h18v-6"), path("M3 13h5l1.5 2.5h5L16 13h5"), path("M12 3v9"),
       path(head(12, 3, -90)))
symbol("archivebox", rect(3, 4, 18, 5, 1.5), path("M5 9v9.5A1.5 1.5 0 0 0 6.5 20h11a1.5 1.5 0 0 0 1.5-1.5V9"),
       path("M10 13h4"))
symbol("folder", path("M3 7a2 2 0 0 1 2-2h4.5l2 2.5H19a2 2 0 0 1 2 2V17a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z"))
symbol("square.stack.3d.up", path("M12 3l9 4.5-9 4.5-9-4.5z"), path("M3 12l9 4.5 9-4.5"), path("M3 16.5l9 4.5 9-4.5"))
symbol("square.stack", rect(3, 8, 13, 13, 2), path("M8 8V5a2 2 0 0 1 2-2h9a2 2 0 0 1 2 2v9a2 2 0 0 1-2 2h-3"))
symbol("server.rack", rect(3, 4, 18, 7, 1.5), rect(3, 13, 18, 7, 1.5), path("M7 7.5h.01M7 16.5h.01"))
symbol("square.grid.2x2", rect(3, 3, 7.5, 7.5, 1.5), rect(13.5, 3, 7.5, 7.5, 1.5), rect(3, 13.5, 7.5, 7.5, 1.5),
       rect(13.5, 13.5, 7.5, 7.5, 1.5))
symbol("list.bullet", path("M9 6h12M9 12h12M9 18h12"), path("M4 6h.01M4 12h.01M4 18h.01"))
symbol("circle.dashed", circle(12, 12, 9, stroke_dasharray="3 3"))
symbol("calendar", rect(3, 5, 18, 16, 2), path("M3 10h18M8 3v4M16 3v4"))
symbol("gearshape.2", circle(9, 9, 5), circle(9, 9, 1.5), circle(17, 17, 3.5), circle(17, 17, 1))
symbol("doc.richtext", path("M6 3h8l5 5v11a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2z"), path("M14 3v5h5"),
       path("M8 13h8M8 17h5"))
symbol("shippingbox", path("M12 3l8 4v10l-8 4-8-4V7z"), path("M4 7l8 4 8-4M12 11v10M8 5l8 4"))
symbol("opticaldisc", circle(12, 12, 9), circle(12, 12, 2.5))
symbol("person", circle(12, 8, 4), path("M4 21a8 8 0 0 1 16 0"))
symbol("person.2", circle(9, 8, 3.5), path("M2.5 20a6.5 6.5 0 0 1 13 0"), path("M15.5 4.8a3.5 3.5 0 0 1 0 6.4"),
       path("M18 14.2a6.5 6.5 0 0 1 3.5 5.8"))
symbol("doc.text", path("M6 3h8l5 5v11a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2z"), path("M14 3v5h5"),
       path("M8 12h8M8 16h8M8 8h3"))
symbol("building.2", rect(3, 8, 8, 13, 1), rect(11, 3, 10, 18, 1), path("M14 7h1M17 7h1M14 11h1M17 11h1M14 15h1M17 15h1M6 12h2M6 16h2"))
symbol("tag", path("M3 12V4a1 1 0 0 1 1-1h8l9 9-9 9z"), circle(7.5, 7.5, 1.5))
symbol("doc.on.doc", rect(8.5, 8, 11.5, 13, 2),
       path("M15.5 8V5a2 2 0 0 0-2-2H6a2 2 0 0 0-2 2v10a2 2 0 0 0 2 2h2.5"))

# Gears, bells and the power switch.
symbol("gearshape", path(gear_outline()), circle(12, 12, 3))
symbol("gearshape.fill", path(gear_outline(), fill="#000"), circle(12, 12, 3, fill="#fff", stroke="#fff"))
symbol("bell", path(BELL), path(BELL_REST))
symbol("bell.fill", filled(BELL), path(BELL_REST))
symbol("bell.slash", path(BELL), path(BELL_REST), cut(SLASH, 5), path(SLASH))
symbol("bell.slash.fill", filled(BELL), path(BELL_REST), cut(SLASH, 5), path(SLASH))
symbol("power", path(arc(12, 13, 8, -55, 235)), path("M12 3v8"))
symbol("powerplug.fill", filled("M6.5 9h11v3.5a5.5 5.5 0 0 1-11 0z"), path("M9.5 3.5V9M14.5 3.5V9M12 18v3.5"))
symbol("key", circle(7.5, 12, 4.5), path("M12 12h9v3.5M17.5 12v2.5"))
symbol("bolt.fill", filled("M13.5 2L5 13.5h6L10 22l9-12h-6z"))

# Arrows.
symbol("arrow.clockwise", arc_arrow(12, 13.5, 7.5, -30, 270))
symbol("arrow.triangle.2.circlepath", arc_arrow(12, 12, 8, 195, 345), arc_arrow(12, 12, 8, 15, 165))
symbol("arrow.down.circle", circle(12, 12, 9.5), path("M12 7v9.5"), path(head(12, 16.5, 90)))
symbol("arrow.up", path("M12 20V4"), path(head(12, 4, -90, 7)))
symbol("arrow.up.right", path("M6.5 17.5l11-11"), path("M8 6.5h9.5V16"))
symbol("arrow.up.forward.app",
       path("M11 4H6.5A2.5 2.5 0 0 0 4 6.5v11A2.5 2.5 0 0 0 6.5 20h11a2.5 2.5 0 0 0 2.5-2.5V13"),
       path("M11.5 12.5L20 4M14 4h6v6"))
symbol("arrow.up.left.and.arrow.down.right", path("M4.5 4.5l6 6M19.5 19.5l-6-6"), path("M4.5 10V4.5H10M19.5 14v5.5H14"))
symbol("arrow.down.right.and.arrow.up.left", path("M4 4l6.5 6.5M20 20l-6.5-6.5"), path("M10.5 5v5.5H5M13.5 19v-5.5H19"))
symbol("arrow.uturn.backward", path("M8.5 14L4 9.5 8.5 5"), path("M4 9.5h10.5a5.25 5.25 0 0 1 0 10.5H11"))

# Chevrons, marks and signs.
symbol("chevron.right", path("M9 5l7 7-7 7"))
symbol("chevron.left", path("M15 5l-7 7 7 7"))
symbol("chevron.up", path("M5 15.5l7-7 7 7"))
symbol("chevron.down", path("M5 8.5l7 7 7-7"))
symbol("chevron.up.chevron.down", path("M7.5 9L12 4.5 16.5 9M7.5 15l4.5 4.5 4.5-4.5"))
symbol("minus", path("M5 12h14"))
symbol("square.on.square", rect(4, 8, 12, 12, 2.5), path("M8 8V6.5A2.5 2.5 0 0 1 10.5 4h7A2.5 2.5 0 0 1 20 6.5v7a2.5 2.5 0 0 1-2.5 2.5H16"))
symbol("plus", path("M12 5v14M5 12h14"))
symbol("xmark", path("M6 6l12 12M18 6L6 18"))
symbol("xmark.circle.fill", circle(12, 12, 10, fill="#000", stroke="none"), cut("M8.5 8.5l7 7M15.5 8.5l-7 7"))
symbol("checkmark", path("M4.5 12.5l5 5 10-11"))
symbol("checkmark.circle", circle(12, 12, 9.5), path(CHECK))
symbol("checkmark.circle.fill", circle(12, 12, 10, fill="#000", stroke="none"), cut(CHECK))
symbol("checkmark.square.fill", rect(3, 3, 18, 18, 4.5, fill="#000"), cut(CHECK))
symbol("checkmark.seal", path(seal_outline(outer=10, inner=8.6)), path(CHECK))
symbol("square", rect(4, 4, 16, 16, 3.5))
symbol("exclamationmark.triangle.fill", filled("M12 3.5L21.5 20h-19z"), cut("M12 9.5v4.5"),
       circle(12, 17, 1.3, fill="#fff", stroke="none"))
symbol("exclamationmark.circle.fill", circle(12, 12, 10, fill="#000", stroke="none"), cut("M12 6.5v6.5"),
       circle(12, 16.8, 1.3, fill="#fff", stroke="none"))
symbol("info", circle(12, 5.5, 1.6, fill="#000", stroke="none"), path("M9.5 10h2.5v9.5M9 19.5h6"))
symbol("ellipsis", *(circle(x, 12, 1.9, fill="#000", stroke="none") for x in (5, 12, 19)))
symbol("magnifyingglass", circle(10.5, 10.5, 6.5), path("M15.5 15.5l5 5"))
symbol("text.magnifyingglass", path("M3 6h14M3 11h7M3 16h5"), circle(15.5, 14.5, 4), path("M18.5 17.5l3 3"))
symbol("app.badge", rect(3, 6, 15, 15, 4), circle(18.5, 5.5, 3.5, fill="#000"))
symbol("link", path("M10 14a4 4 0 0 0 5.66 0l3-3a4 4 0 0 0-5.66-5.66l-1 1"),
       path("M14 10a4 4 0 0 0-5.66 0l-3 3a4 4 0 0 0 5.66 5.66l1-1"))

# Media.
symbol("play.fill", filled("M7 4.5v15l12.5-7.5z"))
symbol("stop.fill", rect(5, 5, 14, 14, 2.5, fill="#000"))
symbol("pause", rect(6, 5, 4, 14, 1.2, fill="#000", stroke="none"), rect(14, 5, 4, 14, 1.2, fill="#000", stroke="none"))

# Eyes, the moon, sparkles and the snowflake.
symbol("eye", path(EYE), circle(12, 12, 3))
symbol("eye.slash", path(EYE), circle(12, 12, 3), cut(SLASH, 5), path(SLASH))
symbol("moon.zzz", path("M12.5 6.5A7.5 7.5 0 1 0 19 15.5A6.2 6.2 0 0 1 12.5 6.5z"),
       path("M15.5 3h4.5l-4.5 4.5H20", stroke_width="1.6"))
symbol("sparkles", filled(star(10, 13.5, 7.5)), filled(star(18.5, 5.5, 3.5)))


def snowflake():
    parts = []
    for a in (-90, -30, 30):
        x0, y0 = point(12, 12, 9.5, a)
        x1, y1 = point(12, 12, 9.5, a + 180)
        parts.append(f"M{f(x0)} {f(y0)}L{f(x1)} {f(y1)}")
    for a in range(-90, 270, 60):
        tip = point(12, 12, 5.5, a)
        # The branches open outwards from each arm.
        l = point(tip[0], tip[1], 3, a - 45)
        r = point(tip[0], tip[1], 3, a + 45)
        parts.append(f"M{f(l[0])} {f(l[1])}L{f(tip[0])} {f(tip[1])}L{f(r[0])} {f(r[1])}")
    return path("".join(parts))


symbol("snowflake", snowflake())

# Agents' marks: our own simple shapes, one per agent kind (the cortex agent
# takes the snowflake above).
symbol("agent.burst", path("".join(
    f"M{f(point(12, 12, 3.2, d)[0])} {f(point(12, 12, 3.2, d)[1])}L{f(point(12, 12, 9.5, d)[0])} {f(point(12, 12, 9.5, d)[1])}"
    for d in range(0, 360, 45)), stroke_width="2.6"))
symbol("agent.prism", filled("M12 3.5L20.5 19H3.5z"))

# People and hands.
symbol("person.crop.circle", circle(12, 12, 10), circle(12, 9.5, 3.5),
       path("M5.5 18.2c1.3-2.4 3.8-3.7 6.5-3.7s5.2 1.3 6.5 3.7"))
symbol("hand.raised.fill",
       *(rect(x, y, 2.8, 12 - y + 2, 1.4, fill="#000", stroke="none")
         for x, y in ((6.4, 6.5), (9.4, 3), (12.4, 4), (15.4, 6.5))),
       filled("M6.4 12h12v3.5a6.5 6.5 0 0 1-6.5 6.5h-.5a5.5 5.5 0 0 1-4.6-2.5", stroke="none"),
       path("M4.2 12.3l3.4 5.2", stroke_width="3"))

# Charts, signals and pictures of windows.
symbol("chart.bar", rect(4, 12, 4, 8, 1), rect(10, 4, 4, 16, 1), rect(16, 8.5, 4, 11.5, 1))
symbol("chart.bar.fill", *(rect(x, y, 4, 20 - y, 1, fill="#000") for x, y in ((4, 12), (10, 4), (16, 8.5))))
symbol("waveform.path.ecg", path("M2 12h4l2.5-6 4 12 3-9 1.5 3H22"))
symbol("point.3.connected.trianglepath.dotted",
       path("M12 4.5L5 18.5H19Z", stroke_dasharray="0.1 3.2"),
       *(circle(x, y, 2.4, fill="#000", stroke="none") for x, y in ((12, 4.5), (5, 18.5), (19, 18.5))))
symbol("rectangle.righthalf.inset.filled", rect(3, 5, 18, 14, 2.5), rect(12.5, 8, 5.5, 8, 1, fill="#000", stroke="none"))
symbol("sidebar.left", rect(3, 5, 18, 14, 2.5), path("M9.5 5v14M5.5 8.5h1.5M5.5 11.5h1.5"))
symbol("apple.terminal.fill", rect(2.5, 4, 19, 16, 3.5, fill="#000"), cut("M7 9l3 3-3 3"), cut("M12.5 15H17"))
symbol("text.bubble", path(BUBBLE), path("M7.5 8.5h9M7.5 12h6"))
symbol("bubble.left", path(BUBBLE))

# The application's own mark as a one-colour image (the status-bar image):
# the island, a capsule, with its attention dot.
symbol("quenlark", rect(3.5, 11, 17, 6, 3, fill="#000", stroke="none"), circle(18, 5.5, 2.5, fill="#000", stroke="none"))
# The editing and file actions of the settings window's menus.
symbol("chevron.left.forwardslash.chevron.right", path("M7.5 7l-5 5 5 5M16.5 7l5 5-5 5"), path("M14 4.5l-4 15"))
symbol("pencil", path("M15.5 4.5l4 4L9 19l-5 1 1-5z"), path("M13.5 6.5l4 4"))
symbol("pause.fill", rect(6, 4.5, 4.5, 15, 1.2, fill="#000", stroke="none"),
       rect(13.5, 4.5, 4.5, 15, 1.2, fill="#000", stroke="none"))
symbol("trash", path("M4 6.5h16M9.5 6.5V4.5h5v2"), path("M6 6.5l1 13a1.5 1.5 0 0 0 1.5 1.5h7a1.5 1.5 0 0 0 1.5-1.5l1-13"),
       path("M10 10.5v6.5M14 10.5v6.5"))
symbol("square.and.arrow.up", path("M8.5 10H6.5a1.5 1.5 0 0 0-1.5 1.5v8A1.5 1.5 0 0 0 6.5 21h11a1.5 1.5 0 0 0 1.5-1.5v-8"
                                   "A1.5 1.5 0 0 0 17.5 10h-2"), path("M12 14.5V3M8.5 6.5L12 3l3.5 3.5"))
symbol("arrow.triangle.branch", path("M7 21V3M4 6l3-3 3 3"), path("M7 14c0-4 10-3 10-8V3M14 6l3-3 3 3"))


# The monitor kinds' symbols.
SHIELD = "M12 3l7.5 3v5.5c0 4.5-3.2 8-7.5 9.5-4.3-1.5-7.5-5-7.5-9.5V6z"
OCTAGON = polygon([point(12, 12, 9.8, 22.5 + 45 * i) for i in range(8)])
WARNING = "M12 3.5L21.5 20h-19z"
PHONE = "M5 3.5h3l1.5 4-2 1.5a11 11 0 0 0 5 5l1.5-2 4 1.5v3a2 2 0 0 1-2 2A16 16 0 0 1 3 5.5a2 2 0 0 1 2-2z"
AXES = "M3.5 3.5v17h17"


def exclamation(x, y, length=4.5, knocked=False):
    """An exclamation mark whose stroke starts at x, y."""
    ink = dict(fill="#fff", stroke="none") if knocked else dict(fill="#000", stroke="none")
    stroke = cut(f"M{f(x)} {f(y)}v{f(length)}") if knocked else path(f"M{f(x)} {f(y)}v{f(length)}")
    return stroke + circle(x, y + length + 2.8, 1.3, **ink)


def badge(cx, cy, r=4.5):
    """A filled disc in a corner, knocked out of what lies below it."""
    return circle(cx, cy, r + 1.8, fill="#fff", stroke="#fff") + circle(cx, cy, r, fill="#000", stroke="none")


def warning_badge(cx, cy, r=5.5):
    pts = [point(cx, cy + 0.8, r, a) for a in (-90, 30, 150)]
    return (path(polygon(pts), fill="#fff", stroke="#fff", stroke_width="5") + filled(polygon(pts))
            + cut(f"M{f(cx)} {f(cy - 1.6)}v2.2", 1.6) + circle(cx, cy + 2.9, 0.9, fill="#fff", stroke="none"))


def gauge(share):
    dots = "".join(circle(*point(12, 15, 9, a), 0.9, fill="#000", stroke="none") for a in (180, 225, 270, 315, 360))
    x, y = point(12, 15, 6.5, 180 + 180 * share)
    return path(arc(12, 15, 10.5, 180, 360)) + dots + path(f"M12 15L{f(x)} {f(y)}") + circle(12, 15, 1.6, fill="#000")


symbol("hourglass", path("M6 3h12M6 21h12"), path("M7.5 3c0 5 4.5 6 4.5 9s-4.5 4-4.5 9M16.5 3c0 5-4.5 6-4.5 9s4.5 4 4.5 9"))
symbol("timer", circle(12, 13.5, 8), path("M12 13.5V9.5"), path("M10 2.5h4"), path("M18.5 6.5l1.5-1.5"))
symbol("terminal", rect(2.5, 4, 19, 16, 3), path("M7 9.5l3 2.5-3 2.5"), path("M12.5 15H17"))
symbol("exclamationmark.triangle", path(WARNING), exclamation(12, 9.5))
symbol("exclamationmark.octagon", path(OCTAGON), exclamation(12, 7))
symbol("exclamationmark.shield", path(SHIELD), exclamation(12, 7.5))
symbol("exclamationmark.bubble", path(BUBBLE), exclamation(12, 6.5, 4))
symbol("exclamationmark.arrow.triangle.2.circlepath", arc_arrow(12, 12, 8.5, 195, 345), arc_arrow(12, 12, 8.5, 15, 165),
       exclamation(12, 8, 3.5))
symbol("xmark.octagon", path(OCTAGON), path("M9 9l6 6M15 9l-6 6"))
symbol("checkmark.shield", path(SHIELD), path(CHECK))
symbol("plus.circle", circle(12, 12, 9.5), path("M12 7.5v9M7.5 12h9"))
symbol("pause.circle", circle(12, 12, 9.5), path("M10 9v6M14 9v6"))
symbol("smallcircle.filled.circle", circle(12, 12, 9.5), circle(12, 12, 4, fill="#000", stroke="none"))
symbol("dollarsign.circle", circle(12, 12, 9.5),
       path("M14.6 9c-.5-.9-1.5-1.5-2.6-1.5-1.5 0-2.6.8-2.6 2 0 2.8 5.4 1.5 5.4 4.4 0 1.2-1.2 2.1-2.8 2.1-1.2 0-2.3-.6-2.8-1.6"
            "M12 5.5v13"))
symbol("line.3.horizontal.decrease.circle", circle(12, 12, 9.5), path("M7 9h10M8.5 12.5h7M10.5 16h3"))
symbol("safari", circle(12, 12, 9.5), filled("M16 8l-2.5 5.5L8 16l2.5-5.5z"))
symbol("at", circle(12, 12, 3.5), path("M15.5 8.5v5a2.5 2.5 0 0 0 5 0V12a8.5 8.5 0 1 0-3.3 6.7"))
symbol("curlybraces", path("M8.5 4C6.5 4 6 5 6 7v2.5C6 11 5 12 3.5 12 5 12 6 13 6 14.5V17c0 2 .5 3 2.5 3"),
       path("M15.5 4c2 0 2.5 1 2.5 3v2.5c0 1.5 1 2.5 2.5 2.5-1.5 0-2.5 1-2.5 2.5V17c0 2-.5 3-2.5 3"))
symbol("tablecells", rect(3, 4, 18, 16, 2), path("M3 9.5h18M3 14.5h18M9 4v16M15 4v16"))
symbol("list.bullet.rectangle", rect(2.5, 4, 19, 16, 2.5), path("M10 9h7.5M10 12h7.5M10 15h7.5"),
       path("M6.5 9h.01M6.5 12h.01M6.5 15h.01"))
symbol("checklist", path("M3.5 6l1.5 1.5L7.5 5M3.5 12l1.5 1.5L7.5 11M3.5 18l1.5 1.5L7.5 17"),
       path("M11 6.5h9.5M11 12.5h9.5M11 18.5h9.5"))
symbol("checklist.unchecked", rect(3.5, 4.5, 4, 4, 1), rect(3.5, 10.5, 4, 4, 1), rect(3.5, 16.5, 4, 4, 1),
       path("M11 6.5h9.5M11 12.5h9.5M11 18.5h9.5"))
symbol("internaldrive", rect(2.5, 7, 19, 10, 2.5), path("M6.5 12h4"), circle(17, 12, 1.2, fill="#000", stroke="none"))
symbol("memorychip", rect(6, 4, 12, 16, 2), path("M3 8h3M3 12h3M3 16h3M18 8h3M18 12h3M18 16h3"), rect(9.5, 8.5, 5, 7, 1))
symbol("network", circle(12, 5, 2.5), circle(5, 19, 2.5), circle(19, 19, 2.5), path("M12 7.5v4.5M6.5 17l5.5-5 5.5 5"))
symbol("building.columns", path("M3 9.5L12 4l9 5.5z"), path("M5.5 10v7.5M10 10v7.5M14 10v7.5M18.5 10v7.5"),
       path("M3 20.5h18"))
symbol("flame", path("M12 21c-3.6 0-6.5-2.6-6.5-6 0-4 3.5-6 4-10.5 2.5 1.5 3.5 4 3.5 6.5 1-.5 1.7-1.7 2-3 2 2 3.5 4.5 3.5 7"
                     " 0 3.4-2.9 6-6.5 6z"))
symbol("tortoise", path("M3.5 16h15a7.5 7 0 0 0-15 0z"), path("M7 16v3M15 16v3"), path("M18.5 14.5h2a1.5 1.5 0 0 0 0-3h-1"),
       path("M8 10l3 6M14 10l-3 6"))
symbol("hand.thumbsdown", rect(3, 4, 4, 10, 1),
       path("M7 4h9.5a2 2 0 0 1 2 1.6l1.4 7a2 2 0 0 1-2 2.4h-4.4l.8 3.6a1.8 1.8 0 0 1-3.3 1.3L7 14"))
symbol("heart.text.square", rect(3, 3, 18, 18, 4),
       path("M12 16.5s-4.5-2.8-4.5-5.6a2.3 2.3 0 0 1 4.5-.8 2.3 2.3 0 0 1 4.5.8c0 2.8-4.5 5.6-4.5 5.6z"))
symbol("flag.checkered", path("M5 21V3.5"), path("M5 4h14l-2.5 4.5L19 13H5"),
       rect(5, 4, 4.5, 4.5, 0, fill="#000", stroke="none"), rect(9.5, 8.5, 4.5, 4.5, 0, fill="#000", stroke="none"),
       rect(14, 4, 3.5, 4.5, 0, fill="#000", stroke="none"))
symbol("gauge.with.dots.needle.33percent", gauge(1 / 3))
symbol("gauge.with.dots.needle.67percent", gauge(2 / 3))
symbol("dot.radiowaves.up.forward", circle(6, 18, 1.8, fill="#000", stroke="none"), path(arc(6, 18, 6.5, -90, 0)),
       path(arc(6, 18, 12, -90, 0)))
symbol("chart.line.uptrend.xyaxis", path(AXES), path("M7.5 15.5l4-4.5 3 2.5 5-6"))
symbol("chart.line.downtrend.xyaxis", path(AXES), path("M7.5 7.5l4 4.5 3-2.5 5 6"))
symbol("chart.xyaxis.line", path(AXES), path("M7 15c2-5 4-7 6-4s4 1 7-5"))
symbol("arrowtriangle.up", filled("M12 5l8 13H4z"))
symbol("arrow.left.arrow.right", path("M4 8h16"), path(head(20, 8, 0)), path("M20 16H4"), path(head(4, 16, 180)))
symbol("arrow.right.to.line", path("M3 12h13"), path(head(16, 12, 0, 4.5)), path("M20.5 5v14"))
symbol("arrow.triangle.merge", path("M6 3v3.5c0 4 6 5 6 9.5V21"), path("M18 3v3.5c0 4-6 5-6 9.5"), path(head(12, 21, 90)))
symbol("arrow.triangle.swap", path("M7.5 20.5V4"), path(head(7.5, 3.5, -90)), path("M16.5 3.5V20"), path(head(16.5, 20.5, 90)))
symbol("tray.and.arrow.down", path("M3 13v6h18v-6"), path("M3 13h5l1.5 2.5h5L16 13h5"), path("M12 3v9"),
       path(head(12, 12, 90)))
symbol("pencil.line", path("M15.5 3.5l4 4L9 18l-5 1 1-5z"), path("M13.5 5.5l4 4"), path("M12.5 21h8.5"))
symbol("pencil.and.list.clipboard", rect(3.5, 4.5, 12, 16.5, 2), path("M7.5 3h4v3h-4z"), path("M6.5 10.5h6M6.5 14.5h4"),
       path("M20 9.5l1.5 1.5-6.5 6.5-2.5.5.5-2.5z"))
symbol("phone.badge.waveform", path(PHONE), path("M15 6.5v2M17.5 4.5v6M20 3v9"))
symbol("envelope.badge", rect(2.5, 7, 17, 12.5, 2), path("M2.5 9l8.5 5.5L19.5 9"), badge(19, 5.5, 3.2))
symbol("bell.badge", path(BELL), path(BELL_REST), badge(18.5, 5, 3.2))
symbol("app.badge.checkmark", rect(3, 6, 15, 15, 3.5), badge(18, 6, 4.5), cut("M15.8 6.2l1.6 1.6 2.9-3.2", 1.6))
symbol("calendar.badge.clock", rect(3, 5, 16, 15, 2), path("M3 10h16M7.5 3v4M14.5 3v4"),
       circle(17.5, 17.5, 6.3, fill="#fff", stroke="#fff"), circle(17.5, 17.5, 4.5), path("M17.5 15.5v2.2l1.4 1"))
symbol("calendar.badge.exclamationmark", rect(3, 5, 16, 15, 2), path("M3 10h16M7.5 3v4M14.5 3v4"),
       badge(17.5, 17.5, 4.8), cut("M17.5 14.8v2.6", 1.8), circle(17.5, 20, 1, fill="#fff", stroke="none"))
symbol("clock.badge.exclamationmark", circle(11, 12.5, 8.5), path("M11 8v4.5l3 2"),
       badge(18.5, 5.5, 4.5), cut("M18.5 3v2.7", 1.8), circle(18.5, 8.1, 1, fill="#fff", stroke="none"))
symbol("person.crop.circle.badge.checkmark", circle(11, 12, 9.5), circle(11, 9.5, 3.3),
       path("M4.8 17.9c1.3-2.3 3.6-3.5 6.2-3.5s4.9 1.2 6.2 3.5"), badge(18.5, 18.5, 4.5),
       cut("M16.4 18.6l1.5 1.5 2.7-3", 1.6))
symbol("person.crop.circle.badge.exclamationmark", circle(11, 12, 9.5), circle(11, 9.5, 3.3),
       path("M4.8 17.9c1.3-2.3 3.6-3.5 6.2-3.5s4.9 1.2 6.2 3.5"), badge(18.5, 18.5, 4.5),
       cut("M18.5 16v2.7", 1.8), circle(18.5, 21.1, 1, fill="#fff", stroke="none"))
symbol("globe.badge.chevron.backward", circle(11, 11, 8.5), path("M2.5 11h17"),
       path("M11 2.5c-2.3 2.4-3.3 5.4-3.3 8.5s1 6.1 3.3 8.5M11 2.5c2.3 2.4 3.3 5.4 3.3 8.5s-1 6.1-3.3 8.5"),
       badge(18.5, 18.5, 4.5), cut("M19.4 16.4l-2 2.1 2 2.1", 1.6))
symbol("doc.text.magnifyingglass", path("M6 3h8l5 5v4M11 21H6a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2"), path("M14 3v5h5"),
       path("M8 12h4M8 16h2"), circle(16, 16, 3.5), path("M18.6 18.6l2.9 2.9"))
symbol("creditcard.trianglebadge.exclamationmark", rect(2.5, 5, 17, 12, 2), path("M2.5 9h17"), warning_badge(17.5, 17))
symbol("square.stack.3d.up.trianglebadge.exclamationmark", path("M11 3l8.5 4.2L11 11.5 2.5 7.2z"),
       path("M2.5 11.5L11 15.8"), path("M2.5 15.8L11 20"), warning_badge(17.5, 17))

HEAD = ('<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" '
        'stroke="#000" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">')

if __name__ == "__main__":
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "svg")
    os.makedirs(out, exist_ok=True)
    for old in os.listdir(out):
        if old.endswith(".svg"):
            os.remove(os.path.join(out, old))
    for name, body in sorted(SYMBOLS.items()):
        with open(os.path.join(out, name + ".svg"), "w") as fh:
            fh.write(HEAD + body + "</svg>\n")
    print(f"{len(SYMBOLS)} symbols")
