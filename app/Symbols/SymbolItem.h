#pragma once
// A symbol drawn in one colour, `size` square (its implicit size) and
// centred in the item, or smaller when the item is; rendered at the window's
// device pixel ratio.

#include <QtGui/QColor>
#include <QtQuick/QQuickPaintedItem>

class SymbolItem : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY sizeChanged)
    // How much larger than `size` the drawing is: a text glyph of a font's
    // size fills more of its box than our drawings, which keep a margin, so
    // symbols set in a font's size use about 1.25.
    Q_PROPERTY(qreal optical READ optical WRITE setOptical NOTIFY sizeChanged)
    // Stroke weight: 1 regular; semibold sets 1.25.
    Q_PROPERTY(qreal weight READ weight WRITE setWeight NOTIFY weightChanged)
    Q_PROPERTY(bool semibold READ semibold WRITE setSemibold NOTIFY weightChanged)
    // Whether the name has a drawing.
    Q_PROPERTY(bool known READ known NOTIFY nameChanged)
public:
    explicit SymbolItem(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;

    QString name() const { return m_name; }
    void setName(const QString &name);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal size() const { return m_size; }
    void setSize(qreal size);
    qreal optical() const { return m_optical; }
    void setOptical(qreal optical);
    qreal weight() const { return m_weight; }
    void setWeight(qreal weight);
    bool semibold() const { return m_weight > 1.0; }
    void setSemibold(bool semibold) { setWeight(semibold ? 1.25 : 1.0); }
    bool known() const;

Q_SIGNALS:
    void nameChanged();
    void colorChanged();
    void sizeChanged();
    void weightChanged();

private:
    QString m_name;
    QColor m_color{Qt::black};
    qreal m_size = 16;
    qreal m_optical = 1.0;
    qreal m_weight = 1.0;
};
