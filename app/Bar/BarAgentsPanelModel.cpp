/*
 * Hands the bar's model to QML as plain lists and strings. Nothing is cached: each read builds its
 * value afresh from the model, and the model's changed signal is passed on so that QML reads all
 * three properties again. The model is not owned here, and once it is gone the getters return
 * empty values.
 */
#include "Bar/BarAgentsPanelModel.h"

#include <QtCore/QVariantMap>

BarAgentsPanelModel::BarAgentsPanelModel(BarModel *model, QObject *parent) : QObject(parent), m_model(model)
{
    // The null check matters because connecting from a null sender only produces a warning.
    if (model)
        connect(model, &BarModel::changed, this, &BarAgentsPanelModel::changed);
}

QVariantList BarAgentsPanelModel::projects() const
{
    QVariantList list;
    // The guarded pointer turns null when the model is destroyed, so this also covers a panel that
    // outlives it.
    if (!m_model)
        return list;
    for (const BarAgentsPanel::Project &project : BarAgentsPanel::projects(m_model->agents)) {
        QVariantList agents;
        // The keys are the names QML reads, so renaming one here breaks the delegate without a
        // compile error.
        for (const BarModel::Agent &agent : project.agents)
            agents.append(QVariantMap{
                {QStringLiteral("id"), agent.id},
                {QStringLiteral("kind"), agent.kind},
                {QStringLiteral("title"), agent.title},
                {QStringLiteral("status"), BarAgentsPanel::statusWord(agent.status)},
                {QStringLiteral("color"), BarTone::status(agent.status)},
                {QStringLiteral("help"), BarAgentsPanel::help(agent)},
                {QStringLiteral("endHelp"), BarAgentsPanel::endHelp(agent)},
            });
        list.append(QVariantMap{{QStringLiteral("name"), project.name}, {QStringLiteral("agents"), agents}});
    }
    return list;
}

QString BarAgentsPanelModel::hoveredRow() const
{
    // QML gets an empty string where the model holds no value, so the two cases look the same to
    // it.
    return m_model && m_model->hoveredRow ? *m_model->hoveredRow : QString();
}

QString BarAgentsPanelModel::usage() const
{
    return m_model && m_model->usage ? *m_model->usage : QString();
}

QRectF BarAgentsPanelModel::reachable(const QRectF &row, const QRectF &visibleList) const
{
    // QML has no optional to test, so "nothing shows" becomes an empty rectangle.
    return BarAgentsPanel::reachable(row, visibleList).value_or(QRectF());
}

#include "moc_BarAgentsPanelModel.cpp"
