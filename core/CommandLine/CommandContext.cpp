#include "CommandLine/CommandContext.h"

#include "Connectors/AppIdentity.h"
#include "Registry/BuildProviders.h"
#include "Connectors/ConnectorProviders.h"
#include "SQL/SnowflakeSQLAPIClient.h"
#include "Transports/HTTP.h"
#include "platform/Secrets/SecretServiceStore.h"

CommandContext CommandContext::current()
{
    return CommandContext{AppPaths::current()};
}

namespace {

// Where the hosted services' connections go. Builds that carry the tests let
// the command-line tests send them to a loopback fixture server under the
// services' real host names, trusting that server's test authority; other
// builds always use the system's trust store and the real hosts.
HTTPRouting routing()
{
#ifdef QUENLARK_TEST_ROUTING
    return HTTPRouting{qEnvironmentVariable("QUENLARK_TEST_HTTP_CA_FILE"),
                       qEnvironmentVariable("QUENLARK_TEST_HTTP_CONNECT_TO").split(u' ', Qt::SkipEmptyParts)};
#else
    return {};
#endif
}

} // namespace

ConnectorRegistry CommandContext::registry() const
{
    // Calendar and local sources join here once this build has them; the
    // providers that need them are not built without them.
    ProviderServices services{
        LocalConnectorStore(paths.connectorsFile(), SecretServiceStore::forIdentity(AppIdentity::current())),
        std::make_shared<URLSessionFetcher>(30, routing()),
        nullptr,
        nullptr,
        SQLAPIClient::makeDefault(),
        nullptr,
    };
    return ConnectorProviders::registry(services);
}
