#pragma once
// The "gitlab" connector: six monitor kinds over the GitLab REST API on the
// public service or a self-managed installation (under a path, on a port),
// its connector form (address and personal access token), the sign-in test,
// and the items of its alert rows.

#include "REST/ServiceProvider.h"
#include "Services/GitLab/GitLabClient.h"

class GitLabProvider final : public ServiceProvider<GitLabClient, GitLabError> {
public:
    GitLabProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NowFunction now = systemNow());

    static const KindTable<GitLabClient> &kinds();
    static const MonitorKind &releases() { return kinds().at(QStringLiteral("gitlab.releases")).kind(); }

    // The client of a saved connector (the default one without a name).
    GitLabClient client(const std::optional<QString> &connector) const { return signedIn(connector).session; }

    // "gitlab", else "gitlab_<the address's telling label>".
    QString suggestedName(const FormValues &values) const override;
    std::optional<QString> savedProblem(const StoredConnector &connector) const override;

    // The saved API address, checked again: the token goes to https only.
    GitLabClient session(const SignIn &signIn) const override;
    // The user, the address, and the token's scopes and expiry when it may read them.
    ConnectorIdentity identity(const GitLabClient &client) const override;

private:
    std::shared_ptr<HTTPFetching> m_http;
};
