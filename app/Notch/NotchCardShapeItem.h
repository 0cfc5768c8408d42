#pragma once
// A card's chrome: a rounded card and a curved tail that points back at the
// island, drawn as one outline, so the card and its tail share one fill and
// one glass. The item covers card and tail; the tail sits on the side named
// by `direction` ("leading": tail on the right, "trailing": on the left,
// "down": on top, "up": below).

#include <QtGui/QColor>
#include <QtGui/QPainterPath>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickPaintedItem>

namespace NotchCardShape {
// The tail alone, its base on the card's side of `frame`.
QPainterPath tail(const QString &direction, const QRectF &frame);
// The card's body: `rect` less the tail's depth on the tail's side.
QRectF body(const QString &direction, const QRectF &rect);
// Card and tail as one outline, the tail moved `tailOffset` along the side
// (clamped clear of the corners).
QPainterPath silhouette(const QString &direction, const QRectF &rect, double tailOffset);
} // namespace NotchCardShape

class NotchCardShapeItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString direction MEMBER m_direction NOTIFY shapeChanged)
    Q_PROPERTY(double tailOffset MEMBER m_tailOffset NOTIFY shapeChanged)
    Q_PROPERTY(QColor color MEMBER m_color NOTIFY shapeChanged)
    // A hairline around the card (not the tail); transparent for none.
    Q_PROPERTY(QColor borderColor MEMBER m_borderColor NOTIFY shapeChanged)
    // A light edge along the whole outline that makes glass read as glass.
    Q_PROPERTY(QColor rimColor MEMBER m_rimColor NOTIFY shapeChanged)
    // The card's body inside the item, for laying out its content.
    Q_PROPERTY(QRectF bodyRect READ bodyRect NOTIFY shapeChanged)
public:
    explicit NotchCardShapeItem(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;
    QRectF bodyRect() const;

Q_SIGNALS:
    void shapeChanged();

private:
    QString m_direction = QStringLiteral("down");
    double m_tailOffset = 0;
    QColor m_color{0, 0, 0};
    QColor m_borderColor{Qt::transparent};
    QColor m_rimColor{Qt::transparent};
};
