/*
 * Places the bar, the panels beside it and the tooltips of its controls by plain arithmetic on
 * rectangles. BarPlacement computes in y-up coordinates, where QRectF's top() is the lower side,
 * and onScreen() carries rectangles of the bar's y-down view over to them. BarToolTipPlacement
 * works in y-down coordinates throughout, so rectangles of the two namespaces must not be mixed
 * without a conversion.
 */
#include "Bar/BarPlacement.h"

#include <algorithm>

namespace BarPlacement {

QRectF bar(NotchEdge edge, QSizeF size, double foldedLength, const QRectF &frame, const QRectF &visible)
{
    const double w = size.width(), h = size.height(), b = foldedLength;
    // QRectF's top() is the smaller y: in y-up coordinates that is the bottom.
    const double minX = frame.left(), maxX = frame.left() + frame.width();
    const double midX = (minX + maxX) / 2, midY = frame.top() + frame.height() / 2;
    const double vMinX = visible.left(), vMaxX = visible.left() + visible.width();
    const double vMinY = visible.top(), vMaxY = visible.top() + visible.height();
    double x = 0, y = 0;
    switch (edge) {
    // The upper side, y + h, is midY + b / 2 whatever the height, so the panel grows downwards.
    // With midY 500 and b 120, a height of 120 gives y 440 and a height of 264 gives y 296; both
    // end at 560.
    case NotchEdge::right: x = maxX - w; y = midY + b / 2 - h; break;
    case NotchEdge::left: x = minX; y = midY + b / 2 - h; break;
    case NotchEdge::top: x = midX - b / 2; y = vMaxY - h; break;
    case NotchEdge::bottom: x = midX - b / 2; y = vMinY; break;
    }
    // Only the position along the edge is clamped. min() is applied last, so a panel too long for
    // the visible frame keeps its upper or right end inside and overflows at the other.
    if (NotchEdges::isVertical(edge))
        y = std::min(vMaxY - h, std::max(y, vMinY));
    else
        x = std::min(vMaxX - w, std::max(x, vMinX));
    return QRectF(x, y, w, h);
}

QRectF beside(NotchEdge edge, const QRectF &anchor, QSizeF size, const std::optional<QRectF> &visible)
{
    const double w = size.width(), h = size.height();
    const double minX = anchor.left(), maxX = anchor.left() + anchor.width();
    const double minY = anchor.top(), maxY = anchor.top() + anchor.height();
    double x = 0, y = 0;
    switch (edge) {
    case NotchEdge::right: x = minX + 12 - w; y = (minY + maxY) / 2 - h / 2; break;
    case NotchEdge::left: x = maxX - 12; y = (minY + maxY) / 2 - h / 2; break;
    case NotchEdge::top: x = (minX + maxX) / 2 - w / 2; y = minY + 12 - h; break;
    case NotchEdge::bottom: x = (minX + maxX) / 2 - w / 2; y = maxY - 12; break;
    }
    if (visible) {
        x = std::min(visible->left() + visible->width() - w, std::max(x, visible->left()));
        y = std::min(visible->top() + visible->height() - h, std::max(y, visible->top()));
    }
    return QRectF(x, y, w, h);
}

QRectF onScreen(const QRectF &r, const QRectF &barFrame)
{
    const double barMaxY = barFrame.top() + barFrame.height();
    // Flips the y axis: with the bar's upper side at 600, a view rectangle from 16 to 56 gets y
    // 544 and reaches up to 584.
    return QRectF(barFrame.left() + r.left(), barMaxY - (r.top() + r.height()), r.width(), r.height());
}

QRectF reach(BarLayout layout, const QRectF &barFrame)
{
    // The layout is a copy, so opening the more part here leaves the caller's layout as it was.
    layout.moreOpen = true;
    const QSizeF size = layout.panelSize();
    // A side bar keeps its upper side, so the taller panel needs a lower y; a top or bottom bar
    // keeps its origin and grows to the right.
    const double y = NotchEdges::isVertical(layout.edge) ? barFrame.top() + barFrame.height() - size.height()
                                                         : barFrame.top();
    const QRectF panel(QPointF(barFrame.left(), y), size);
    return onScreen(layout.column().united(layout.tab()), panel);
}

QPointF moreCenter(const BarLayout &layout, const QRectF &barFrame)
{
    const QRectF more = layout.frame(BarLayout::Part::more).value_or(QRectF());
    // The square is cut from the start of the part, so the point stays on the button when the part
    // is 184 long.
    return onScreen(QRectF(more.topLeft(), QSizeF(40, 40)), barFrame).center();
}

} // namespace BarPlacement

namespace BarToolTipPlacement {

Side sideNamed(const QString &name)
{
    if (name == QLatin1String("left"))
        return Side::left;
    if (name == QLatin1String("right"))
        return Side::right;
    if (name == QLatin1String("above"))
        return Side::above;
    // Any other name, the empty one included, counts as below.
    return Side::below;
}

namespace {

QRectF onSide(const QRectF &control, QSizeF tip, Side side, double gap)
{
    // Starts centred on the control, then moves along one axis only, so the tip stays centred on
    // the other.
    QRectF r(QPointF(control.center().x() - tip.width() / 2, control.center().y() - tip.height() / 2), tip);
    switch (side) {
    case Side::left: r.moveRight(control.left() - gap); break;
    case Side::right: r.moveLeft(control.right() + gap); break;
    case Side::above: r.moveBottom(control.top() - gap); break;
    case Side::below: r.moveTop(control.bottom() + gap); break;
    }
    return r;
}

QRectF kept(QRectF r, const QRectF &screen)
{
    // An empty screen rectangle means that no bounds are known, and the tip stays where it is.
    if (screen.isEmpty())
        return r;
    // Keeps 2 from the screen's sides. max() is applied last, so a tip larger than the screen
    // keeps its left and top in view.
    r.moveLeft(std::max(screen.left() + 2, std::min(r.left(), screen.right() - r.width() - 2)));
    r.moveTop(std::max(screen.top() + 2, std::min(r.top(), screen.bottom() - r.height() - 2)));
    return r;
}

bool clear(const QRectF &r, const QList<QRectF> &avoid)
{
    return std::none_of(avoid.begin(), avoid.end(), [&](const QRectF &a) { return a.intersects(r); });
}

} // namespace

QPointF place(const QRectF &control, QSizeF tip, Side preferred, const QList<QRectF> &avoid, const QRectF &screen,
              double gap)
{
    // On its own side, past the panels it would cover (at the control's
    // height or column, still away from the screen edge).
    QRectF r = onSide(control, tip, preferred, gap);
    // Passing one panel can land the tip on another that was already checked, hence the repeated
    // passes. With a gap of 6, a tip spanning 444 to 494 moves left past a panel at 430 to 490 and
    // spans 374 to 424; if a panel at 400 to 420 comes earlier in the list, the second pass moves
    // the tip to 344 to 394.
    for (int pass = 0; pass <= avoid.size() && !clear(r, avoid); ++pass)
        for (const QRectF &a : avoid) {
            if (!a.intersects(r))
                continue;
            switch (preferred) {
            case Side::left: r.moveRight(a.left() - gap); break;
            case Side::right: r.moveLeft(a.right() + gap); break;
            case Side::above: r.moveBottom(a.top() - gap); break;
            case Side::below: r.moveTop(a.bottom() + gap); break;
            }
        }
    // Keeping the tip on the screen can push it back over a panel, so it is tested again after the
    // move.
    if (const QRectF onScreen = kept(r, screen); clear(onScreen, avoid))
        return onScreen.topLeft();
    // No room there: along the bar, on either side of the control.
    const bool across = preferred == Side::left || preferred == Side::right;
    // Each try starts from the control again, not from where the passes above left the tip.
    for (Side side : {across ? Side::below : Side::right, across ? Side::above : Side::left}) {
        const QRectF along = kept(onSide(control, tip, side, gap), screen);
        if (clear(along, avoid))
            return along.topLeft();
    }
    // With no free place left, staying on the screen comes before avoiding the panels.
    return kept(onSide(control, tip, preferred, gap), screen).topLeft();
}

} // namespace BarToolTipPlacement
