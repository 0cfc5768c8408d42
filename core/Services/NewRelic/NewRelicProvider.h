#pragma once
// The "newrelic" connector: NRQL queries and open alert issues of one
// account over a User key in the US or EU region; its form, the sign-in
// test, the facts beside a monitor and the items of issue rows.

#include "Connectors/ItemDetailing.h"
#include "Connectors/Items.h"
#include "Connectors/LocallyStoredProviders.h"
#include "Services/NewRelic/NewRelicIssues.h"
#include "Services/NewRelic/NewRelicNRQL.h"
#include "Support/Clock.h"

class NewRelicProvider final : public LocallyStoredProvider, public ItemDetailing {
public:
    NewRelicProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NowFunction now = systemNow());

    static const MonitorKind &nrql();
    static const MonitorKind &issues();

    // The runner of a kind's query; the query's NewRelicError otherwise.
    using Runner = std::function<ResultSet(const NewRelicClient &, qint64 account, const QDateTime &now)>;
    static Runner monitor(const QString &kind, const QString &body);

    struct Connection {
        NewRelicClient client;
        qint64 account = 0;
    };
    Connection client(const std::optional<QString> &name) const;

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

    // LocallyStoredProvider: a kept key only goes back to its own region and account.
    LocalConnectorStore store() const override { return m_store; }
    ConnectorDraft draft(const FormValues &values, const QList<StoredConnector> &others) const override;
    QStringList keptSecretDestinations() const override { return {QStringLiteral("region"), QStringLiteral("account")}; }

    // ItemDetailing (NewRelicItems.cpp)
    bool hasItems(const QString &kind) const override;
    std::optional<ItemDetail> item(const SavedFieldValues &fields, const QString &kind) const override;
    ItemDetail detail(const SavedFieldValues &fields, const QString &kind,
                      const std::optional<QString> &connector) const override;

private:
    LocalConnectorStore m_store;
    std::shared_ptr<HTTPFetching> m_http;
    NowFunction m_now;
};

namespace NewRelicItems {
ItemDetail::Tone tone(const std::optional<QString> &priority, const std::optional<QString> &state);
std::optional<ItemDetail> issue(const SavedFields &row, const std::optional<QUrl> &web);
} // namespace NewRelicItems
