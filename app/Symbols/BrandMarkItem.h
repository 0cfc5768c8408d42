#pragma once
// A provider's drawn mark, the largest square centred in the item, in the
// provider's tint; an id no connector has (`known` false) shows the neutral
// globe in `color`, the caller's secondary ink.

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
