#pragma once
// The "pagerduty" connector: six monitor kinds (incidents assigned to you,
// on services or teams, their status changes, long acknowledgements, your
// on-call shifts now and soon) over a user API token on the US or EU region,
// its memory of tested accounts, regions and signed-in users, the facts
// beside a monitor, the pickers, and the items of its rows (read-only: the
// connector never changes anything at PagerDuty).

#include "Connectors/Choices.h"
#include "Connectors/ItemDetailing.h"
#include "Connectors/Items.h"
#include "Connectors/LocallyStoredProviders.h"
#include "Services/PagerDuty/PagerDutyMonitors.h"
#include "Support/Clock.h"

#include <QtCore/QTimeZone>

#include <memory>
#include <mutex>

struct PagerDutyAccount {
    PagerDutyRegion region = PagerDutyRegion::us;
    std::optional<QString> web;
    bool operator==(const PagerDutyAccount &) const = default;
};

// What one provider (and its copies) learns of the accounts behind tokens,
// keyed by the token's SHA-256 digest; tokens themselves are never kept.
class PagerDutyMemory {
public:
    static QString digest(const QString &token);

    std::optional<PagerDutyAccount> tested(const QString &token) const;
    void rememberTested(const PagerDutyAccount &account, const QString &token);

    std::optional<PagerDutyUser> user(const QString &digest, const QDateTime &now) const;
    void setUser(const QString &digest, const PagerDutyUser &user, const QDateTime &read);

    std::optional<PagerDutyRegion> region(const QString &digest) const;
    void setRegion(const QString &digest, PagerDutyRegion region);

private:
    mutable std::mutex m_lock;
    QHash<QString, PagerDutyAccount> m_accounts;
    QHash<QString, std::pair<PagerDutyUser, QDateTime>> m_users;
    QHash<QString, PagerDutyRegion> m_regions;
};

class PagerDutyProvider final : public LocallyStoredProvider, public ItemDetailing, public ChoiceListing {
public:
    PagerDutyProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http,
                      std::shared_ptr<PagerDutyMemory> memory = std::make_shared<PagerDutyMemory>(),
                      NowFunction now = systemNow(), QTimeZone timeZone = QTimeZone::systemTimeZone());

    static const MonitorKind &assigned();
    static const MonitorKind &incidents();
    static const MonitorKind &statusChanges();
    static const MonitorKind &staleAcks();
    static const MonitorKind &onCallNow();
    static const MonitorKind &onCallNext();
    static const MonitorKind &kind(PagerDutyKind kind);

    struct Connection {
        QString key;
        QString place;
        PagerDutyClient client;
    };
    Connection connection(const std::optional<QString> &name) const;
    // The token's region (US first, EU after a refusal) and who it is.
    static std::pair<PagerDutyRegion, PagerDutyMe> whoAmI(const QString &token, std::shared_ptr<HTTPFetching> http);
    PagerDutyUser user(const Connection &connection) const;
    const std::shared_ptr<PagerDutyMemory> &memory() const { return m_memory; }

    // ConnectorProvider
    QString id() const override;
    QString name() const override;
    QString queryLanguage() const override;
    QList<MonitorKind> monitorKinds() const override;
    QList<ConnectorField> fields() const override;
    QList<Connector> connectors() const override;
    QString suggestedName(const FormValues &values) const override;
    ConnectorIdentity test(const FormValues &values) const override;
    QueryAnswer run(const WatchDefinition &definition, const QString &queryTag) const override;
    QList<ItemDetailFact> context(const WatchDefinition &definition) const override;
    std::optional<QString> queryProblem(const QString &kind, const QString &query) const override;

    // LocallyStoredProvider
    LocalConnectorStore store() const override { return m_store; }
    ConnectorDraft draft(const FormValues &values, const QList<StoredConnector> &others) const override;

    // ChoiceListing: "services", "teams", "schedules", "policies", "abilities".
    QList<Choice> choices(const ChoiceList &list, const std::optional<QString> &connector) const override;

    // ItemDetailing (PagerDutyItems.cpp)
    std::optional<ItemDetail> item(const SavedFieldValues &fields, const QString &kind) const override;
    ItemDetail detail(const SavedFieldValues &fields, const QString &kind,
                      const std::optional<QString> &connector) const override;

    // The names of services, policies and schedules in rows, into the name cache.
    static void rememberNames(const ResultSet &rows, const QString &place);

private:
    LocalConnectorStore m_store;
    std::shared_ptr<HTTPFetching> m_http;
    std::shared_ptr<PagerDutyMemory> m_memory;
    NowFunction m_now;
    QTimeZone m_timeZone;
};
