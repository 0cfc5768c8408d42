#pragma once
// The "github" connector: five monitor kinds over the GitHub REST API, its
// connector form (host and personal access token), the sign-in test that
// lists the token's repositories, the repository picker, and the items of
// its alert rows.

#include "REST/ServiceProvider.h"
#include "Services/GitHub/GitHubClient.h"

#include <memory>

class GitHubRepositoryCache;

class GitHubProvider final : public ListingServiceProvider<GitHubClient, GitHubError> {
public:
    GitHubProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http,
                   std::shared_ptr<GitHubRepositoryCache> repositories, NowFunction now = systemNow());

    // Every kind's parse, card, item and detail.
    static const KindTable<GitHubClient> &kinds();
    static const MonitorKind &issues() { return kinds().at(QStringLiteral("github.issues")).kind(); }
    static const MonitorKind &workflowRuns() { return kinds().at(QStringLiteral("github.workflow-runs")).kind(); }
    static const MonitorKind &releases() { return kinds().at(QStringLiteral("github.releases")).kind(); }
    static const MonitorKind &securityAlerts() { return kinds().at(QStringLiteral("github.security-alerts")).kind(); }

    // "github", else "ghe_<the host's telling label>".
    QString suggestedName(const FormValues &values) const override;
    QString testNote() const override;
    std::optional<QString> savedProblem(const StoredConnector &connector) const override;
    QString openTitle() const override;

    // The saved API address, checked again: the token goes to https only.
    GitHubClient session(const SignIn &signIn) const override;
    // The login, host, token expiry and scopes; the repositories it reads.
    ConnectorIdentity identity(const GitHubClient &client) const override;

private:
    std::shared_ptr<HTTPFetching> m_http;
    std::shared_ptr<GitHubRepositoryCache> m_repositories;
};
