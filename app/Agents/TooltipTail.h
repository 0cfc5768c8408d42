#pragma once
// The chrome every hover card of a notch cell shares (the agent card too):
// a card with rounded corners and a curved tail that points back at the
// cell. The geometry lives here, the drawing in TooltipTailItem and the
// layout in TooltipShell.qml. This platform has no glass material, so card
// and tail are always the opaque card colour.

#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtGui/QPainterPath>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickPaintedItem>

#include <optional>

namespace TooltipGeometry {

enum class Direction { leading, trailing, up, down };

std::optional<Direction> directionFromRawValue(const QString &raw);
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

} // namespace TooltipGeometry

// The tail of a notch card, filled in one colour. Its frame is the tail's
// depth by its base (turned for up and down); `side` and `offset` give the
// clamped offset the shell moves it by.
class TooltipTailItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString direction READ direction WRITE setDirection NOTIFY directionChanged)
    Q_PROPERTY(bool horizontal READ horizontal NOTIFY directionChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(double side MEMBER m_side NOTIFY offsetChanged)
    Q_PROPERTY(double offset MEMBER m_offset NOTIFY offsetChanged)
    Q_PROPERTY(double clampedOffset READ clampedOffset NOTIFY offsetChanged)
    Q_PROPERTY(double depth READ depth CONSTANT)
    Q_PROPERTY(double base READ base CONSTANT)
    Q_PROPERTY(double radius READ radius CONSTANT)
public:
    explicit TooltipTailItem(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;

    QString direction() const;
    void setDirection(const QString &direction);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    double clampedOffset() const { return TooltipGeometry::clampedTailOffset(m_side, m_offset); }
    bool horizontal() const { return TooltipGeometry::isHorizontal(m_direction); }
    static double depth() { return TooltipGeometry::tailDepth; }
    static double base() { return TooltipGeometry::tailBase; }
    static double radius() { return TooltipGeometry::cornerRadius; }

Q_SIGNALS:
    void directionChanged();
    void colorChanged();
    void offsetChanged();

private:
    TooltipGeometry::Direction m_direction = TooltipGeometry::Direction::down;
    QColor m_color{0, 0, 0};
    double m_side = 0;
    double m_offset = 0;
};
