/*
 * Supplies the certificate file and connection redirects for HTTP and for the wire object, read
 * from the environment only in builds defining QUENLARK_TEST_ROUTING; wire() copies what http()
 * answers.
 */
#include "Transports/TestRouting.h"

#include "Transports/WireStream.h"

namespace TestRouting {

HTTPRouting http()
{
#ifdef QUENLARK_TEST_ROUTING
    return HTTPRouting{qEnvironmentVariable("QUENLARK_TEST_HTTP_CA_FILE"),
                       qEnvironmentVariable("QUENLARK_TEST_HTTP_CONNECT_TO").split(u' ', Qt::SkipEmptyParts)};
#else
    return {};
#endif
}

std::shared_ptr<WireConnecting> wire()
{
    auto wire = std::make_shared<URLSessionWire>();
    const HTTPRouting routing = http();
    wire->caFile = routing.caFile;
    wire->connectTo = routing.connectTo;
    return wire;
}

} // namespace TestRouting
