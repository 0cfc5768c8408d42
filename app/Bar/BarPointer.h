#pragma once
// The folded bar passes every click through, so it learns about the pointer
// by polling its position. One poll is this pure step: from the pointer,
// the time, the layout's rectangles on screen and what is shown, it decides
// whether to expand, which part and row are hovered, and when to fold. The
// caller runs it 30 times a second while the pointer is near or the bar is
// expanded, and carries its `awaySince` from one step to the next.

#include "Bar/BarLayout.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QString>

#include <optional>

namespace BarPointer {

constexpr double tabMargin = 10;
constexpr double partMargin = 6;
constexpr double sideMargin = 4;
constexpr double columnMargin = 14;
constexpr qint64 foldDelayMs = 350;

struct Input {
    QPointF pointer;          // screen coordinates, y downwards
    QDateTime now;
    BarLayout layout;
    QPointF panelOrigin;      // the panel's top-left corner on screen
    bool expanded = false;
    std::optional<BarLayout::Part> hovered;
    std::optional<QString> hoveredRow;
    bool showsSettings = false;
    bool hasAgents = false;
    std::optional<QRectF> side;   // the visible side panel's frame on screen
    QHash<QString, QRectF> rowFrames; // in the side panel's content coordinates
    std::optional<QRectF> card;   // the visible card's frame on screen
    bool cardOpened = false;      // an opened card (not a preview)
    bool previewed = false;
    bool previewKept = false;
    bool cardMoved = false;
    std::optional<QDateTime> peekUntil;
    std::optional<QDateTime> awaySince;
};

struct Actions {
    bool expand = false;
    bool fold = false;
    // The hovered part changed (or its side panel must come back).
    bool setHovered = false;
    std::optional<BarLayout::Part> hovered;
    bool showSide = false;
    bool closeSide = false;
    bool setRow = false;
    std::optional<QString> row;
    // An agent row became hovered: preview that agent.
    std::optional<QString> previewAgent;
    bool keepPreview = false;
    bool closeCard = false;
    std::optional<QDateTime> awaySince;
};

Actions step(const Input &input);

// The grown hit area of a rectangle.
inline QRectF grown(const QRectF &r, double by) { return r.adjusted(-by, -by, by, by); }

// How long a folded bar may wait before it looks at the pointer again, with
// the pointer `distance` points away from the area where the bar starts to
// watch closely: as long as a quick hand (3 points a millisecond) needs to
// cross that distance, never less than `shortest` nor more than a second.
// A pointer left far away then costs one look a second, not four.
int idleWaitMs(double distance, int shortest);
// How far a point lies outside a rectangle (0 inside it).
double distanceOutside(const QRectF &r, const QPointF &p);

} // namespace BarPointer
