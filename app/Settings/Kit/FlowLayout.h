/*
 * Declares a Qt Quick item whose layout is deferred: the setters and the overridden change
 * handlers ask for a polish, and updatePolish does the arranging. Parents can size themselves from
 * the implicit size it sets.
 */
#pragma once
// A container that wraps its children like words (chips, tokens, the token
// field's input), by their implicit sizes.

#include <QtQuick/QQuickItem>

class FlowLayout : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)
    Q_PROPERTY(qreal lineSpacing READ lineSpacing WRITE setLineSpacing NOTIFY lineSpacingChanged)
public:
    explicit FlowLayout(QQuickItem *parent = nullptr);

    qreal spacing() const { return m_spacing; }
    void setSpacing(qreal spacing);
    qreal lineSpacing() const { return m_lineSpacing; }
    void setLineSpacing(qreal spacing);

Q_SIGNALS:
    void spacingChanged();
    void lineSpacingChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void updatePolish() override;

private:
    // Connects one child's implicit size and visibility to polish; itemChange calls it on adding
    // and undoes it on removal.
    void watch(QQuickItem *child);

    qreal m_spacing = 4;
    qreal m_lineSpacing = 4;
};
