/*
 * Builds provider and agent marks as vector paths, looks up their tints and paints stacks of agent
 * discs. Each draw function lays out one shape; a table maps mark names to these functions, and
 * the first lookup builds them all, rewinds their outlines and keeps them for the life of the
 * process. After that, path only scales a stored shape to its target. Provider ids reach a mark
 * name and tint through a second table, agent kinds through short chains of tests. An unknown mark
 * name gives an empty path, not an error.
 */
#include "Symbols/BrandMarks.h"

#include <QtCore/QHash>
#include <QtCore/QPointF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPathStroker>
#include <QtGui/QTransform>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace BrandMarks {

namespace {

// Design helpers: every mark is laid out in the unit square (u right, v
// down) and built at markDesignScale units per side, so the boolean
// operations, which flatten curves at a fixed tolerance, keep round shapes
// round; drawing maps the result down to the target square.
constexpr double markDesignScale = 1000;

// Expects unit coordinates: 0.5 becomes 500. The shape helpers below call it themselves, so
// scaling their results again would make them a thousand times too large.
QPainterPath markScaled(const QPainterPath &unit)
{
    return QTransform::fromScale(markDesignScale, markDesignScale).map(unit);
}

// Takes the corner and size of the bounding box, not the centre. (0.14, 0.06, 0.72, 0.26) spans
// 140 to 860 across and 60 to 320 down once scaled.
QPainterPath markEllipse(double u, double v, double w, double h)
{
    QPainterPath p;
    p.addEllipse(QRectF(u, v, w, h));
    return markScaled(p);
}

QPainterPath markRect(double u, double v, double w, double h)
{
    QPainterPath p;
    p.addRect(QRectF(u, v, w, h));
    return markScaled(p);
}

// The radius is an absolute length in unit coordinates, not a percentage, so half the height gives
// a pill, as with the bars of remindersMark (0.09 high, radius 0.045).
QPainterPath markRounded(double u, double v, double w, double h, double r)
{
    QPainterPath p;
    p.addRoundedRect(QRectF(u, v, w, h), r, r);
    return markScaled(p);
}

QPainterPath markPolygon(std::initializer_list<QPointF> points)
{
    QPainterPath p;
    bool first = true;
    for (const QPointF &point : points) {
        if (first)
            p.moveTo(point);
        else
            p.lineTo(point);
        first = false;
    }
    // Joins the last corner to the first, so callers list each corner once.
    p.closeSubpath();
    return markScaled(p);
}

// `line` in unit coordinates; its stroke's outline at the design scale.
QPainterPath markStroke(const QPainterPath &line, double width, Qt::PenCapStyle cap, Qt::PenJoinStyle join)
{
    // The pen is scaled like the line: a width of 0.09 becomes 90. The raw stroke can overlap
    // itself where segments meet, and simplified merges those overlaps so that later unions and
    // subtractions start from plain contours.
    QPainterPathStroker stroker;
    stroker.setWidth(width * markDesignScale);
    stroker.setCapStyle(cap);
    stroker.setJoinStyle(join);
    stroker.setMiterLimit(10);
    return stroker.createStroke(markScaled(line)).simplified();
}

// Adds outlines without merging them, which suits parts that lie apart or inside an opening. `to`
// is a copy, so the caller's path does not change.
QPainterPath markAppend(QPainterPath to, const QPainterPath &more)
{
    to.addPath(more);
    return to;
}

// Declared ahead because appleMailMark has to wind its two parts itself.
QPainterPath markWindingSafe(const QPainterPath &path);

QPainterPath databaseMark()
{
    QPainterPath cap = markEllipse(0.14, 0.06, 0.72, 0.26);
    for (double dv : {0.0, 0.26}) {
        // Each band is a rectangle with an ellipse hanging from its lower edge, hollowed from
        // above by the same ellipse 0.09 higher. At the middle the first band therefore runs from
        // 0.52 to 0.61, and the second lies 0.26 lower.
        QPainterPath band = markRect(0.14, 0.35 + dv, 0.72, 0.13).united(markEllipse(0.14, 0.35 + dv, 0.72, 0.26));
        cap = markAppend(cap, band.subtracted(markEllipse(0.14, 0.26 + dv, 0.72, 0.26)));
    }
    return cap;
}

QPainterPath terminalMark()
{
    // The inner rectangle is inset by 0.08 on every side, which is the thickness of the frame. The
    // prompt and the bar are only appended, since both lie inside the opening and touch nothing.
    QPainterPath frame = markRounded(0.04, 0.12, 0.92, 0.76, 0.14).subtracted(markRounded(0.12, 0.2, 0.76, 0.6, 0.07));
    frame = markAppend(frame, markPolygon({{0.23, 0.33}, {0.33, 0.33}, {0.48, 0.48}, {0.33, 0.63}, {0.23, 0.63}, {0.38, 0.48}}));
    return markAppend(frame, markRounded(0.52, 0.57, 0.24, 0.07, 0.02));
}

QPainterPath webMark()
{
    // Rim and latitude bars are both 0.085 thick. The bars start out as wide as the whole square,
    // and intersecting them with `disc`, the rim's outer circle, trims the ends that would stick
    // out.
    const QPainterPath rim = markEllipse(0.04, 0.04, 0.92, 0.92).subtracted(markEllipse(0.125, 0.125, 0.75, 0.75));
    const QPainterPath meridian = markEllipse(0.29, 0.04, 0.42, 0.92).subtracted(markEllipse(0.375, 0.0825, 0.25, 0.835));
    const QPainterPath disc = markEllipse(0.04, 0.04, 0.92, 0.92);
    QPainterPath globe = meridian.united(rim);
    globe = globe.united(markRect(0, 0.33, 1, 0.085).intersected(disc));
    return globe.united(markRect(0, 0.62, 1, 0.085).intersected(disc));
}

QPainterPath localDevMark()
{
    // Coordinates are on a 24 by 24 grid, which g turns into unit ones. k is the handle length
    // that makes a cubic pass for a quarter circle of radius 2 on that grid: 2 × 0.5523. At the
    // top right the handles thus sit at 21 + k and 5.5 - k.
    const auto g = [](double a, double b) { return QPointF(a / 24, b / 24); };
    const double k = 1.1046;
    QPainterPath p;
    p.moveTo(g(3, 3.5));
    p.lineTo(g(21, 3.5));
    p.cubicTo(g(21 + k, 3.5), g(23, 5.5 - k), g(23, 5.5));
    p.lineTo(g(23, 16));
    p.lineTo(g(1, 16));
    p.lineTo(g(1, 5.5));
    p.cubicTo(g(1, 5.5 - k), g(3 - k, 3.5), g(3, 3.5));
    p.closeSubpath();
    // The screen's opening, wound the other way: a hole under either rule.
    p.moveTo(g(3.2, 5.7));
    p.lineTo(g(3.2, 13.8));
    p.lineTo(g(20.8, 13.8));
    p.lineTo(g(20.8, 5.7));
    p.closeSubpath();
    p.moveTo(g(0, 17.2));
    p.lineTo(g(24, 17.2));
    p.lineTo(g(24, 18));
    p.cubicTo(g(24, 18 + k), g(22 + k, 20), g(22, 20));
    p.lineTo(g(2, 20));
    p.cubicTo(g(2 - k, 20), g(0, 18 + k), g(0, 18));
    p.closeSubpath();
    // Scaled before the two chevrons are added, because markPolygon returns them already at the
    // design scale.
    p = markScaled(p);
    p.addPath(markPolygon({g(9.6, 7.4), g(10.6, 8.4), g(9.2, 9.8), g(10.6, 11.2), g(9.6, 12.2), g(7.2, 9.8)}));
    p.addPath(markPolygon({g(14.4, 7.4), g(16.8, 9.8), g(14.4, 12.2), g(13.4, 11.2), g(14.8, 9.8), g(13.4, 8.4)}));
    return p;
}

// A quarter arc around (0, 1) of radius r, as one cubic, from angle a to b
// (0 = along +u, 90° = towards -v).
void rssQuarter(QPainterPath &p, double r, bool upFromBottom)
{
    // The current point must already be the arc's start, since cubicTo adds only two handles and
    // the end. With r = 1 from the bottom, the curve leaves (1, 1) straight up towards (1,
    // 0.4514).
    const double k = 0.5486 * r;
    if (upFromBottom) // (r, 1) → (0, 1 - r)
        p.cubicTo(QPointF(r, 1 - k), QPointF(k, 1 - r), QPointF(0, 1 - r));
    else // (0, 1 - r) → (r, 1)
        p.cubicTo(QPointF(k, 1 - r), QPointF(r, 1 - k), QPointF(r, 1));
}

QPainterPath rssMark()
{
    QPainterPath p;
    // The outer band lies between radii 0.79996 and 1 and the inner one between 0.4685 and
    // 0.66287. Each is traced along one arc and back along the other, so the two calls to
    // rssQuarter run in opposite directions. The dot's radius equals its distance from the left
    // and bottom edges, so it touches both.
    const double outerIn = 0.79996;
    p.moveTo(outerIn, 1);
    rssQuarter(p, outerIn, true);
    p.lineTo(0, 0);
    rssQuarter(p, 1, false);
    p.lineTo(outerIn, 1);
    p.closeSubpath();
    p.addEllipse(QPointF(0.137, 0.863), 0.137, 0.137);
    p.moveTo(0.66287, 1);
    p.lineTo(0.4685, 1);
    rssQuarter(p, 0.4685, true);
    p.lineTo(0, 1 - 0.66287);
    rssQuarter(p, 0.66287, false);
    p.closeSubpath();
    return markScaled(p);
}

QPainterPath statusPageMark()
{
    // An arch over a disc, our own drawing.
    const QPainterPath outer = markEllipse(0.0064, 0.13, 0.9873, 0.77);
    // Both ellipses are centred at 0.515 down, so intersecting with a rectangle that ends there
    // keeps exactly the upper half of the ring.
    const QPainterPath inner = markEllipse(0.17, 0.285, 0.66, 0.46);
    QPainterPath arch = outer.subtracted(inner).intersected(markRect(0, 0, 1, 0.515));
    // Bevelled ends.
    arch = arch.subtracted(markPolygon({{0, 0.44}, {0.12, 0.515}, {0, 0.515}}))
               .subtracted(markPolygon({{1, 0.44}, {0.88, 0.515}, {1, 0.515}}));
    return markAppend(arch, markEllipse(0.2655, 0.399, 0.469, 0.469));
}

QPainterPath appleMailMark()
{
    // Frame and flap are wound separately because markUnitPath leaves this mark out of the joint
    // pass. Wound together, the flap would count as lying inside the frame and could turn into a
    // hole.
    QPainterPath frame = markWindingSafe(markRounded(0.02, 0.16, 0.96, 0.68, 0.12).subtracted(markRounded(0.11, 0.25, 0.78, 0.5, 0.05)));
    QPainterPath flap;
    flap.moveTo(0.1, 0.24);
    flap.lineTo(0.5, 0.53);
    flap.lineTo(0.9, 0.24);
    return markAppend(frame, markWindingSafe(markStroke(flap, 0.085, Qt::RoundCap, Qt::RoundJoin)));
}

QPainterPath remindersMark()
{
    QPainterPath p;
    // v is the centre line of a row: the ring, its hole and the bar are each offset by half their
    // own height (0.12, 0.065 and 0.045), so they stay aligned if a row is moved.
    for (double v : {0.2, 0.51, 0.82}) {
        p.addPath(markEllipse(0.02, v - 0.12, 0.24, 0.24).subtracted(markEllipse(0.075, v - 0.065, 0.13, 0.13)));
        p.addPath(markRounded(0.36, v - 0.045, 0.62, 0.09, 0.045));
    }
    return p;
}

QPainterPath dockBadgeMark()
{
    // The bite and the badge share the centre (0.78, 0.22) with radii 0.22 and 0.16, which leaves
    // an even gap of 0.06 around the badge. Move both together.
    QPainterPath tile = markRounded(0.04, 0.2, 0.76, 0.76, 0.2).subtracted(markEllipse(0.56, 0, 0.44, 0.44));
    return markAppend(tile, markEllipse(0.62, 0.06, 0.32, 0.32));
}

QPainterPath clickHouseMark()
{
    // Four full-height bars and a short one at the right, 1 × 0.889.
    QPainterPath p;
    // The gap takes up what five bars leave: (1 - 0.555) / 4 = 0.11125, so the last bar ends
    // exactly at 1. The short bar is a quarter of the height, centred by the 0.375 above and below
    // it.
    const double top = (1 - 0.889) / 2, w = 0.111, gap = (1 - 5 * w) / 4;
    for (int i = 0; i < 4; ++i)
        p.addRect(QRectF(i * (w + gap), top, w, 0.889));
    p.addRect(QRectF(4 * (w + gap), top + 0.889 * 0.375, w, 0.889 * 0.25));
    return markScaled(p);
}

QPainterPath dbtCloudMark()
{
    QPainterPath edges;
    edges.moveTo(0.23, 0.23);
    edges.lineTo(0.77, 0.5);
    edges.moveTo(0.23, 0.77);
    edges.lineTo(0.77, 0.5);
    QPainterPath nodes;
    nodes.addPath(markRounded(0.06, 0.06, 0.3, 0.3, 0.08));
    nodes.addPath(markRounded(0.06, 0.64, 0.3, 0.3, 0.08));
    nodes.addPath(markRounded(0.62, 0.35, 0.3, 0.3, 0.08));
    // The two edges end inside the nodes, and the union fuses them into one outline without seams.
    return markStroke(edges, 0.09, Qt::RoundCap, Qt::MiterJoin).united(nodes);
}

QPainterPath gmailMark()
{
    QPainterPath flap;
    flap.moveTo(0.04, 0.24);
    flap.lineTo(0.5, 0.56);
    flap.lineTo(0.96, 0.24);
    // The flap line starts and ends on the envelope's side edges and its round caps reach past
    // them, so the cut runs right through and parts the upper flap from the body.
    return markRounded(0.04, 0.17, 0.92, 0.66, 0.1).subtracted(markStroke(flap, 0.09, Qt::RoundCap, Qt::RoundJoin));
}

QPainterPath vercelMark()
{
    const double h = 0.877, top = (1 - h) / 2;
    return markPolygon({{0.5, top}, {1, top + h}, {0, top + h}});
}

QPainterPath snowflakeMark()
{
    // Six arms, each with a pair of short branches near its tip, as one
    // outline of round-capped strokes.
    QPainterPath lines;
    const QPointF c(0.5, 0.5);
    for (int i = 0; i < 6; ++i) {
        // v grows downwards, so an angle of -90° points the first arm up; the others follow every
        // 60°. The first tip lies at 0.045 down, and the round cap of half the stroke width,
        // another 0.045, takes it to the edge of the square.
        const double a = -std::numbers::pi / 2 + i * std::numbers::pi / 3;
        const QPointF dir(std::cos(a), std::sin(a));
        const QPointF tip = c + dir * 0.455;
        lines.moveTo(c);
        lines.lineTo(tip);
        // Branches leave the arm at 0.27 from the centre, 45° to either side. Each begins with its
        // own moveTo, so it is a separate line in the same stroke.
        const QPointF fork = c + dir * 0.27;
        for (double side : {-1.0, 1.0}) {
            const double b = a + side * std::numbers::pi / 4;
            lines.moveTo(fork);
            lines.lineTo(fork + QPointF(std::cos(b), std::sin(b)) * 0.15);
        }
    }
    return markStroke(lines, 0.09, Qt::RoundCap, Qt::RoundJoin)
        .united(markPolygon({{0.5, 0.36}, {0.62, 0.43}, {0.62, 0.57}, {0.5, 0.64}, {0.38, 0.57}, {0.38, 0.43}}));
}

QPainterPath asanaMark()
{
    // Three dots, one above two: 1 × 0.924.
    const double r = 0.235, top = (1 - 0.924) / 2;
    QPainterPath p;
    p.addEllipse(QPointF(0.5, top + r), r, r);
    p.addEllipse(QPointF(r, top + 0.924 - r), r, r);
    p.addEllipse(QPointF(1 - r, top + 0.924 - r), r, r);
    return markScaled(p);
}

QPainterPath databricksMark()
{
    // Stacked rhombus layers, 0.921 × 1.
    const double left = (1 - 0.921) / 2, right = left + 0.921, mid = 0.5;
    QPainterPath p;
    p.addPath(markPolygon({{mid, 0.0}, {right, 0.2}, {mid, 0.4}, {left, 0.2}}));
    for (double v : {0.3, 0.6}) {
        QPainterPath layer = markPolygon({{left, v}, {mid, v + 0.2}, {right, v}, {right, v + 0.1}, {mid, v + 0.3}, {left, v + 0.1}});
        p.addPath(layer);
    }
    return p.simplified();
}

QPainterPath supabaseMark()
{
    // A lightning bolt, 0.975 × 1.
    const double l = 0.0125;
    return markPolygon({{l + 0.56, 0}, {l + 0.56, 0.4}, {l + 0.975, 0.4}, {l + 0.415, 1}, {l + 0.415, 0.6}, {l, 0.6}});
}

QPainterPath todoistMark()
{
    QPainterPath p = markRounded(0, 0, 1, 1, 0.2);
    // Each line starts at -0.1, outside the tile, so its cut is open at the left edge. It ends
    // near 0.8, so the right side of the tile stays in one piece.
    for (double v : {0.3, 0.5, 0.7})
        p = p.subtracted(markStroke([&] {
            QPainterPath line;
            line.moveTo(-0.1, v - 0.06);
            line.lineTo(0.3, v + 0.04);
            line.lineTo(0.8, v - 0.1);
            return line;
        }(), 0.06, Qt::FlatCap, Qt::MiterJoin));
    return p;
}

QPainterPath linearMark()
{
    // A disc whose lower left is cut into three diagonal bands.
    QPainterPath disc = markEllipse(0, 0, 1, 1);
    for (double d : {0.3, 0.52, 0.72}) {
        QPainterPath cut;
        const double w = 0.045;
        // The cut starts left of the disc at -0.2 and ends below it at 1.2, so it passes right
        // through. Measured along its left edge it is 2w, or 0.09, wide.
        cut.moveTo(-0.2, d - 0.2 - w);
        cut.lineTo(d + 0.2 + w, 1.2);
        cut.lineTo(d + 0.2 - w, 1.2);
        cut.lineTo(-0.2, d - 0.2 + w);
        cut.closeSubpath();
        disc = disc.subtracted(markScaled(cut));
    }
    return disc;
}

QPainterPath newRelicMark()
{
    // A hexagon in two interlocking pieces, 0.866 × 1.
    const double l = (1 - 0.866) / 2, r = l + 0.866;
    QPainterPath hex = markPolygon({{0.5, 0}, {r, 0.25}, {r, 0.75}, {0.5, 1}, {l, 0.75}, {l, 0.25}});
    QPainterPath inner = markPolygon({{0.5, 0.3}, {r - 0.26, 0.4}, {r - 0.26, 0.6}, {0.5, 0.7}, {l + 0.26, 0.6}, {l + 0.26, 0.4}});
    QPainterPath ring = hex.subtracted(inner);
    // The opening spans 0.3 to 0.7 down, so the seam needs only two pieces, one above and one
    // below it. Their outer ends overshoot the hexagon by 0.1, because a flat cap adds no length
    // of its own.
    return ring.subtracted(markStroke([&] {
        QPainterPath seam;
        seam.moveTo(0.5, -0.1);
        seam.lineTo(0.5, 0.3);
        seam.moveTo(0.5, 0.7);
        seam.lineTo(0.5, 1.1);
        return seam;
    }(), 0.05, Qt::FlatCap, Qt::MiterJoin));
}

// Fits a drawing (at the design scale) to its extent: w × h of the unit
// square, centred, so each mark fills the box it is given whatever the
// stroke widths and caps that built it.
QPainterPath markFitted(const QPainterPath &drawn, double w, double h)
{
    const QRectF from = drawn.boundingRect();
    // Without a width or height there is nothing to divide by, so such a drawing comes back as it
    // was.
    if (from.width() <= 0 || from.height() <= 0)
        return drawn;
    const QRectF to((1 - w) / 2 * markDesignScale, (1 - h) / 2 * markDesignScale, w * markDesignScale,
                    h * markDesignScale);
    // The steps apply from left to right: move to the origin, stretch, move into place. Width and
    // height are stretched separately, so the drawing's own proportions give way to w × h. For 1 ×
    // 0.718 the target is 1000 by 718, starting 141 down.
    const QTransform fit = QTransform::fromTranslate(-from.left(), -from.top())
                           * QTransform::fromScale(to.width() / from.width(), to.height() / from.height())
                           * QTransform::fromTranslate(to.left(), to.top());
    return fit.map(drawn);
}

// Unlike markPolygon, this leaves the line open and in unit coordinates, because markStroke does
// the scaling.
QPainterPath markLine(std::initializer_list<QPointF> points)
{
    QPainterPath line;
    bool first = true;
    for (const QPointF &point : points) {
        first ? line.moveTo(point) : line.lineTo(point);
        first = false;
    }
    return line;
}

QPainterPath calendarMark()
{
    // A page on binder rings with five days in its window, exactly as laid out.
    QPainterPath p = markRounded(0.06, 0.12, 0.88, 0.82, 0.16).subtracted(markRounded(0.15, 0.36, 0.70, 0.49, 0.07));
    // The rings cross the page's top edge and have to be united with it. The days lie wholly
    // inside the window, so adding their outlines is enough.
    for (double u : {0.27, 0.65})
        p = p.united(markRounded(u, 0.04, 0.08, 0.20, 0.04));
    for (const QPointF day : {QPointF(0.25, 0.45), QPointF(0.44, 0.45), QPointF(0.63, 0.45), QPointF(0.25, 0.63),
                              QPointF(0.44, 0.63)})
        p.addPath(markRounded(day.x(), day.y(), 0.12, 0.12, 0.03));
    return p;
}

QPainterPath gitHubMark()
{
    // A disc with a cat's head and shoulders cut out of it, open at the bottom.
    QPainterPath cat = markEllipse(0.27, 0.26, 0.46, 0.4);
    cat = cat.united(markPolygon({{0.28, 0.42}, {0.3, 0.17}, {0.46, 0.3}}));
    cat = cat.united(markPolygon({{0.72, 0.42}, {0.7, 0.17}, {0.54, 0.3}}));
    // The neck runs down to 1.08, past the disc's lower edge at 1, so that the cut opens at the
    // bottom instead of leaving a thin rim.
    cat = cat.united(markRounded(0.39, 0.58, 0.22, 0.5, 0.08));
    QPainterPath tail;
    tail.moveTo(0.4, 0.8);
    tail.cubicTo(0.3, 0.82, 0.24, 0.76, 0.2, 0.68);
    cat = cat.united(markStroke(tail, 0.06, Qt::RoundCap, Qt::RoundJoin));
    return markEllipse(0, 0, 1, 1).subtracted(cat);
}

QPainterPath jiraMark()
{
    // Three nested chevrons pointing to the upper right.
    QPainterPath p;
    for (int i = 0; i < 3; ++i) {
        // The corners step down and to the left: (0.88, 0.12), (0.66, 0.34), (0.44, 0.56). The
        // last arms end at -0.02 across and 1.02 down, outside the unit square before their caps
        // are counted, and markFitted brings the whole back in.
        const double cu = 0.88 - i * 0.22, cv = 0.12 + i * 0.22, arm = 0.46;
        p.addPath(markStroke(markLine({{cu - arm, cv}, {cu, cv}, {cu, cv + arm}}), 0.13, Qt::RoundCap, Qt::RoundJoin));
    }
    return markFitted(p.simplified(), 1, 1);
}

QPainterPath dockerMark()
{
    // A whale carrying nine containers: five, three, one.
    QPainterPath hull;
    hull.moveTo(0.0, 0.55);
    hull.lineTo(0.84, 0.55);
    hull.cubicTo(0.88, 0.45, 0.95, 0.42, 1.0, 0.45);
    hull.cubicTo(0.95, 0.5, 0.93, 0.58, 0.9, 0.64);
    hull.cubicTo(0.8, 0.84, 0.58, 0.92, 0.36, 0.92);
    hull.cubicTo(0.14, 0.92, 0.02, 0.78, 0.0, 0.55);
    hull.closeSubpath();
    QPainterPath p = markScaled(hull);
    // A step of 0.12 leaves 0.02 between boxes of 0.1. The rows share these columns: the middle
    // one uses columns 1 to 3 and the single box on top stands in column 3.
    const double box = 0.1, step = 0.12;
    for (int i = 0; i < 5; ++i)
        p.addPath(markRect(0.1 + i * step, 0.42, box, box));
    for (int i = 1; i < 4; ++i)
        p.addPath(markRect(0.1 + i * step, 0.30, box, box));
    p.addPath(markRect(0.1 + 3 * step, 0.18, box, box));
    return markFitted(p, 1, 0.718);
}

QPainterPath sentryMark()
{
    // A rounded triangle's outline left open at its lower right, with two
    // arcs rising from its base to its right side.
    QPainterPath lines = markLine({{0.66, 0.9}, {0.06, 0.9}, {0.5, 0.12}, {0.86, 0.76}});
    // Each moveTo begins a new open line, so a single stroke call draws the outline and both arcs
    // with the same width.
    lines.moveTo(0.3, 0.9);
    lines.cubicTo(0.3, 0.66, 0.44, 0.46, 0.67, 0.42);
    lines.moveTo(0.48, 0.9);
    lines.cubicTo(0.48, 0.76, 0.6, 0.62, 0.76, 0.58);
    return markFitted(markStroke(lines, 0.085, Qt::RoundCap, Qt::RoundJoin), 1, 0.882);
}

QPainterPath pagerDutyMark()
{
    // A letter P with a short bar below its stem.
    QPainterPath p = markRounded(0.12, 0.0, 0.76, 0.6, 0.24).united(markRect(0.12, 0.0, 0.2, 0.74));
    // The hole begins at 0.32, just where the stem of width 0.2 ends, so the stem keeps its full
    // width beside the bowl.
    p = p.subtracted(markRounded(0.32, 0.16, 0.38, 0.28, 0.1));
    p.addPath(markRect(0.12, 0.82, 0.2, 0.18));
    return markFitted(p, 0.689, 1);
}

QPainterPath confluenceMark()
{
    // Two opposed curved bands, each a half turn of the other.
    QPainterPath lower;
    lower.moveTo(0.04, 0.6);
    lower.cubicTo(0.26, 0.92, 0.62, 0.94, 0.96, 0.76);
    // Each point is a point of `lower` taken as (1 - u, 1 - v): (0.26, 0.92) gives (0.74, 0.08). A
    // change to one curve needs the same change in the other to keep the symmetry.
    QPainterPath upper;
    upper.moveTo(0.96, 0.4);
    upper.cubicTo(0.74, 0.08, 0.38, 0.06, 0.04, 0.24);
    QPainterPath p = markStroke(lower, 0.2, Qt::FlatCap, Qt::RoundJoin);
    p.addPath(markStroke(upper, 0.2, Qt::FlatCap, Qt::RoundJoin));
    return markFitted(p, 1, 0.976);
}

QPainterPath stripeMark()
{
    // A letter S.
    QPainterPath s;
    s.moveTo(0.84, 0.2);
    // The handles on both sides of each joint lie on one vertical line (0.16, then 0.84), so the
    // curves meet without a kink. Moving one handle sideways would put a corner in the letter.
    s.cubicTo(0.62, 0.04, 0.16, 0.04, 0.16, 0.3);
    s.cubicTo(0.16, 0.56, 0.84, 0.44, 0.84, 0.7);
    s.cubicTo(0.84, 0.96, 0.36, 0.98, 0.14, 0.8);
    return markFitted(markStroke(s, 0.16, Qt::FlatCap, Qt::RoundJoin), 0.714, 1);
}

QPainterPath clickUpMark()
{
    // An upward chevron above a smile.
    QPainterPath p = markStroke(markLine({{0.14, 0.5}, {0.5, 0.18}, {0.86, 0.5}}), 0.15, Qt::RoundCap, Qt::RoundJoin);
    QPainterPath smile;
    smile.moveTo(0.1, 0.74);
    smile.cubicTo(0.32, 1.0, 0.68, 1.0, 0.9, 0.74);
    p.addPath(markStroke(smile, 0.15, Qt::RoundCap, Qt::RoundJoin));
    return markFitted(p, 0.833, 1);
}

QPainterPath gitLabMark()
{
    // A fox's head: two ears and a pointed chin, all straight facets.
    return markFitted(markPolygon({{0.1, 0.04}, {0.24, 0.4}, {0.76, 0.4}, {0.9, 0.04}, {1.0, 0.58}, {0.5, 0.98}, {0, 0.58}}),
                      1, 0.963);
}

QPainterPath cloudflareMark()
{
    // A cloud on a flat base, a smaller lobe beside it at the right.
    const QPainterPath cloud = markEllipse(0.22, 0.28, 0.44, 0.44)
                                   .united(markEllipse(0.06, 0.46, 0.26, 0.26))
                                   .united(markRounded(0.02, 0.6, 0.68, 0.12, 0.06));
    // The lobe starts at 0.74 and the cloud's base ends at 0.70, so the two stay apart and can be
    // appended without a union.
    const QPainterPath lobe = markEllipse(0.76, 0.5, 0.2, 0.2).united(markRounded(0.74, 0.6, 0.26, 0.12, 0.06));
    return markFitted(markAppend(cloud, lobe), 1, 0.452);
}

QPainterPath renderMark()
{
    // A square block rising through a concave curve into a round knob.
    QPainterPath neck;
    neck.moveTo(0.3, 0.5);
    // This curve rounds the inner corner between block and knob. The rest of the neck's outline
    // only has to overlap the two, so that the union leaves no seam.
    neck.cubicTo(0.42, 0.5, 0.5, 0.42, 0.5, 0.3);
    neck.lineTo(0.62, 0.3);
    neck.lineTo(0.62, 0.62);
    neck.lineTo(0.3, 0.62);
    neck.closeSubpath();
    const QPainterPath p = markRect(0.0, 0.5, 0.5, 0.5).united(markEllipse(0.45, 0.0, 0.55, 0.55)).united(markScaled(neck));
    return markFitted(p, 0.996, 1);
}

QPainterPath postHogMark()
{
    // Five slanted bars, then a triangle with an eye.
    QPainterPath p;
    const double bottom = 0.777, top = 0.223, lean = 0.12, w = 0.07;
    for (int i = 0; i < 5; ++i) {
        // A bar of 0.07 every 0.11 leaves gaps of 0.04. `lean` shifts only the top edge, so the
        // last bar reaches 0.63 there, just short of the triangle at 0.66.
        const double u = i * 0.11;
        p.addPath(markPolygon({{u, bottom}, {u + w, bottom}, {u + w + lean, top}, {u + lean, top}}));
    }
    p.addPath(markPolygon({{0.66, top}, {1.0, bottom}, {0.66, bottom}}));
    p.addPath(markEllipse(0.705, 0.6, 0.07, 0.07)); // the eye, wound as a hole below
    return markFitted(p, 1, 0.554);
}

QPainterPath notionMark()
{
    // A letter N in a box seen a little from above and to the left.
    const QPainterPath box = markPolygon({{0.04, 0.1}, {0.78, 0.02}, {0.96, 0.16}, {0.96, 0.98}, {0.2, 0.98}, {0.04, 0.84}})
                                 .subtracted(markPolygon({{0.14, 0.2}, {0.76, 0.14}, {0.86, 0.24}, {0.86, 0.9},
                                                          {0.24, 0.9}, {0.14, 0.8}}));
    const QPainterPath n = markPolygon({{0.28, 0.3}, {0.4, 0.3}, {0.62, 0.62}, {0.62, 0.3}, {0.72, 0.3}, {0.72, 0.8},
                                        {0.6, 0.8}, {0.38, 0.48}, {0.38, 0.8}, {0.28, 0.8}});
    return markFitted(markAppend(box, n), 0.959, 1);
}

QPainterPath datadogMark()
{
    // A dog beside a rising chart, both cut out of a slightly tilted square.
    const QPainterPath tile = markPolygon({{0.1, 0.04}, {0.94, 0.0}, {0.98, 0.92}, {0.04, 0.98}});
    // The parts of the dog are united first, so the tile is cut along a single silhouette with no
    // lines where they overlap.
    const QPainterPath dog = markEllipse(0.3, 0.24, 0.3, 0.26)
                                 .united(markPolygon({{0.32, 0.3}, {0.26, 0.1}, {0.44, 0.26}}))
                                 .united(markEllipse(0.52, 0.34, 0.2, 0.12))
                                 .united(markEllipse(0.24, 0.46, 0.34, 0.32));
    const QPainterPath chart = markStroke(markLine({{0.6, 0.82}, {0.7, 0.68}, {0.77, 0.74}, {0.88, 0.54}}), 0.05,
                                          Qt::RoundCap, Qt::RoundJoin);
    return markFitted(tile.subtracted(dog).subtracted(chart), 0.934, 1);
}

QPainterPath shortcutMark()
{
    // Two rhombus outlines overlapping side by side.
    const auto ring = [](double cu) {
        const double a = 0.3, b = 0.4775, ia = 0.19, ib = 0.3;
        return markPolygon({{cu, 0.5 - b}, {cu + a, 0.5}, {cu, 0.5 + b}, {cu - a, 0.5}})
            .subtracted(markPolygon({{cu, 0.5 - ib}, {cu + ia, 0.5}, {cu, 0.5 + ib}, {cu - ia, 0.5}}));
    };
    // Each ring reaches 0.3 to either side of its centre, so they share the strip from 0.4 to 0.6,
    // and the union merges them where they cross.
    return markFitted(ring(0.3).united(ring(0.7)), 1, 0.955);
}

QPainterPath airtableMark()
{
    // A box of three faces: a top rhombus above two sides, with gaps between.
    QPainterPath p = markPolygon({{0.5, 0.08}, {0.95, 0.25}, {0.5, 0.42}, {0.05, 0.25}});
    p.addPath(markPolygon({{0.03, 0.34}, {0.46, 0.52}, {0.46, 0.92}, {0.03, 0.74}}));
    p.addPath(markPolygon({{0.54, 0.52}, {0.97, 0.34}, {0.97, 0.74}, {0.54, 0.92}}));
    return markFitted(p, 1, 0.836);
}

QPainterPath langfuseMark()
{
    // Two bands crossing twice: a chain of three loops closed at both ends.
    QPainterPath p;
    // Loops 0.4 wide at centres 0.3 apart overlap by 0.1. Each gets its hole before the union, so
    // a neighbour's wall still shows where it crosses that hole.
    for (double cu : {0.2, 0.5, 0.8})
        p = p.united(markEllipse(cu - 0.2, 0.2, 0.4, 0.6).subtracted(markEllipse(cu - 0.13, 0.27, 0.26, 0.46)));
    return markFitted(p, 1, 0.626);
}

QPainterPath postgresMark()
{
    // An elephant's head: ear, brow, eye, tusk and a trunk curling to the right.
    QPainterPath trunk;
    trunk.moveTo(0.68, 0.4);
    trunk.cubicTo(0.72, 0.7, 0.64, 0.92, 0.84, 0.94);
    QPainterPath p = markEllipse(0.22, 0.04, 0.62, 0.56)
                         .united(markEllipse(0.02, 0.1, 0.36, 0.5))
                         .united(markStroke(trunk, 0.16, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath rim;
    rim.moveTo(0.34, 0.14);
    rim.cubicTo(0.43, 0.28, 0.43, 0.44, 0.3, 0.58);
    QPainterPath tusk;
    tusk.moveTo(0.58, 0.5);
    tusk.cubicTo(0.58, 0.6, 0.54, 0.66, 0.46, 0.68);
    // The union has already melted ear and head into one shape, so the ear's edge has to be cut
    // back in as a thin line. The eye is cut the same way, and the tusk is joined on last.
    p = p.subtracted(markStroke(rim, 0.035, Qt::FlatCap, Qt::RoundJoin))
            .subtracted(markEllipse(0.58, 0.2, 0.07, 0.07))
            .united(markStroke(tusk, 0.06, Qt::RoundCap, Qt::RoundJoin));
    return markFitted(p, 0.965, 1);
}

// Agent marks: our own drawings of each agent's emblem.
QPainterPath claudeMark()
{
    // A burst of tapered rays.
    QPainterPath p;
    const int rays = 12;
    for (int i = 0; i < rays; ++i) {
        const double a = -std::numbers::pi / 2 + i * 2 * std::numbers::pi / rays;
        // Even rays reach 0.5 and odd ones 0.42, so long and short alternate; the first points
        // straight up and ends at the top edge.
        const double reach = (i % 2 == 0) ? 0.5 : 0.42;
        const QPointF c(0.5, 0.5);
        // `side` is `dir` turned by a right angle and sets the ray's width: 0.11 at the centre and
        // 0.06 just before the tip.
        const QPointF dir(std::cos(a), std::sin(a)), side(-std::sin(a), std::cos(a));
        p.addPath(markPolygon({c + side * 0.055, c + dir * (reach - 0.03) + side * 0.03, c + dir * reach,
                               c + dir * (reach - 0.03) - side * 0.03, c - side * 0.055}));
    }
    // All the rays overlap at the centre. Merging them here leaves markWindingSafe with outlines
    // that do not cross.
    return p.simplified();
}

QPainterPath openAIMark()
{
    // Three interlaced loops turned 60° apart around a hexagonal opening.
    const QPointF c(0.5, 0.4955);
    QPainterPath loops;
    QPainterPath openings;
    for (int i = 0; i < 3; ++i) {
        // QTransform applies the call written last to a point first: move the centre to the
        // origin, turn, move back. The offsets carry the design scale because the rounded shapes
        // they act on are already scaled.
        const QTransform turn = QTransform()
                                    .translate(c.x() * markDesignScale, c.y() * markDesignScale)
                                    .rotate(i * 60)
                                    .translate(-c.x() * markDesignScale, -c.y() * markDesignScale);
        loops = loops.united(turn.map(markRounded(c.x() - 0.4955, c.y() - 0.16, 0.991, 0.32, 0.16)));
        // Half of 0.32 less half of 0.13 leaves a wall of 0.095 along each loop. The openings are
        // collected and cut only after all loops are united; cut one at a time, each would be
        // partly filled again by the next loop.
        openings.addPath(turn.map(markRounded(c.x() - 0.39, c.y() - 0.065, 0.78, 0.13, 0.065)));
    }
    QPainterPath hexagon;
    for (int i = 0; i < 6; ++i) {
        const double a = std::numbers::pi / 6 + i * std::numbers::pi / 3;
        const QPointF corner = c + QPointF(std::cos(a), std::sin(a)) * 0.12;
        i == 0 ? hexagon.moveTo(corner) : hexagon.lineTo(corner);
    }
    hexagon.closeSubpath();
    // The openings cross at the centre and would leave it empty. The hexagon fills it, and a copy
    // at half size is then cut out, so a ring between radii 0.06 and 0.12 remains. The copy is
    // shrunk in unit coordinates, before markScaled.
    return loops.subtracted(openings.simplified()).united(markScaled(hexagon)).subtracted(
        markScaled(QTransform().translate(c.x(), c.y()).scale(0.5, 0.5).translate(-c.x(), -c.y()).map(hexagon)));
}

QPainterPath cursorMark()
{
    const auto corner = [](int i) {
        const double a = -std::numbers::pi / 2 + i * std::numbers::pi / 3;
        return QPointF(0.5 + 0.5 * std::cos(a), 0.5 + 0.5 * std::sin(a));
    };
    QPainterPath hex;
    for (int i = 0; i < 6; ++i)
        i == 0 ? hex.moveTo(corner(i)) : hex.lineTo(corner(i));
    hex.closeSubpath();
    const QPointF c(0.5, 0.5);
    // Two neighbouring corners, drawn in to 78% of their distance from the centre, and a point
    // near the centre form the cut. The top corner (0.5, 0) becomes (0.5, 0.11), so a border stays
    // around the facet.
    const QPainterPath facet = markPolygon({c + (corner(0) - c) * 0.78, c + (corner(1) - c) * 0.78, c + QPointF(0.03, 0.08)});
    return markScaled(hex).subtracted(facet);
}

QPainterPath mistralMark()
{
    // A blocky M of square cells with one cell cut out: 1 × 0.714.
    const double cell = 1.0 / 7, top = 0.142;
    QPainterPath m;
    // Column and row count whole cells from the top left of a grid seven wide and five high; the
    // last two arguments are the block's size in cells.
    const auto add = [&](int col, int row, int cols = 1, int rows = 1) {
        m.addPath(markRect(col * cell, top + row * cell, cols * cell, rows * cell));
    };
    add(0, 0, 2, 5);
    add(5, 0, 2, 5);
    add(2, 1, 1, 2);
    add(4, 1, 1, 2);
    add(3, 2, 1, 2);
    add(2, 0);
    add(4, 0);
    // Blocks that touch share edges. Merging them first leaves one outline, so the small square is
    // cut from a solid shape: half a cell in size, astride the first two columns and in the middle
    // of the third row.
    m = m.simplified();
    return m.subtracted(markRect(0.75 * cell, top + 2.25 * cell, 0.5 * cell, 0.5 * cell));
}

// `draw` runs once, while the stored paths are built. An empty `color` means that the mark has
// none of its own and the provider table or the caller has to supply one.
struct MarkDesign {
    QPainterPath (*draw)();
    std::optional<QRgb> color;
};

// The keys are mark names, not provider ids. A new mark needs a row here, and also one in
// providerMarks if a provider is to show it. The table is made at the first call, so it does not
// depend on the order in which statics are set up.
const QHash<QString, MarkDesign> &markDesigns()
{
    static const QHash<QString, MarkDesign> designs = {
        {QStringLiteral("database"), {databaseMark, qRgb(111, 163, 210)}},
        {QStringLiteral("terminal"), {terminalMark, std::nullopt}},
        {QStringLiteral("web"), {webMark, std::nullopt}},
        {QStringLiteral("localdev"), {localDevMark, qRgb(48, 209, 88)}},
        {QStringLiteral("rss"), {rssMark, qRgb(255, 165, 0)}},
        {QStringLiteral("statuspage"), {statusPageMark, qRgb(54, 179, 126)}},
        {QStringLiteral("applemail"), {appleMailMark, qRgb(10, 132, 255)}},
        {QStringLiteral("reminders"), {remindersMark, qRgb(255, 159, 10)}},
        {QStringLiteral("dockbadge"), {dockBadgeMark, qRgb(255, 59, 48)}},
        {QStringLiteral("snowflake"), {snowflakeMark, qRgb(41, 181, 232)}},
        {QStringLiteral("clickhouse"), {clickHouseMark, qRgb(250, 255, 105)}},
        {QStringLiteral("dbtcloud"), {dbtCloudMark, qRgb(255, 105, 75)}},
        {QStringLiteral("gmail"), {gmailMark, std::nullopt}},
        {QStringLiteral("vercel"), {vercelMark, std::nullopt}},
        {QStringLiteral("asana"), {asanaMark, qRgb(240, 106, 106)}},
        {QStringLiteral("databricks"), {databricksMark, qRgb(255, 54, 33)}},
        {QStringLiteral("supabase"), {supabaseMark, qRgb(62, 207, 142)}},
        {QStringLiteral("todoist"), {todoistMark, qRgb(228, 67, 50)}},
        {QStringLiteral("linear"), {linearMark, qRgb(94, 106, 210)}},
        {QStringLiteral("newrelic"), {newRelicMark, qRgb(28, 231, 131)}},
        {QStringLiteral("calendar"), {calendarMark, std::nullopt}},
        {QStringLiteral("github"), {gitHubMark, std::nullopt}},
        {QStringLiteral("jira"), {jiraMark, std::nullopt}},
        {QStringLiteral("docker"), {dockerMark, qRgb(36, 150, 237)}},
        {QStringLiteral("sentry"), {sentryMark, qRgb(158, 134, 255)}},
        {QStringLiteral("pagerduty"), {pagerDutyMark, qRgb(6, 172, 56)}},
        {QStringLiteral("confluence"), {confluenceMark, std::nullopt}},
        {QStringLiteral("stripe"), {stripeMark, qRgb(99, 91, 255)}},
        {QStringLiteral("clickup"), {clickUpMark, qRgb(123, 104, 238)}},
        {QStringLiteral("gitlab"), {gitLabMark, qRgb(252, 109, 38)}},
        {QStringLiteral("cloudflare"), {cloudflareMark, qRgb(243, 128, 32)}},
        {QStringLiteral("render"), {renderMark, std::nullopt}},
        {QStringLiteral("posthog"), {postHogMark, qRgb(249, 189, 43)}},
        {QStringLiteral("notion"), {notionMark, std::nullopt}},
        {QStringLiteral("datadog"), {datadogMark, qRgb(157, 111, 224)}},
        {QStringLiteral("shortcut"), {shortcutMark, qRgb(114, 116, 224)}},
        {QStringLiteral("airtable"), {airtableMark, qRgb(24, 191, 255)}},
        {QStringLiteral("langfuse"), {langfuseMark, qRgb(78, 156, 255)}},
        {QStringLiteral("postgres"), {postgresMark, qRgb(107, 142, 242)}},
        {QStringLiteral("claude"), {claudeMark, std::nullopt}},
        {QStringLiteral("openai"), {openAIMark, std::nullopt}},
        {QStringLiteral("cursor"), {cursorMark, std::nullopt}},
        {QStringLiteral("mistral"), {mistralMark, qRgb(250, 80, 15)}},
    };
    return designs;
}

// Every outline wound by how deeply it lies inside the others: outer
// contours one way, holes the other, so a mark shows the same picture under
// the non-zero and the even-odd rule.
QPainterPath markWindingSafe(const QPainterPath &path)
{
    // Curves become polygons here, and this is why the marks are built at a large scale: flattened
    // at unit size, a circle would turn into a few straight edges.
    const QList<QPolygonF> polygons = path.toSubpathPolygons();
    // Half the sum of cross products of neighbouring points, with the last joined to the first.
    // The sign tells the direction: with y growing downwards, positive is clockwise on the screen.
    const auto area = [](const QPolygonF &polygon) {
        double twice = 0;
        for (qsizetype i = 0; i < polygon.size(); ++i) {
            const QPointF a = polygon[i], b = polygon[(i + 1) % polygon.size()];
            twice += a.x() * b.y() - b.x() * a.y();
        }
        return twice / 2;
    };
    QPainterPath safe;
    for (qsizetype i = 0; i < polygons.size(); ++i) {
        QPolygonF polygon = polygons[i];
        // Fewer than three points enclose nothing and have no direction, so they are dropped from
        // the result.
        if (polygon.size() < 3)
            continue;
        // Counts the larger outlines that contain this one's first point. One point can stand for
        // the whole outline only if outlines do not cross, so the draw functions should unite or
        // simplify parts that do. The area test keeps an outline from counting a smaller one as
        // its container.
        int depth = 0;
        for (qsizetype j = 0; j < polygons.size(); ++j)
            if (j != i && polygons[j].size() >= 3 && polygons[j].containsPoint(polygon.first(), Qt::OddEvenFill)
                && std::abs(area(polygons[j])) > std::abs(area(polygon)))
                ++depth;
        // Even depths run clockwise and odd ones the other way. In the terminal mark the frame has
        // depth 0, its opening 1 and the prompt 2, so the windings add up to 1, then 0, then 1
        // again: filled, empty, filled under either rule.
        if ((area(polygon) > 0) != (depth % 2 == 0))
            std::reverse(polygon.begin(), polygon.end());
        safe.addPolygon(polygon);
        safe.closeSubpath();
    }
    return safe;
}

// Unit-square designs are built once, together (a thread-safe static);
// each call only maps them.
const QPainterPath &markUnitPath(const QString &name)
{
    // The first call pays for every mark, not just the one asked for. The hash never changes
    // afterwards, so the references handed out below stay valid.
    static const QHash<QString, QPainterPath> built = [] {
        QHash<QString, QPainterPath> all;
        for (auto it = markDesigns().cbegin(); it != markDesigns().cend(); ++it)
            // The envelope's flap lies over its frame on purpose.
            all.insert(it.key(), it.key() == QLatin1String("applemail") ? it->draw() : markWindingSafe(it->draw()));
        return all;
    }();
    // The function returns a reference, so an unknown name needs an empty path that outlives the
    // call.
    static const QPainterPath none;
    const auto it = built.constFind(name);
    return it == built.cend() ? none : *it;
}

} // namespace

QStringList names()
{
    QStringList all = markDesigns().keys();
    // A QHash gives its keys in no fixed order; sorting makes the list the same on every run.
    all.sort();
    return all;
}

bool has(const QString &name)
{
    return markDesigns().contains(name);
}

QPainterPath path(const QString &name, const QRectF &rect)
{
    // Puts a rectangle with negative width or height in order first, or the smaller side could
    // come out negative and mirror the mark.
    const QRectF r = rect.normalized();
    const double s = std::min(r.width(), r.height());
    const QPointF origin = r.center() - QPointF(s / 2, s / 2);
    const double k = s / markDesignScale;
    // Takes the largest centred square. For a rectangle of 200 by 100 at the origin, s is 100,
    // origin is (50, 0) and k is 0.1, so the design's centre (500, 500) lands on (100, 50).
    return QTransform(k, 0, 0, k, origin.x(), origin.y()).map(markUnitPath(name));
}

std::optional<QColor> color(const QString &name)
{
    const auto design = markDesigns().constFind(name);
    // An unknown name and a mark without a colour of its own give the same answer; `has` tells
    // them apart.
    if (design == markDesigns().cend() || !design->color)
        return std::nullopt;
    return QColor::fromRgb(*design->color);
}

namespace {

// Every provider id to the mark it is shown by, and the tint of a mark
// without a colour of its own. The one table every view that shows a
// provider reads.
struct ProviderMarkRow {
    QString mark;
    std::optional<QRgb> tint;
};

const QHash<QString, ProviderMarkRow> &providerMarks()
{
    static const QHash<QString, ProviderMarkRow> rows = [] {
        const QRgb white = qRgb(255, 255, 255);
        // Ids and mark names are separate: "mysql" uses the database mark, "dockbadges" the mark
        // "dockbadge", and several ids share "web". A mark name must be a key of markDesigns,
        // because nothing checks it here and a misspelt one would draw nothing.
        const struct {
            const char *provider;
            const char *mark;
            std::optional<QRgb> tint;
        } table[] = {
            {"snowflake", "snowflake", {}},  {"github", "github", white},
            {"jira", "jira", qRgb(38, 132, 255)}, {"vercel", "vercel", white},
            {"docker", "docker", {}},        {"linear", "linear", {}},
            {"sentry", "sentry", {}},        {"pagerduty", "pagerduty", {}},
            {"gmail", "gmail", qRgb(234, 67, 53)}, {"confluence", "confluence", qRgb(29, 122, 252)},
            {"calendar", "calendar", qRgb(255, 69, 59)}, {"databricks", "databricks", {}},
            {"stripe", "stripe", {}},        {"asana", "asana", {}},
            {"clickup", "clickup", {}},      {"gitlab", "gitlab", {}},
            {"todoist", "todoist", {}},      {"cloudflare", "cloudflare", {}},
            {"render", "render", white},     {"dbtcloud", "dbtcloud", {}},
            {"posthog", "posthog", {}},      {"supabase", "supabase", {}},
            {"notion", "notion", white},     {"datadog", "datadog", {}},
            {"newrelic", "newrelic", {}},    {"shortcut", "shortcut", {}},
            {"airtable", "airtable", {}},    {"langfuse", "langfuse", {}},
            {"http", "web", white},          {"rss", "rss", {}},
            {"statuspage", "statuspage", {}}, {"dockbadges", "dockbadge", {}},
            {"reminders", "reminders", {}},  {"applemail", "applemail", {}},
            {"postgres", "postgres", {}},    {"mysql", "database", {}},
            {"shell", "terminal", white},    {"localdev", "localdev", {}},
            {"clickhouse", "clickhouse", {}},
            // Older names of the web connector that stored monitors may carry.
            {"json", "web", white},          {"web", "web", white},
        };
        QHash<QString, ProviderMarkRow> all;
        for (const auto &row : table)
            all.insert(QString::fromLatin1(row.provider), {QString::fromLatin1(row.mark), row.tint});
        return all;
    }();
    return rows;
}

} // namespace

std::optional<QString> markForProvider(const QString &providerID)
{
    const auto it = providerMarks().constFind(providerID);
    if (it == providerMarks().cend())
        return std::nullopt;
    return it->mark;
}

// Always gives a name that can be drawn. Callers that must know whether the id was found ask
// markForProvider, as BrandMarkItem does to choose between the tint and its own colour.
QString providerMarkOrGlobe(const QString &providerID)
{
    return markForProvider(providerID).value_or(QStringLiteral("web"));
}

QColor providerTint(const QString &providerID)
{
    const auto it = providerMarks().constFind(providerID);
    if (it == providerMarks().cend())
        return Qt::white;
    // The row's tint wins, then the mark's own colour, then white. "gmail" takes its red from the
    // row, while "docker" has an empty tint and takes (36, 150, 237) from the mark.
    if (it->tint)
        return QColor::fromRgb(*it->tint);
    return color(it->mark).value_or(QColor(Qt::white));
}

QImage providerImage(const QString &providerID, int pixelSize, std::optional<QColor> tint)
{
    const auto mark = markForProvider(providerID);
    // A null image tells the caller that there is nothing to show. Unlike BrandMarkItem, this does
    // not fall back to the globe.
    if (!mark || pixelSize <= 0)
        return QImage();
    QImage image(pixelSize, pixelSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so without this the area around the mark would show
    // leftovers.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath p = path(*mark, QRectF(0, 0, pixelSize, pixelSize));
    p.setFillRule(Qt::WindingFill);
    painter.fillPath(p, tint.value_or(providerTint(providerID)));
    return image;
}

// Every kind not tested here gets the snowflake, not only cortex. agentColor falls through in the
// same way, so a new kind needs a line in both, or it will look like cortex.
QString agentMarkName(const QString &agentKind)
{
    if (agentKind == QLatin1String("claude"))
        return QStringLiteral("claude");
    if (agentKind == QLatin1String("codex"))
        return QStringLiteral("openai");
    if (agentKind == QLatin1String("cursor"))
        return QStringLiteral("cursor");
    if (agentKind == QLatin1String("vibe"))
        return QStringLiteral("mistral");
    return QStringLiteral("snowflake"); // cortex
}

QColor agentColor(const QString &agentKind)
{
    if (agentKind == QLatin1String("claude"))
        return QColor(217, 119, 87);
    if (agentKind == QLatin1String("codex") || agentKind == QLatin1String("cursor"))
        return Qt::white;
    if (agentKind == QLatin1String("vibe"))
        return QColor(250, 80, 15);
    return QColor(41, 181, 232);
}

Qt::FillRule agentFillRule(const QString &agentKind)
{
    return agentKind == QLatin1String("cortex") ? Qt::WindingFill : Qt::OddEvenFill;
}

QPainterPath agentPath(const QString &agentKind, const QRectF &rect)
{
    QPainterPath p = path(agentMarkName(agentKind), rect);
    p.setFillRule(agentFillRule(agentKind));
    return p;
}

// The disc's diameter as a share of the square's side; it shrinks as agents are added so that more
// of them fit. Two and three agents share 0.62.
double stackDiscFraction(int count)
{
    if (count == 1)
        return 0.86;
    if (count >= 4)
        return 0.42;
    return 0.62;
}

// Offsets are shares of the square's side from its centre, with y downwards. The list is in
// painting order: agents[0] comes last and so lies on top, at the left of two and at the top of
// three.
QList<StackPlacement> stackPlacements(const QStringList &agents)
{
    const int n = int(agents.size());
    switch (n) {
    case 0: return {};
    case 1: return {{agents[0], 0, 0}};
    case 2: return {{agents[1], 0.22, 0}, {agents[0], -0.22, 0}};
    case 3: return {{agents[1], -0.24, 0.18}, {agents[2], 0.24, 0.18}, {agents[0], 0, -0.21}};
    default: break;
    }
    const double step = 2 * std::numbers::pi / n;
    // An odd count starts straight above the centre. An even one turns back half a step, so that
    // two discs share the top: with four, the step is 90° and the first lies at -135°, about
    // (-0.21, -0.21).
    const double start = -std::numbers::pi / 2 - (n % 2 == 0 ? step / 2 : 0);
    QList<StackPlacement> placements;
    // Runs backwards to keep the rule of the fixed layouts, with the first agent painted last.
    for (int i = n - 1; i >= 0; --i) {
        const double theta = start + i * step;
        placements.append({agents[i], 0.3 * std::cos(theta), 0.3 * std::sin(theta)});
    }
    return placements;
}

void paintStack(QPainter &painter, const QStringList &agents, const QRectF &rect, const QColor &background)
{
    const double size = std::min(rect.width(), rect.height());
    const double d = size * stackDiscFraction(int(agents.size()));
    // Saved and restored so that the caller gets its own pen, brush and hints back.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const StackPlacement &placement : stackPlacements(agents)) {
        const QPointF centre = rect.center() + QPointF(placement.x * size, placement.y * size);
        // The disc in the background colour hides what earlier discs drew beneath it, which keeps
        // overlapping marks apart.
        painter.setBrush(background);
        painter.drawEllipse(centre, d / 2, d / 2);
        // The mark's square is 0.74 of the disc's diameter: one agent in a square of 100 gets a
        // disc of 86 and a mark of about 64.
        const double m = 0.74 * d;
        painter.fillPath(agentPath(placement.kind, QRectF(centre.x() - m / 2, centre.y() - m / 2, m, m)),
                         agentColor(placement.kind));
    }
    painter.restore();
}

} // namespace BrandMarks
