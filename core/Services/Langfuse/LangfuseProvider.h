#pragma once
// The "langfuse" connector: LLM errors, cost and latency over a limit, low
// evaluation scores and negative feedback of one Langfuse project, over its
// key pair on a cloud region or a self-hosted address; its form, the sign-in
// test, the facts beside a monitor and the items of its rows.

#include "Connectors/ItemDetailing.h"
#include "Connectors/ItemFields.h"
#include "Connectors/Items.h"
#include "Connectors/LocallyStoredProviders.h"
#include "Connectors/NameCache.h"
#include "Services/Langfuse/LangfuseMonitors.h"
#include "Support/Clock.h"

class LangfuseProvider final : public LocallyStoredProvider, public ItemDetailing {
public:
    LangfuseProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NameCache *names,
                     NowFunction now = systemNow());

    static const MonitorKind &errors();
    static const MonitorKind &cost();
    static const MonitorKind &latency();
    static const MonitorKind &scores();
    static const MonitorKind &feedback();

    static std::unique_ptr<LangfuseMonitor> monitor(const QString &kind, const QString &query, const QDateTime &now);
    static std::optional<LangfusePlace> place(const StoredConnector &connector);
    LangfuseClient client(const std::optional<QString> &name) const;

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

    // LocallyStoredProvider: a kept secret key only goes back to its own place and public key.
    LocalConnectorStore store() const override { return m_store; }
    ConnectorDraft draft(const FormValues &values, const QList<StoredConnector> &others) const override;
    QStringList keptSecretDestinations() const override
    {
        return {QStringLiteral("region"), QStringLiteral("address"), QStringLiteral("publicKey")};
    }

    // ItemDetailing (LangfuseItems.cpp)
    std::optional<ItemDetail> item(const SavedFieldValues &fields, const QString &kind) const override;
    ItemDetail detail(const SavedFieldValues &fields, const QString &kind,
                      const std::optional<QString> &connector) const override;

private:
    std::optional<QString> listing(const StoredConnector &stored) const;

    LocalConnectorStore m_store;
    std::shared_ptr<HTTPFetching> m_http;
    NameCache *m_names;
    NowFunction m_now;
};

namespace LangfuseItems {
std::optional<ItemDetail> error(const SavedFields &row);
std::optional<ItemDetail> crossing(const SavedFields &row);
std::optional<ItemDetail> score(const SavedFields &row, bool feedback);
ItemDetail error(const QString &id, const QString &trace, const SavedFields &row, const LangfuseClient &client);
// With a missing value the crossing keeps its warning: only a value seen
// under the limit is "Back under".
ItemDetail crossing(const LangfuseMetric &metric, const SavedFields &row, const LangfuseClient &client);
ItemDetail score(const QString &id, const SavedFields &row, bool feedback, const LangfuseClient &client);
} // namespace LangfuseItems
