#pragma once
// The "dbtcloud" connector: failed and long job runs and stale sources of
// one dbt Cloud account, its connector form (access URL, account, token,
// name), the sign-in test that lists the visible jobs, and the job picker.
// Job names are remembered for the facts beside a monitor, per access URL.

#include "Connectors/NameCache.h"
#include "REST/ServiceProvider.h"
#include "Services/DbtCloud/DbtCloudMonitors.h"

#include <memory>

class DbtCloudProvider final : public ListingServiceProvider<DbtCloudClient, DbtCloudError> {
public:
    DbtCloudProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http,
                     NameCache &names = NameCache::shared(), NowFunction now = systemNow());

    static const KindTable<DbtCloudClient> &kinds();

    // "dbt-<account>" when the form's address and account read; else "dbt".
    QString suggestedName(const FormValues &values) const override;
    std::optional<QString> savedProblem(const StoredConnector &connector) const override;

    // The saved address is read again, so a hand-edited file can send the
    // token nowhere but an https host.
    DbtCloudClient session(const SignIn &signIn) const override;
    // The account's name and the jobs the token sees.
    ConnectorIdentity identity(const DbtCloudClient &client) const override;
    // Puts the job names of a check's rows into the name cache.
    void afterRun(QueryAnswer &answer, const DbtCloudClient &client, const QString &connector) const override;

private:
    std::shared_ptr<HTTPFetching> m_http;
    NameCache *m_names;
};
