/*
 * Works out what the agents panel shows from the rows it is given, and keeps no state between
 * calls. One part groups the rows by project, another turns a row's status, kind and end behaviour
 * into words, and the last cuts a row's frame to what can be seen.
 */
#include "Bar/BarAgentsPanel.h"

#include "Agents/AgentAdapter.h"

namespace BarAgentsPanel {

QList<Project> projects(const QList<BarModel::Agent> &agents)
{
    QList<Project> groups;
    // Maps a project's name to its position in `groups`. A position stays valid when the list
    // grows and moves its elements, which a pointer would not.
    QHash<QString, qsizetype> index;
    for (const BarModel::Agent &agent : agents) {
        auto found = index.constFind(agent.project);
        if (found == index.cend()) {
            // The size before the append is the position the new group is about to take. Rows of
            // projects a, b, a give group a with two agents, then b with one.
            index.insert(agent.project, groups.size());
            groups.append(Project{agent.project, {agent}});
        } else {
            groups[*found].agents.append(agent);
        }
    }
    return groups;
}

QString statusWord(BarModel::Agent::Status status)
{
    switch (status) {
    case BarModel::Agent::Status::asks: return QStringLiteral("asks you");
    case BarModel::Agent::Status::working: return QStringLiteral("working");
    case BarModel::Agent::Status::done: return QStringLiteral("done");
    case BarModel::Agent::Status::idle: return QStringLiteral("idle");
    }
    return {};
}

QString help(const BarModel::Agent &agent)
{
    const std::optional<AgentKind> kind = AgentKinds::fromRawValue(agent.kind);
    // A kind that is not recognised shows its raw value.
    const QString name = kind ? AgentAdapters::adapter(*kind).name() : agent.kind;
    return name + QStringLiteral(" \u00B7 ") + statusWord(agent.status);
}

QString endHelp(const BarModel::Agent &agent)
{
    return agent.endsProcess ? QStringLiteral("End its process") : QStringLiteral("Put it away");
}

std::optional<QRectF> reachable(const QRectF &row, const QRectF &visibleList)
{
    // A row from 0 to 30 in a list visible from 20 on leaves the part from 20 to 30. A row that
    // only touches the edge leaves no area and counts as hidden.
    const QRectF part = row.intersected(visibleList);
    if (part.isEmpty())
        return std::nullopt;
    return part;
}

} // namespace BarAgentsPanel
