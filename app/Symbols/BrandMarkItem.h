#pragma once
// A provider's drawn mark, `size` square and centred in the item, in the
// mark's own colour (or `color` for marks without one); `known` is false
// when this build draws no mark for the provider, and then nothing is drawn.

#include <QtGui/QColor>
#include <QtQuick/QQuickPaintedItem>

class BrandMarkItem : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QString provider READ provider WRITE setProvider NOTIFY providerChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(bool known READ known NOTIFY providerChanged)
public:
    explicit BrandMarkItem(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;

    QString provider() const { return m_provider; }
    void setProvider(const QString &provider);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    bool known() const;

Q_SIGNALS:
    void providerChanged();
    void colorChanged();

private:
    QString m_provider;
    QColor m_color{Qt::white};
};
