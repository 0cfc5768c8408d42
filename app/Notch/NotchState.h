#pragma once
// The island's state as plain values, and every size and position that
// follows from it. The view model publishes this state; the controller and
// the views read the geometry from it. Lengths along the edge and in depth
// from the screen edge; shape space is the island at scale 1, panel space
// the panel's points (the shape scaled and preceded by the slack).

#include "Bar/NotchEdge.h"
#include "Notch/NotchCell.h"
#include "Notch/NotchLayout.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QSizeF>

#include <functional>
#include <optional>

struct HardwareNotch {
    double width = 0;
    double height = 0;
    bool operator==(const HardwareNotch &) const = default;
};

// New alerts, agents at work and the end of a running mute, drawn beside a
// folded island over a hardware notch.
struct RestingBadge {
    int alerts = 0;
    int agents = 0;
    std::optional<QDateTime> mutedUntil;
    bool operator==(const RestingBadge &) const = default;
};

struct NotchAgentSession {
    QString cellId;
    QString sessionId;
    bool operator==(const NotchAgentSession &) const = default;
};

struct AlongRange {
    double lo = 0;
    double hi = 0;
    bool operator==(const AlongRange &) const = default;
};

namespace NotchPlacement {
// An island's length along its edge and depth into the screen as a window size.
QSizeF panelSize(NotchEdge edge, double length, double depth);
} // namespace NotchPlacement

class NotchState {
public:
    NotchEdge edge = NotchEdge::right;
    double sizeScale = 1.0;
    QList<NotchCell> cells;
    QHash<QString, int> sessionCounts; // sessions listed under a cell's key
    QHash<QString, QList<AgentSession>> sessions; // the rows a cell's card lists, per cell key
    std::optional<HardwareNotch> hardwareNotch;
    QSizeF screenSize{0, 0};
    std::optional<RestingBadge> restingBadge;
    bool isExpanded = false;
    bool isPinned = false;
    bool isAlwaysOn = false;
    bool showsMoveHandle = true;
    std::optional<int> hoveredIndex;
    std::optional<NotchAgentSession> agentSession;
    QSizeF agentCardSize{560, 96};
    double agentCardRingInset = 32;
    std::optional<AlongRange> visibleAlongRange;
    bool deepSeekPricingEnabled = true;
    double alongOffset = 0;
    // What the views draw besides the cells themselves.
    QHash<QString, NotchActivity> activities; // per cell key
    QSet<QString> refreshing;                 // cell keys with a check running
    WeeklyRing weeklyRing = WeeklyRing::off;
    bool weeklyRingDashed = false;
    std::optional<QString> dividerBefore;     // the cell that a divider precedes
    std::optional<QString> activeResetProvider;
    // The reset card's body length as its content measured it (105u until
    // then): a title that wraps or a reset line makes it longer.
    std::optional<double> resetCardHeight;
    double watchLimit = 0.5;
    double criticalLimit = 0.7;

    NotchLayout::Lines lines = NotchLayout::systemLines();
    // Body text height; the system font's by default, a fake in tests.
    std::function<double(const QString &)> textHeight = NotchLayout::bodyTextHeight;

    int cellCount() const { return int(cells.size()); }

    // Publishing cells keeps the hovered cell hovered wherever it moved, and
    // forgets the hover when the cell is gone. Answers whether the hover changed.
    bool updateCells(QList<NotchCell> next);
    const NotchCell *hoveredCell() const;
    std::optional<NotchActivity> activity(const NotchCell &cell) const;
    bool isRefreshing(const NotchCell &cell) const { return refreshing.contains(cell.key()); }
    std::optional<int> agentSessionIndex() const;
    bool showsAgentSession() const;
    // The agent card's height follows its content, within 96 ... 400.
    static double fittedAgentCardHeight(double content);

    // Geometry.
    std::optional<HardwareNotch> joinedNotch() const;
    double endSpread(int k) const;
    double cellSpacing(int k) const;
    double cellPitch() const;
    double shapeLength(int k) const;
    double slack(int k) const;
    QSizeF panelSize(int k) const;
    QSizeF panelSize() const { return panelSize(cellCount()); }
    double restingLength() const;
    double restingDepth() const;
    double wakeLength() const;
    double wakeDepth() const;
    double notchLength() const;
    double notchDepth() const;
    double notchDrawnDepth() const;
    double ringCenter(int index) const;
    static constexpr double moveAlong = 0;
    static constexpr double trailingExtent = 29;
    bool isOnOrbHandle(double along, double across) const;
    bool isOnMoveHandle(double along, double across) const;
    double tooltipAlong(int index, double length) const;
    QSizeF agentCardExtent() const; // width = along, height = across
    double agentCardAlong(int index) const;

    // Card sizing.
    bool hasTokenUsage() const;
    bool hasPlan() const;
    bool hasResetCredits() const;
    bool hasAgentCards() const;
    std::pair<int, int> linesAboveList() const;
    double cardHeight(const NotchCell &cell, int sessions, int cap) const;
    double cardHeight(const NotchCell &cell) const;
    double contentCardHeight(int cap) const;
    double cardBudget(int k) const;
    int sessionCap(int k) const;
    // Emptied whenever the cells, the language or the clock change.
    void forgetCardHeights() const { m_cardHeights.clear(); }

private:
    double content(int k, double spacing) const;
    double referenceCard(int k) const;
    mutable QHash<int, double> m_cardHeights;
};
