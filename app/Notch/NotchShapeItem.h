#pragma once
// The island's outline filled in the island's colour: the side-notch shape
// on its edge, joined to the hardware notch while folded over one.

#include "Notch/SideNotchShape.h"

#include <QtGui/QColor>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickPaintedItem>

class NotchShapeItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString edge READ edge WRITE setEdge NOTIFY shapeChanged)
    Q_PROPERTY(QSizeF joining READ joining WRITE setJoining NOTIFY shapeChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY shapeChanged)
    // A soft edge this many points wide, outside the shape, for its shadow:
    // the item is that much larger than the shape on every side.
    Q_PROPERTY(double blur READ blur WRITE setBlur NOTIFY shapeChanged)
    // Stroke the outline this wide, dashed in points, instead of filling.
    Q_PROPERTY(double outlineWidth MEMBER m_outlineWidth NOTIFY shapeChanged)
    Q_PROPERTY(double dashOn MEMBER m_dashOn NOTIFY shapeChanged)
    Q_PROPERTY(double dashOff MEMBER m_dashOff NOTIFY shapeChanged)
public:
    explicit NotchShapeItem(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;

    QString edge() const { return NotchEdges::rawValue(m_shape.edge); }
    void setEdge(const QString &edge);
    // The hardware notch joined, in the shape's own points; empty for none.
    QSizeF joining() const;
    void setJoining(QSizeF size);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    double blur() const { return m_blur; }
    void setBlur(double blur);

Q_SIGNALS:
    void shapeChanged();

private:
    SideNotchShape m_shape;
    QColor m_color{0, 0, 0};
    double m_blur = 0;
    double m_outlineWidth = 0;
    double m_dashOn = 0;
    double m_dashOff = 0;
};
