#pragma once
// The "github" connector: five monitor kinds over the GitHub REST API, its
// connector form (host and personal access token), the sign-in test that
// lists the token's repositories, the repository picker, and the items of
// its alert rows.

#include "Connectors/Choices.h"
#include "Connectors/ItemDetailing.h"
#include "Connectors/Items.h"
#include "Connectors/TokenConnectors.h"
#include "Services/GitHub/GitHubClient.h"
#include "Support/Clock.h"

#include <memory>

class GitHubRepositoryCache;

class GitHubProvider final : public TokenConnectorProvider, public ItemDetailing, public ChoiceListing {
public:
    GitHubProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http,
                   std::shared_ptr<GitHubRepositoryCache> repositories, NowFunction now = systemNow());

    static const MonitorKind &issues();
    static const MonitorKind &reviewRequests();
    static const MonitorKind &workflowRuns();
    static const MonitorKind &releases();
    static const MonitorKind &securityAlerts();
    // Every kind's parse, card, item and detail.
    static const KindTable<GitHubClient> &kinds();

    // The client of a saved connector (the default one without a name).
    GitHubClient client(const std::optional<QString> &connector) const;

    // ConnectorProvider
    QString id() const override;
    QString name() const override;
    QString queryLanguage() const override;
    QList<MonitorKind> monitorKinds() const override;
    QList<ConnectorField> fields() const override;
    QString suggestedName(const FormValues &values) const override;
    QString testNote() const override;
    ConnectorIdentity test(const FormValues &values) const override;
    QueryAnswer run(const WatchDefinition &definition, const QString &queryTag) const override;
    QList<ItemDetailFact> context(const WatchDefinition &definition) const override;
    std::optional<QString> queryProblem(const QString &kind, const QString &query) const override;

    // TokenConnectorProvider: the host field makes the "host" and "api" settings.
    QMap<QString, QString> address(const FormValues &values) const override;
    QStringList destinationFields() const override;
    QString tokenName() const override;
    [[noreturn]] void refuse(const QString &sentence) const override;
    [[noreturn]] void noConnector(const std::optional<QString> &name, const QStringList &available) const override;
    std::optional<QString> savedProblem(const StoredConnector &connector) const override;

    // ChoiceListing: "repositories" alone.
    QList<Choice> choices(const ChoiceList &list, const std::optional<QString> &connector) const override;

    // ItemDetailing (GitHubItems.cpp)
    QString openTitle() const override;
    std::optional<ItemDetail> item(const SavedFieldValues &fields, const QString &kind) const override;
    ItemDetail detail(const SavedFieldValues &fields, const QString &kind,
                      const std::optional<QString> &connector) const override;

private:
    struct Account {
        QString token;
        QUrl api;
    };
    // The saved connector's token and API address.
    Account account(const std::optional<QString> &connector) const;
    static std::optional<QUrl> api(const StoredConnector &connector);

    std::shared_ptr<HTTPFetching> m_http;
    std::shared_ptr<GitHubRepositoryCache> m_repositories;
    NowFunction m_now;
};
