#pragma once
// The "gitlab" connector: six monitor kinds over the GitLab REST API on the
// public service or a self-managed installation (under a path, on a port),
// its connector form (address and personal access token), the sign-in test,
// and the items of its alert rows.

#include "Connectors/ItemDetailing.h"
#include "Connectors/Items.h"
#include "Connectors/TokenConnectors.h"
#include "Services/GitLab/GitLabClient.h"
#include "Support/Clock.h"

class GitLabProvider final : public TokenConnectorProvider, public ItemDetailing {
public:
    GitLabProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NowFunction now = systemNow());

    static const MonitorKind &reviewRequests();
    static const MonitorKind &mergeRequests();
    static const MonitorKind &issues();
    static const MonitorKind &pipelines();
    static const MonitorKind &releases();
    static const MonitorKind &todos();
    static const KindTable<GitLabClient> &kinds();

    // The client of a saved connector (the default one without a name).
    GitLabClient client(const std::optional<QString> &connector) const;
    // The saved "api" setting when it is an https address with a host.
    static std::optional<QUrl> api(const StoredConnector &connector);

    // ConnectorProvider
    QString id() const override;
    QString name() const override;
    QString queryLanguage() const override;
    QList<MonitorKind> monitorKinds() const override;
    QList<ConnectorField> fields() const override;
    QString suggestedName(const FormValues &values) const override;
    ConnectorIdentity test(const FormValues &values) const override;
    QueryAnswer run(const WatchDefinition &definition, const QString &queryTag) const override;
    QList<ItemDetailFact> context(const WatchDefinition &definition) const override;
    std::optional<QString> queryProblem(const QString &kind, const QString &query) const override;

    // TokenConnectorProvider: the address makes the "host" and "api" settings.
    QMap<QString, QString> address(const FormValues &values) const override;
    QStringList destinationFields() const override;
    QString tokenName() const override;
    [[noreturn]] void refuse(const QString &sentence) const override;
    [[noreturn]] void noConnector(const std::optional<QString> &name, const QStringList &available) const override;
    std::optional<QString> savedProblem(const StoredConnector &connector) const override;

    // ItemDetailing
    std::optional<ItemDetail> item(const SavedFieldValues &fields, const QString &kind) const override;
    ItemDetail detail(const SavedFieldValues &fields, const QString &kind,
                      const std::optional<QString> &connector) const override;

private:
    std::shared_ptr<HTTPFetching> m_http;
    NowFunction m_now;
};
