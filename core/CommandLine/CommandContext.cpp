#include "CommandLine/CommandContext.h"

#include "Connectors/AppIdentity.h"
#include "Registry/BuildProviders.h"
#include "Connectors/ConnectorProviders.h"
#include "SQL/SnowflakeSQLAPIClient.h"
#include "Transports/HTTP.h"
#include "Transports/TestRouting.h"
#include "platform/Secrets/SecretServiceStore.h"

CommandContext CommandContext::current()
{
    return CommandContext{AppPaths::current()};
}

ConnectorRegistry CommandContext::registry() const
{
    // Calendar and local sources join here once this build has them; the
    // providers that need them are not built without them.
    ProviderServices services{
        LocalConnectorStore(paths.connectorsFile(), SecretServiceStore::forIdentity(AppIdentity::current())),
        std::make_shared<URLSessionFetcher>(30, TestRouting::http()),
        nullptr,
        nullptr,
        SQLAPIClient::makeDefault(),
        nullptr,
        TestRouting::wire(),
    };
    return ConnectorProviders::registry(services);
}
