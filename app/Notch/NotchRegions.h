#pragma once
// Where the live parts of the island lie inside its panel, and where its
// orb, handle and cards are centred. Panel-local coordinates: origin at the
// panel's top-left corner, y downward.

#include "Notch/NotchState.h"

#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QRectF>

class NotchRegions {
public:
    NotchRegions(const NotchState &state, QSizeF panel) : m(state), m_panel(panel) {}

    // A rectangle given by its start and length along the edge, its inset
    // from the screen edge and its depth away from it.
    QRectF edgeRect(double start, double length, double inset, double depth) const;
    QPointF edgePoint(double along, double depth) const;
    double along(QPointF q) const;
    double across(QPointF q) const;

    QRectF notchRect() const;
    QRectF pillRect() const;
    QRectF handleRect() const;
    // The unfolded island without its handles: the notch's height and the
    // body's depth, whether it is unfolded now or not.
    QRectF openRect() const;
    QRectF island() const; // the body with its handles unfolded, the pill folded
    bool isOverOrb(QPointF q) const;
    bool isOverMoveHandle(QPointF q) const;
    std::optional<int> cellIndex(double along) const;
    std::optional<QRectF> tooltipRect(int index) const;
    std::optional<QRectF> agentCardRect() const;
    QRectF resetCardRect(std::optional<int> cellIndex) const;
    std::optional<QRectF> cardRect(int index) const;
    // The live rectangles, in order: the island, a shown agent card, a reset
    // card and the hovered cell's card.
    QList<QRectF> interactive(bool resetAlert, std::optional<int> resetIndex) const;

    // Centres of the orb, the handle and the cards, and how far along the
    // edge a card's tail sits from its centre.
    QPointF orbCentre() const;
    QPointF moveCentre() const;
    double tooltipLength(const NotchCell &cell) const;
    QPointF tooltipCentre(int index) const;
    double tooltipTailOffset(int index) const;
    QPointF resetCardCentre(int index) const;
    double agentCardTailOffset(int index) const;
    QPointF agentCardCentre(int index) const;

private:
    double ring(int index) const;
    QPointF mapped(double along, double depth) const;
    const NotchState &m;
    QSizeF m_panel;
};
