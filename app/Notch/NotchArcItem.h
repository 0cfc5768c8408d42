#pragma once
// One stroked piece of a circle: the ring's track and arcs, the weekly
// ring, the hold arc, the orb's and handle's resting arcs, the handle's
// armed ring and the dotted spinning arc. Fractions run clockwise from three
// o'clock; the circle's centre line lies `inset` inside the item's square.
// An arc that turns is painted once and turned by a rotation animator.

#include <QtGui/QColor>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickPaintedItem>

class QPainterPath;

class NotchArcItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double from MEMBER m_from WRITE setFrom NOTIFY arcChanged)
    Q_PROPERTY(double to MEMBER m_to WRITE setTo NOTIFY arcChanged)
    Q_PROPERTY(double inset MEMBER m_inset WRITE setInset NOTIFY arcChanged)
    Q_PROPERTY(double lineWidth MEMBER m_lineWidth WRITE setLineWidth NOTIFY arcChanged)
    Q_PROPERTY(QColor color MEMBER m_color WRITE setColor NOTIFY arcChanged)
    Q_PROPERTY(bool roundCaps MEMBER m_roundCaps WRITE setRoundCaps NOTIFY arcChanged)
    // Dash lengths in points (0 for a solid line).
    Q_PROPERTY(double dashOn MEMBER m_dashOn WRITE setDashOn NOTIFY arcChanged)
    Q_PROPERTY(double dashOff MEMBER m_dashOff WRITE setDashOff NOTIFY arcChanged)
    Q_PROPERTY(bool filled MEMBER m_filled WRITE setFilled NOTIFY arcChanged)
public:
    explicit NotchArcItem(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;

    // The arc's centre line in a square of `side` points.
    static QPainterPath arcPath(double side, double inset, double from, double to);

    void setFrom(double v);
    void setTo(double v);
    void setInset(double v);
    void setLineWidth(double v);
    void setColor(const QColor &v);
    void setRoundCaps(bool v);
    void setDashOn(double v);
    void setDashOff(double v);
    void setFilled(bool v);

Q_SIGNALS:
    void arcChanged();

private:
    void changed();
    double m_from = 0;
    double m_to = 1;
    double m_inset = 0;
    double m_lineWidth = 2;
    QColor m_color{Qt::white};
    bool m_roundCaps = true;
    double m_dashOn = 0;
    double m_dashOff = 0;
    bool m_filled = false;
};
