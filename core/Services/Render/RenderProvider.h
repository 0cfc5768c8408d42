#pragma once
// The "render" connector: failed deploys and suspended services over the
// Render REST API, its connector form (name and API key), the sign-in test
// that lists the key's workspaces, the workspace and service pickers, and
// the items of its alert rows with their live details.

#include "REST/ServiceProvider.h"
#include "Services/Render/RenderClient.h"

#include <memory>

class RenderProvider final : public ListingServiceProvider<RenderClient, RenderError> {
public:
    RenderProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http,
                   NameCache &names = NameCache::shared(), NowFunction now = systemNow());

    static const KindTable<RenderClient> &kinds();

    // The suspended-service item of a row; none without "SERVICE".
    static std::optional<ItemDetail> suspendedService(const SavedFields &row, bool resumed);

    // Always the service's own address: a key never goes where a changed
    // connectors file would send it.
    RenderClient session(const SignIn &signIn) const override;
    // The key's user and workspaces.
    ConnectorIdentity identity(const RenderClient &client) const override;
    // Puts the service names of a check's rows into the name cache.
    void afterRun(QueryAnswer &answer, const RenderClient &client, const QString &connector) const override;

private:
    std::shared_ptr<HTTPFetching> m_http;
    NameCache *m_names;
};
