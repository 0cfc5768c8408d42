#pragma once
// The "datadog" connector: monitors alerting, incidents and a metric
// threshold over an API key and an application key on one of Datadog's
// sites; its form, the sign-in test, the facts beside a monitor and the
// items of its rows.

#include "Connectors/ItemDetailing.h"
#include "Connectors/Items.h"
#include "Connectors/LocallyStoredProviders.h"
#include "Services/Datadog/DatadogMonitors.h"
#include "Support/Clock.h"

class DatadogProvider final : public LocallyStoredProvider, public ItemDetailing {
public:
    DatadogProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NowFunction now = systemNow());

    static const MonitorKind &monitors();
    static const MonitorKind &incidents();
    static const MonitorKind &metric();
    static const KindTable<DatadogClient> &kinds();

    // The runnable query of a kind; the query's DatadogError otherwise.
    static std::unique_ptr<DatadogCheck> check(const QString &kind, const QString &body, const QDateTime &now = {});
    // The saved connector's client (the default one without a name).
    DatadogClient client(const std::optional<QString> &name) const;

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

    // LocallyStoredProvider: a kept pair of keys only goes back to its own site.
    LocalConnectorStore store() const override { return m_store; }
    ConnectorDraft draft(const FormValues &values, const QList<StoredConnector> &others) const override;
    QStringList keptSecretDestinations() const override { return {QStringLiteral("site")}; }

    // ItemDetailing (DatadogItems.cpp)
    std::optional<ItemDetail> item(const SavedFieldValues &fields, const QString &kind) const override;
    ItemDetail detail(const SavedFieldValues &fields, const QString &kind,
                      const std::optional<QString> &connector) const override;

private:
    LocalConnectorStore m_store;
    std::shared_ptr<HTTPFetching> m_http;
    NowFunction m_now;
};

namespace DatadogItems {
ItemDetail::Tone tone(const std::optional<QString> &state);
ItemDetail::Tone tone(const std::optional<QString> &severity, const std::optional<QString> &state);
std::optional<ItemDetail> monitor(const SavedFields &row);
std::optional<ItemDetail> incident(const SavedFields &row);
std::optional<ItemDetail> series(const SavedFields &row);
ItemDetail monitor(qint64 id, const SavedFields &row, const DatadogClient &client);
ItemDetail incident(const QString &id, const DatadogClient &client);
ItemDetail series(const SavedFields &row, const DatadogMetric &metric, const DatadogClient &client,
                  const QDateTime &now);
} // namespace DatadogItems
