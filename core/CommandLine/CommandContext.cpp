#include "CommandLine/CommandContext.h"

#include "Connectors/AppIdentity.h"
#include "Registry/BuildProviders.h"
#include "Connectors/ConnectorProviders.h"
#include "SQL/SnowflakeSQLAPIClient.h"
#include "Transports/HTTP.h"
#include "Transports/WireStream.h"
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

// The mail connector's streams, routed like the hosted services' connections
// (the same "HOST:PORT:ADDRESS:PORT" entries and test authority).
std::shared_ptr<WireConnecting> wireRouting()
{
    auto wire = std::make_shared<URLSessionWire>();
#ifdef QUENLARK_TEST_ROUTING
    wire->caFile = qEnvironmentVariable("QUENLARK_TEST_HTTP_CA_FILE");
    wire->connectTo = qEnvironmentVariable("QUENLARK_TEST_HTTP_CONNECT_TO").split(u' ', Qt::SkipEmptyParts);
#endif
    return wire;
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
        wireRouting(),
    };
    return ConnectorProviders::registry(services);
}
