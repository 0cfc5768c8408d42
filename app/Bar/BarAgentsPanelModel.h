#pragma once
// The bar's agents panel as QML reads it: the bar's agents grouped by
// project, each row's words, and the reachable part of a row's frame.

#include "Bar/BarAgentsPanel.h"

#include <QtCore/QPointer>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

class BarAgentsPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the bar")
    // Each: name, agents (each: id, kind, title, status, color, help, endHelp).
    Q_PROPERTY(QVariantList projects READ projects NOTIFY changed)
    Q_PROPERTY(QString hoveredRow READ hoveredRow NOTIFY changed)
    Q_PROPERTY(QString usage READ usage NOTIFY changed)
public:
    explicit BarAgentsPanelModel(BarModel *model, QObject *parent = nullptr);

    QVariantList projects() const;
    QString hoveredRow() const;
    QString usage() const;
    // The row's frame cut to the list's visible part, in the same
    // coordinates; an empty rectangle when nothing of it shows.
    Q_INVOKABLE QRectF reachable(const QRectF &row, const QRectF &visibleList) const;

Q_SIGNALS:
    void changed();
    void open(const QString &agentId);
    void end(const QString &agentId);

private:
    QPointer<BarModel> m_model;
};
