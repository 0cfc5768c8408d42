#pragma once
// The inbox views' reach to the agents' marks: each agent's colour and sign
// (the inbox draws agents without the agent views' module).

#include <QtCore/QObject>
#include <QtGui/QColor>
#include <QtQml/qqmlregistration.h>

class InboxAgentMarks : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE static QColor color(const QString &kind);
    Q_INVOKABLE static QString sign(const QString &kind);
    Q_INVOKABLE static QString symbol(const QString &kind);
};
