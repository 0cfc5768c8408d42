#pragma once
// The "langfuse" connector: LLM errors, cost and latency over a limit, low
// evaluation scores and negative feedback of one Langfuse project, over its
// key pair on a cloud region or a self-hosted address; its form, the sign-in
// test and the facts beside a monitor.

#include "Connectors/LocallyStoredProviders.h"
#include "Connectors/NameCache.h"
#include "Services/Langfuse/LangfuseMonitors.h"
#include "Support/Clock.h"

class LangfuseProvider final : public LocallyStoredProvider {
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

private:
    std::optional<QString> listing(const StoredConnector &stored) const;

    LocalConnectorStore m_store;
    std::shared_ptr<HTTPFetching> m_http;
    NameCache *m_names;
    NowFunction m_now;
};
