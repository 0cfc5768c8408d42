#pragma once
// The "supabase" connector: one project and a personal access token; the
// health, advisors and read-only SQL monitors, the form checks that refuse a
// project API key, and the sign-in test that reads the project and the
// account's profile.

#include "Connectors/NameCache.h"
#include "REST/ServiceProvider.h"
#include "Services/Supabase/SupabaseMonitors.h"

#include <memory>

class SupabaseProvider final : public ServiceProvider<SupabaseClient, SupabaseError> {
public:
    SupabaseProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http,
                     NameCache &names = NameCache::shared());

    static const KindTable<SupabaseClient> &kinds();
    static QString serviceName(const QString &id);
    static std::optional<QString> tokenProblem(const QString &token);

    // "supabase-<first six letters of the ref>" when the form's project reads.
    QString suggestedName(const FormValues &values) const override;
    std::optional<QString> savedProblem(const StoredConnector &connector) const override;

    // The saved project is read again: only a real reference enters a path.
    SupabaseClient session(const SignIn &signIn) const override;
    // The profile and the project (its name remembered).
    ConnectorIdentity identity(const SupabaseClient &client) const override;

private:
    std::shared_ptr<HTTPFetching> m_http;
    NameCache *m_names;
};
