#pragma once
// Where the bar's panels go on a screen. The arithmetic runs in y-up
// coordinates (origin bottom-left, y upwards), as the placement rules are
// written; ScreenGeometry converts from and to the desktop's top-left
// coordinates once.

#include "Bar/BarLayout.h"
#include "Bar/NotchEdge.h"

#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QSizeF>

#include <optional>

namespace BarPlacement {

// The bar panel of `size` on `edge`: the folded bar (of length
// `foldedLength`) centred on the screen's middle along the edge, the opened
// more part growing downwards or to the right, kept inside the visible frame.
QRectF bar(NotchEdge edge, QSizeF size, double foldedLength, const QRectF &frame, const QRectF &visible);

// A panel of `size` beside `anchor`, towards the screen's inside and
// overlapping the anchor by 12, kept inside `visible` when a screen is known.
QRectF beside(NotchEdge edge, const QRectF &anchor, QSizeF size, const std::optional<QRectF> &visible);

// A rectangle of the bar's own view (origin top-left, y down) on screen,
// given the bar panel's frame (y-up).
QRectF onScreen(const QRectF &inView, const QRectF &barFrame);

// The area the fully opened bar can cover: `layout` with its more part open,
// its panel starting where the bar panel `barFrame` starts (the top of a
// side bar, the bottom of a top or bottom bar), its column and tab united.
QRectF reach(BarLayout layout, const QRectF &barFrame);
// The centre of the more button: the first 40 points of the more part.
QPointF moreCenter(const BarLayout &layout, const QRectF &barFrame);

} // namespace BarPlacement

namespace BarToolTipPlacement {

enum class Side { left, right, above, below };
Side sideNamed(const QString &name);

// Where the name of a bar control of frame `control` shows (desktop
// coordinates, y down): `gap` from the control on its `preferred` side, past
// every rectangle of `avoid` (the open side and card panels) it would cover;
// where the screen leaves no room there, along the bar on either side of the
// control. Always kept inside `screen`. The tip's top-left corner.
QPointF place(const QRectF &control, QSizeF tip, Side preferred, const QList<QRectF> &avoid, const QRectF &screen,
              double gap = 6);

} // namespace BarToolTipPlacement
