#pragma once
// The chrome every card beside a notch cell wears (its hover card, the
// usage-reset card and the agent card): a card with rounded corners and a
// curved tail that points back at the cell, drawn as one outline so card and
// tail share one fill and one glass. The geometry lives here, the drawing in
// TooltipShapeItem and the layout in TooltipShell.qml.

#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtGui/QPainterPath>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickPaintedItem>

#include <optional>

namespace TooltipGeometry {

// Where the card lies from its cell: "leading" (tail on the card's right),
// "trailing" (on its left), "up" (below it), "down" (above it).
enum class Direction { leading, trailing, up, down };

std::optional<Direction> directionFromRawValue(const QString &raw);
QString rawValue(Direction direction);
bool isHorizontal(Direction direction);

// Design lengths in the tooltips' scale of 110/117.
constexpr double scale = 110.0 / 117.0;
constexpr double tailDepth = 30 * scale;
constexpr double tailBase = 34.8 * scale;
constexpr double cornerRadius = 19.8 * scale;

// The tail stays on the straight part of the card's side (`side` long),
// clear of the rounded corners: the offset from the side's middle, clamped.
double clampedTailOffset(double side, double offset);
// The tail alone in its frame: the base on the card's side, bowing in
// towards a pointed tip.
QPainterPath tailPath(const QRectF &frame, Direction direction);
// The card's body: `rect` (card and tail) less the tail's depth on the
// tail's side.
QRectF body(Direction direction, const QRectF &rect);
// Card and tail as one outline, the tail moved `tailOffset` along the side
// (clamped clear of the corners).
QPainterPath silhouette(Direction direction, const QRectF &rect, double tailOffset);

} // namespace TooltipGeometry

// Card and tail filled in one colour over the item's whole rectangle, with
// an optional light rim along the outline (glass) and a hairline around the
// card alone (reduced transparency).
class TooltipShapeItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString direction READ direction WRITE setDirection NOTIFY shapeChanged)
    Q_PROPERTY(bool horizontal READ horizontal NOTIFY shapeChanged)
    Q_PROPERTY(double tailOffset MEMBER m_tailOffset NOTIFY shapeChanged)
    Q_PROPERTY(QColor color MEMBER m_color NOTIFY shapeChanged)
    Q_PROPERTY(QColor rimColor MEMBER m_rimColor NOTIFY shapeChanged)
    Q_PROPERTY(QColor borderColor MEMBER m_borderColor NOTIFY shapeChanged)
    // The card's body inside the item, for laying out its content.
    Q_PROPERTY(QRectF bodyRect READ bodyRect NOTIFY shapeChanged)
    // The clamped offset the tail is drawn at.
    Q_PROPERTY(double drawnTailOffset READ drawnTailOffset NOTIFY shapeChanged)
    Q_PROPERTY(double depth READ depth CONSTANT)
    Q_PROPERTY(double base READ base CONSTANT)
    Q_PROPERTY(double radius READ radius CONSTANT)
public:
    explicit TooltipShapeItem(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;

    QString direction() const { return TooltipGeometry::rawValue(m_direction); }
    void setDirection(const QString &direction);
    bool horizontal() const { return TooltipGeometry::isHorizontal(m_direction); }
    QRectF bodyRect() const;
    double drawnTailOffset() const;
    static double depth() { return TooltipGeometry::tailDepth; }
    static double base() { return TooltipGeometry::tailBase; }
    static double radius() { return TooltipGeometry::cornerRadius; }

Q_SIGNALS:
    void shapeChanged();

private:
    TooltipGeometry::Direction m_direction = TooltipGeometry::Direction::down;
    double m_tailOffset = 0;
    QColor m_color{0, 0, 0};
    QColor m_rimColor{Qt::transparent};
    QColor m_borderColor{Qt::transparent};
};
