#pragma once
// The accent colour choices for QML: the picker's list and the colour of a
// stored raw value.

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtQml/qqmlregistration.h>

class Accent : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QStringList allCases READ allCases CONSTANT)
public:
    using QObject::QObject;
    QStringList allCases() const;
    // The colour of a raw value; an unknown value falls back to `fallback`.
    Q_INVOKABLE QColor colorOf(const QString &raw, bool dark, const QColor &systemAccent,
                               const QColor &fallback) const;
};
