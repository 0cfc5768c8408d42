#pragma once
// The kit's rules for its QML controls, as one singleton.

#include <QtCore/QObject>
#include <QtCore/QVariantList>
#include <QtGui/QColor>
#include <QtQml/qqmlregistration.h>

class Kit : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The desktop's accent colour: focus edges, checked boxes, the cursor.
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    // The settings window's buttons in the desktop's order: {left: [...],
    // right: [...]} of "minimise", "zoom" and "close".
    Q_PROPERTY(QVariantMap windowButtons READ windowButtons CONSTANT)
public:
    using QObject::QObject;

    QColor accent() const;
    QVariantMap windowButtons() const;

    Q_INVOKABLE QVariantList hintRows(const QString &hint) const;
    Q_INVOKABLE bool usesMonospacedFont(bool monospaced, const QString &placeholder, const QString &text) const;
    // Empty when the link has no host.
    Q_INVOKABLE QString linkTitle(const QUrl &link) const;
    // kind: "standard" or "prominent"; size: "small", "regular" or "large".
    Q_INVOKABLE QVariantMap buttonMetrics(const QString &size) const;
    Q_INVOKABLE QColor buttonFill(const QString &kind, bool hovered, bool pressed) const;
    Q_INVOKABLE QColor buttonForeground(const QString &kind, bool destructive, bool hovered) const;
    Q_INVOKABLE QColor iconButtonFill(bool hovered, bool pressed) const;
    Q_INVOKABLE QColor iconButtonForeground(bool destructive, bool hovered) const;
    Q_INVOKABLE bool takesHover(bool enabled, bool inside) const;
    Q_INVOKABLE bool footerShowsMessage(const QString &message) const;
    Q_INVOKABLE QString footerSymbol(bool isError, const QString &symbol) const;
    Q_INVOKABLE QString deletionTitle(const QString &name) const;
    // count < 0: none.
    Q_INVOKABLE QString countedLabel(const QString &title, qint64 count) const;
};
