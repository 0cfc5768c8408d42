/*
 * Finds the web link of the alert a session works on and carries out the card's buttons through
 * callbacks given by the surface. The link is worked out by free functions over lookups, then
 * handed to the wiring object, which keeps it unchanged. Each callback may be left empty and is
 * tested before use, because calling an empty std::function throws.
 */
#include "Agents/AgentCardWiring.h"

#include "Connectors/Items.h"

#include <QtCore/QVariantMap>

namespace AgentCardLinks {

std::optional<CardAction> link(const std::optional<ItemDetail> &detail, const std::optional<QString> &itemOpenTitle)
{
    if (!detail || !detail->url)
        return std::nullopt;
    const QString scheme = detail->url->scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    // The detail's own title takes precedence over the monitor's.
    const std::optional<QString> title = detail->openTitle ? detail->openTitle : itemOpenTitle;
    if (!title)
        return std::nullopt;
    return CardAction{*title, *detail->url, detail->openingAcknowledges};
}

std::optional<CardAction> of(const QUuid &session, const Lookups &lookups)
{
    const std::optional<AgentRecord> record = lookups.record ? lookups.record(session) : std::nullopt;
    const std::optional<QUuid> alertID = record ? record->alertID() : std::nullopt;
    if (!alertID)
        return std::nullopt;
    for (const WatchAlert &alert : lookups.alerts) {
        if (alert.id != *alertID)
            continue;
        // The first alert with the matching id decides; a failed condition here ends the search.
        if (alert.rows.size() != 1 || !lookups.itemOpenTitle)
            return std::nullopt;
        // The outer optional says whether the monitor is known, the inner one whether it has a
        // title. A known monitor without a title goes on, since the detail may bring its own.
        const std::optional<std::optional<QString>> item = lookups.itemOpenTitle(alert.watchID);
        if (!item)
            return std::nullopt;
        return link(lookups.detail ? lookups.detail(alert) : std::nullopt, *item);
    }
    return std::nullopt;
}

} // namespace AgentCardLinks

AgentCardWiring::AgentCardWiring(const QUuid &session, std::optional<QString> monitorID,
                                 std::optional<CardAction> link, Actions actions, QObject *parent)
    : QObject(parent), m_session(session), m_monitor(std::move(monitorID)), m_link(std::move(link)),
      m_actions(std::move(actions))
{
}

QString AgentCardWiring::openHelpFor(bool bar)
{
    return bar ? QStringLiteral("Open in the Inbox") : QStringLiteral("Open in Quenlark, with its terminal");
}

QVariant AgentCardWiring::link() const
{
    if (!m_link)
        return {};
    return QVariantMap{{QStringLiteral("title"), m_link->title}, {QStringLiteral("url"), m_link->url}};
}

void AgentCardWiring::open()
{
    // The card goes first: what opens takes its place.
    const Actions actions = m_actions;
    // Callbacks and id are copied first so that nothing below reads a member once close() has run,
    // in case closing deletes this object.
    const QUuid session = m_session;
    if (actions.close)
        actions.close();
    if (actions.bar) {
        if (actions.showInbox)
            actions.showInbox(session);
    } else if (actions.openAgentPage) {
        actions.openAgentPage(session);
    }
}

void AgentCardWiring::show(const QString &sessionId)
{
    const QUuid other(sessionId);
    // Text that is no valid UUID parses to null and is ignored, leaving the present card in place.
    if (other.isNull())
        return;
    const auto action = m_actions.bar ? m_actions.showInBar : m_actions.switchCard;
    if (action)
        action(other);
}

void AgentCardWiring::follow()
{
    // Needs a monitor, a link and a callback; if one is missing the call does nothing.
    if (m_monitor && m_link && m_actions.follow)
        m_actions.follow(*m_monitor, *m_link);
}

void AgentCardWiring::close()
{
    // Runs a copy, so the callable outlives this object should the call delete it.
    if (const auto close = m_actions.close)
        close();
}

#include "moc_AgentCardWiring.cpp"
