#pragma once
// A soft shadow under a rounded rectangle: the rectangle inset by `blur` on
// every side, filled with `color` and blurred by `blur`. Place it over the
// shape's rectangle grown by `blur` (plus the shadow's offset).

#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickPaintedItem>

class SoftShadow : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY shadowChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY shadowChanged)
    Q_PROPERTY(qreal blur READ blur WRITE setBlur NOTIFY shadowChanged)
public:
    explicit SoftShadow(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    qreal blur() const { return m_blur; }
    void setBlur(qreal blur);

    // The shadow's coverage, as an image of that many device pixels.
    static QImage render(QSize pixels, qreal radius, qreal blur, qreal ratio);

Q_SIGNALS:
    void shadowChanged();

private:
    QColor m_color{0, 0, 0, 90};
    qreal m_radius = 12;
    qreal m_blur = 8;
    QImage m_cache;
    QSize m_cacheSize;
    qreal m_cacheRadius = -1, m_cacheBlur = -1, m_cacheRatio = 0;
};
