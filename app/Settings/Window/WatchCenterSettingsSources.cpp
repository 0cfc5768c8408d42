/*
 * Answers the settings window's questions by reading the watch center at the moment of each call
 * and copying what it finds into small fact values. The count of new alerts is the exception: it
 * is kept as a number, taken in the constructor and again on each alertsChanged before `changed`
 * goes out. Agent answers come from a process-wide pointer that is read once, at construction, so
 * setAgentFacts has to run before that.
 */
#include "Settings/Window/WatchCenterSettingsSources.h"

#include "Settings/Alerts/AlertPageRules.h"
#include "Settings/Monitors/MonitorPageModel.h"
#include "Settings/Monitors/MonitorsPaneModel.h"
#include "WatchCenter/WatchCenter.h"

#include <algorithm>

namespace {
QPointer<SettingsAgentFacts> &installedAgentFacts()
{
    // Being a QPointer, this turns null by itself when the facts object is destroyed; nothing here
    // owns that object.
    static QPointer<SettingsAgentFacts> facts;
    return facts;
}
} // namespace

WatchCenterSettingsSources::WatchCenterSettingsSources(WatchCenter &center,
                                                       std::function<ConnectorRegistry()> registry, QObject *parent)
    : SettingsSources(parent), m_center(center), m_registry(std::move(registry))
{
    countNewAlerts();
    connect(&m_center, &WatchCenter::itemsChanged, this, &SettingsSources::changed);
    connect(&m_center, &WatchCenter::alertsChanged, this, [this] {
        // Recounted before the signal, so a listener that calls newAlertCount() from its slot
        // already gets the new number.
        countNewAlerts();
        Q_EMIT changed();
    });
    // Facts installed after this point do not reach this object: the pointer is copied and never
    // looked up again.
    m_agents = installedAgentFacts();
    if (m_agents)
        connect(m_agents.data(), &SettingsAgentFacts::changed, this, &SettingsSources::changed);
}

void WatchCenterSettingsSources::setAgentFacts(SettingsAgentFacts *facts)
{
    installedAgentFacts() = facts;
}

qsizetype WatchCenterSettingsSources::liveAgents() const
{
    return m_agents ? m_agents->live() : 0;
}

bool WatchCenterSettingsSources::agentNeedsYou() const
{
    return m_agents && m_agents->needsYou();
}

std::optional<QString> WatchCenterSettingsSources::agentTitle(const QUuid &session) const
{
    return m_agents ? m_agents->title(session) : std::nullopt;
}

QString WatchCenterSettingsSources::agentSubtitle(const QUuid &session) const
{
    return m_agents ? m_agents->subtitle(session) : QString();
}

QList<MonitorFact> WatchCenterSettingsSources::monitors() const
{
    QList<MonitorFact> facts;
    for (const WatchCenter::Item &item : m_center.items())
        facts.append({item.id, item.name, item.kind});
    return facts;
}

qsizetype WatchCenterSettingsSources::monitorCount() const
{
    return m_center.items().size();
}

qsizetype WatchCenterSettingsSources::alertCount() const
{
    return m_center.alerts().size();
}

// The center answers with a pointer that is null for an unknown id; the fields are copied out so
// that no pointer into the center leaves this class.
std::optional<MonitorFact> WatchCenterSettingsSources::monitor(const QString &id) const
{
    const WatchCenter::Item *item = m_center.item(id);
    return item ? std::optional(MonitorFact{item->id, item->name, item->kind}) : std::nullopt;
}

std::optional<AlertFact> WatchCenterSettingsSources::alert(const QUuid &id) const
{
    for (const WatchAlert &alert : m_center.alerts())
        if (alert.id == id)
            return AlertFact{alert.id, alert.watchID, alert.title(), alert.isNew()};
    return std::nullopt;
}

void WatchCenterSettingsSources::countNewAlerts()
{
    m_newAlerts = std::count_if(m_center.alerts().cbegin(), m_center.alerts().cend(),
                                [](const WatchAlert &alert) { return alert.isNew(); });
}

QList<AlertFact> WatchCenterSettingsSources::alerts() const
{
    QList<AlertFact> facts;
    for (const WatchAlert &alert : m_center.alerts())
        facts.append({alert.id, alert.watchID, alert.title(), alert.isNew()});
    return facts;
}

QString WatchCenterSettingsSources::monitorSubtitle(const QString &id) const
{
    const WatchCenter::Item *item = m_center.item(id);
    return item ? MonitorPageModel::subtitle(*item, m_center) : QString();
}

// Searches the alerts themselves, since the subtitle needs the whole alert and not the few fields
// of an AlertFact. An unknown id gives an empty string.
QString WatchCenterSettingsSources::alertSubtitle(const QUuid &id) const
{
    for (const WatchAlert &alert : m_center.alerts())
        if (alert.id == id)
            return AlertPageRules::subtitle(alert, QTimeZone::systemTimeZone());
    return {};
}

std::optional<QString> WatchCenterSettingsSources::providerName(const QString &provider) const
{
    // Checked first because calling an empty std::function throws. The registry is built anew for
    // each question.
    if (!m_registry)
        return std::nullopt;
    const auto found = m_registry().provider(provider);
    return found ? std::optional<QString>(found->name()) : std::nullopt;
}

// Three answers: nullopt when there is no registry or no such provider, true at the first secret
// field, false for a known provider without one.
std::optional<bool> WatchCenterSettingsSources::providerHasSecret(const QString &provider) const
{
    if (!m_registry)
        return std::nullopt;
    const auto found = m_registry().provider(provider);
    if (!found)
        return std::nullopt;
    for (const ConnectorField &field : found->fields())
        if (field.kind.type == ConnectorField::Kind::Type::secret)
            return true;
    return false;
}

#include "moc_WatchCenterSettingsSources.cpp"
