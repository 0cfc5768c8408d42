#pragma once
// Where the tests send the hosted services' connections: builds that carry
// the tests read QUENLARK_TEST_HTTP_CA_FILE (a PEM file of the test
// authority, trusted in place of the system's store) and
// QUENLARK_TEST_HTTP_CONNECT_TO ("HOST:PORT:ADDRESS:PORT" entries, blank
// separated), so a loopback fixture server answers under the services' real
// host names. The command line and the application both route through here;
// other builds always use the system's trust store and the real hosts.

#include "Transports/HTTP.h"

#include <memory>

class WireConnecting;

namespace TestRouting {

HTTPRouting http();
// The mail connector's streams, routed the same way.
std::shared_ptr<WireConnecting> wire();

} // namespace TestRouting
