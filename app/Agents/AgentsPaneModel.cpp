/*
 * Turns the hub's records, figures and setups into lists of maps for QML. Nothing is cached: each
 * getter asks the hub afresh, and the changed signal makes QML read them again after a change of
 * hub, filter or route. The model itself owns only the route and the filter, while the choosing,
 * counting and wording lie in AgentsPaneRules. Without a hub, rows and figures are empty, but
 * agents() still lists each kind.
 */
#include "Agents/AgentsPaneModel.h"

#include "Agents/AgentsPaneRules.h"

#include <QtCore/QVariantMap>

AgentsPaneModel::AgentsPaneModel(QObject *parent) : QObject(parent)
{
    auto *views = AgentViews::instance();
    // Runs on each installed signal, which setting the terminal view sends too. The unique
    // connection keeps the same hub from being connected twice, which would double each update.
    auto follow = [this, views] {
        if (views->hub())
            connect(views->hub(), &AgentHubViewing::changed, this, &AgentsPaneModel::changed, Qt::UniqueConnection);
        Q_EMIT changed();
    };
    connect(views, &AgentViews::installed, this, follow);
    // Covers a hub installed before this model was made, for which no further signal may come.
    follow();
}

void AgentsPaneModel::setRoute(const QString &route)
{
    if (route == m_route)
        return;
    m_route = route;
    // The list is made afresh when it comes back: Active again.
    if (route.isEmpty())
        m_archived = false;
    Q_EMIT routeChanged();
    // The filter may have been reset above, and its property is notified by this signal rather
    // than by routeChanged.
    Q_EMIT changed();
}

void AgentsPaneModel::setFilter(const QString &filter)
{
    // Any value other than "archived" selects the active sessions.
    const bool archived = filter == QLatin1String("archived");
    if (archived == m_archived)
        return;
    m_archived = archived;
    Q_EMIT changed();
}

// Archived sessions count as well, so this is false only when there is no session at all, not when
// the chosen filter is empty.
bool AgentsPaneModel::hasRecords() const
{
    AgentHubViewing *hub = AgentViews::instance()->hub();
    return hub && !hub->records().isEmpty();
}

QVariantList AgentsPaneModel::rows() const
{
    AgentHubViewing *hub = AgentViews::instance()->hub();
    QVariantList list;
    if (!hub)
        return list;
    // Read once, so the running times of all rows are measured against the same moment.
    const QDateTime now = AgentViews::now();
    for (const AgentRecord &record : AgentsPaneRules::filtered(hub->records(), m_archived)) {
        const AgentState state = hub->state(record.id);
        // The subject is "monitor" for each record without an alert ID.
        list.append(QVariantMap{
            {QStringLiteral("id"), record.id.toString(QUuid::WithoutBraces)},
            {QStringLiteral("kind"), AgentKinds::rawValue(record.kind)},
            {QStringLiteral("title"), record.title},
            {QStringLiteral("runs"), state.runs()},
            {QStringLiteral("detail"), AgentsPaneRules::rowDetail(record, state, hub->usage(record.id), now,
                                                                  QTimeZone::systemTimeZone(), QLocale())},
            {QStringLiteral("word"), state.word()},
            {QStringLiteral("capsuleTone"), AgentStateTone::capsule(state)},
            {QStringLiteral("ringTone"), AgentStateTone::ring(state)},
            {QStringLiteral("subject"), record.alertID() ? QStringLiteral("alert") : QStringLiteral("monitor")},
        });
    }
    return list;
}

QVariantList AgentsPaneModel::filterOptions() const
{
    AgentHubViewing *hub = AgentViews::instance()->hub();
    // Both counts come from the full list, whichever filter is chosen; without a hub they are 0.
    const QList<AgentRecord> records = hub ? hub->records() : QList<AgentRecord>();
    return {
        QVariantMap{{QStringLiteral("id"), QStringLiteral("active")}, {QStringLiteral("title"), QStringLiteral("Active")},
                    {QStringLiteral("count"), qint64(AgentsPaneRules::count(records, false))}},
        QVariantMap{{QStringLiteral("id"), QStringLiteral("archived")},
                    {QStringLiteral("title"), QStringLiteral("Archived")},
                    {QStringLiteral("count"), qint64(AgentsPaneRules::count(records, true))}},
    };
}

QString AgentsPaneModel::emptyFilterText() const
{
    return AgentsPaneRules::emptyFilterText(m_archived);
}

QVariantList AgentsPaneModel::figures() const
{
    AgentHubViewing *hub = AgentViews::instance()->hub();
    QVariantList list;
    if (!hub)
        return list;
    for (const AgentsPaneRules::Figure &figure : AgentsPaneRules::strip(hub->recent(AgentViews::now())))
        list.append(QVariantMap{{QStringLiteral("value"), figure.value}, {QStringLiteral("label"), figure.label}});
    return list;
}

QVariantList AgentsPaneModel::agents() const
{
    AgentHubViewing *hub = AgentViews::instance()->hub();
    const QHash<AgentKind, AgentSetupState> setups = hub ? hub->setups() : QHash<AgentKind, AgentSetupState>();
    QVariantList list;
    for (AgentKind kind : AgentKinds::allCases()) {
        const AgentAdapter &adapter = AgentAdapters::adapter(kind);
        // A kind the hub has not reported is passed as empty and reads "Checking"; a bare value()
        // would hand over a default state as if it had been found.
        const auto capsule = AgentsPaneRules::setupCapsule(
            setups.contains(kind) ? std::optional<AgentSetupState>(setups.value(kind)) : std::nullopt);
        list.append(QVariantMap{
            {QStringLiteral("kind"), AgentKinds::rawValue(kind)},
            {QStringLiteral("name"), adapter.name()},
            {QStringLiteral("command"), adapter.command()},
            {QStringLiteral("capsule"), capsule.text},
            {QStringLiteral("tone"), capsule.tone},
            {QStringLiteral("dot"), capsule.dot},
        });
    }
    return list;
}

#include "moc_AgentsPaneModel.cpp"
