#pragma once
// Where the inbox panel goes and how big it is: pure functions of the
// screens, the bar's place and the size, in screen coordinates (y down).

#include "Bar/NotchEdge.h"

#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QString>

#include <optional>

namespace InboxGeometry {

constexpr double gap = 12;
constexpr QSizeF defaultSize{860, 600};
constexpr QSizeF minimumSize{700, 460};

struct Screen {
    QRectF frame;
    QRectF workArea; // without panels and docks
};

struct Anchor {
    QRectF frame; // the surface the panel docks beside
    NotchEdge edge;
};

// The panel's frame beside the anchor on the first screen it touches (else
// the primary screen), kept 12 points inside that screen's work area; a
// panel larger than the work area is made smaller to fit it.
QRectF dockedFrame(const QList<Screen> &screens, int primary, const std::optional<Anchor> &anchor, QSizeF size);

// The size remembered as "{width, height}"; missing gives 860 by 600, a text
// that does not parse reads as 0 by 0; each side is at least the minimum.
QSizeF panelSize(const std::optional<QString> &stored);
QString sizeText(QSizeF size);

// The queue column: a third of the body, between 220 and 290 points.
double queueWidth(double bodyWidth);

// The detail of an alert an agent works on keeps the agent part in view:
// what fired the alert gets at most max(120, 0.36 x the middle area's
// height), the agent part the rest.
double firedLimit(double middleHeight);

} // namespace InboxGeometry
