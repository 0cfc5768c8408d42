#pragma once
// The small pictures of the island, drawn with the painter so they look the
// same on every desktop: the symbols (gear, hand, bell with a slash, key,
// ellipsis, sparkles, the check mark in a disc) and a provider's mark (its
// initial on a disc of its brand colour).

#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickPaintedItem>

class NotchGlyphItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name MEMBER m_name WRITE setName NOTIFY glyphChanged)
    Q_PROPERTY(QColor color MEMBER m_color WRITE setColor NOTIFY glyphChanged)
    // The second colour of two-coloured symbols (the check mark's disc).
    Q_PROPERTY(QColor accent MEMBER m_accent WRITE setAccent NOTIFY glyphChanged)
    // The agents of the "agents" glyph, drawn as a stack of their marks;
    // without any it draws sparkles.
    Q_PROPERTY(QStringList agents MEMBER m_agents WRITE setAgents NOTIFY glyphChanged)
public:
    explicit NotchGlyphItem(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;

    void setName(const QString &v);
    void setColor(const QColor &v);
    void setAccent(const QColor &v);
    void setAgents(const QStringList &v);

Q_SIGNALS:
    void glyphChanged();

private:
    QString m_name;
    QColor m_color{Qt::white};
    QColor m_accent{Qt::green};
    QStringList m_agents;
};
