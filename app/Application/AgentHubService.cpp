/*
 * Puts the agent hub behind the interface the start-up uses. The constructor collects what the hub
 * needs from the watch center and the process, then builds the hub and the view adapter on top of
 * it. After that the methods mostly translate: kind names and session IDs arrive as text, are
 * parsed to typed values and passed on to the hub, and its answers go back as text.
 */
#include "Application/AgentHubService.h"

#include "Agents/AgentHubAdapter.h"
#include "Agents/Hub/AgentHub.h"
#include "Agents/Hub/AgentSubjects.h"
#include "Items/ItemDetailStore.h"

#include "Agents/AgentAdapter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QProcessEnvironment>

namespace {

class HubService final : public AgentHubbing {
public:
    explicit HubService(WatchCenter &center)
    {
        AgentHub::Services services;
        services.paths = center.paths();
        // The brief takes the item details the alert pages already loaded.
        services.subjects = watchCenterSubjects(center, [](const QUuid &alert, const QString &row) {
            // A row without an entry, or one whose load is in another state than loaded, gives no
            // detail.
            const auto load = ItemDetailStore::shared().load(ItemDetailStore::Key{alert, row});
            return load && load->state == ItemDetailStore::Load::State::loaded ? load->detail : std::nullopt;
        });
        const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
        // Copied once here, so later changes to the process environment do not reach this map.
        for (const QString &name : system.keys())
            services.environment.insert(name, system.value(name));
        services.home = QDir::homePath();
        services.defaults = center.defaults();
        services.executable = QCoreApplication::applicationFilePath();
        // The services are moved away here, so every field has to be filled above this line.
        m_hub = std::make_unique<AgentHub>(std::move(services));
        m_viewing = std::make_unique<AgentHubAdapter>(*m_hub);
    }

    void start() override { m_hub->start(); }
    void stopAll() override { m_hub->stopAll(); }
    bool isMissing(const QString &kind) const override
    {
        const auto found = AgentKinds::fromRawValue(kind);
        // A kind name that cannot be parsed counts as missing, without asking the hub.
        return !found || m_hub->isMissing(*found);
    }
    std::optional<QString> session(const QString &kind, const std::optional<QUuid> &alert,
                                   const QString &monitorID) override
    {
        const auto found = AgentKinds::fromRawValue(kind);
        if (!found)
            return std::nullopt;
        // A given alert wins; the monitor ID is looked up only when there is none.
        const auto subject = alert ? AgentRecord::Subject::forAlert(*alert) : m_hub->subject(monitorID);
        // IDs leave without braces here and in recordIDs(); QUuid::fromString reads that form back
        // in the other methods.
        return m_hub->session(*found, subject).toString(QUuid::WithoutBraces);
    }
    std::optional<Record> record(const QString &sessionID) const override
    {
        // Text that is no UUID parses to the null QUuid, and the hub is asked for that.
        const auto found = m_hub->record(QUuid::fromString(sessionID));
        if (!found)
            return std::nullopt;
        return Record{sessionID, found->monitorID, found->alertID()};
    }
    void focus(const QString &sessionID) override { m_hub->requestFocus(QUuid::fromString(sessionID)); }
    QStringList available() const override
    {
        QStringList names;
        for (AgentKind kind : m_hub->available())
            names.append(AgentAdapters::adapter(kind).shortName());
        return names;
    }
    QStringList recordIDs() const override
    {
        QStringList ids;
        for (const AgentRecord &record : m_hub->records())
            ids.append(record.id.toString(QUuid::WithoutBraces));
        return ids;
    }
    void resume(const QString &sessionID) override { m_hub->resume(QUuid::fromString(sessionID)); }
    // The service keeps ownership of the hub and the adapter, so both pointers are good only while
    // it lives.
    AgentHub *agentHub() override { return m_hub.get(); }
    AgentHubViewing *viewing() override { return m_viewing.get(); }

private:
    std::unique_ptr<AgentHub> m_hub;
    // Made after the hub and gone before it.
    std::unique_ptr<AgentHubAdapter> m_viewing;
};

} // namespace

std::function<std::shared_ptr<AgentHubbing>(WatchCenter &)> AgentHubService::maker()
{
    return [](WatchCenter &center) { return std::make_shared<HubService>(center); };
}
