#pragma once
// The "cloudflare" connector: failed Pages deployments, Worker errors and
// zone problems, its connector form (name and API token), the sign-in test
// that verifies the token and lists its accounts, the account, project and
// Worker pickers, and the items of its alert rows.

#include "Connectors/NameCache.h"
#include "REST/ServiceProvider.h"
#include "Services/Cloudflare/CloudflareClient.h"

#include <memory>

class CloudflareProvider final : public ListingServiceProvider<CloudflareClient, CloudflareError> {
public:
    CloudflareProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http,
                       NameCache &names = NameCache::shared(), NowFunction now = systemNow());

    static const KindTable<CloudflareClient> &kinds();

    // Always the service's own address: a token never goes where a changed
    // connectors file would send it.
    CloudflareClient session(const SignIn &signIn) const override;
    // The token's state and the accounts it reads.
    ConnectorIdentity identity(const CloudflareClient &client) const override;

private:
    std::shared_ptr<HTTPFetching> m_http;
};
