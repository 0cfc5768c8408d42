#pragma once
// The one place registries are made: one provider of each kind this build
// has, in catalogue order, from the services the application or the command
// line shares with them. Registries are cheap and made afresh for every batch
// of checks, settings page and command.

#include "Connectors/ConnectorProviders.h"
#include "Connectors/LocalConnectors.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>

class ConnectorProvider;
class HTTPFetching;
class StatementExecuting;
class WireConnecting;
struct CalendarSources;
struct MacSources;
struct SnowflakeCLI;

// What every registry is built from. Every provider gets a copy of the store.
// Process-wide caches (names, web pages, repositories, warehouses) are not
// listed: providers take their shared instances themselves.
struct ProviderServices {
    LocalConnectorStore local;
    std::shared_ptr<HTTPFetching> http;
    std::shared_ptr<CalendarSources> calendar;
    std::shared_ptr<MacSources> mac;
    std::shared_ptr<StatementExecuting> executor;
    // The Snowflake command-line tool's configuration; null on the command
    // line, where the Snowflake provider offers nothing to import.
    std::shared_ptr<const SnowflakeCLI> snowflakeCLI;
    // How the mail connector opens its TLS streams; empty opens them with the
    // system's trust store to the real hosts.
    std::shared_ptr<WireConnecting> wire;
};

namespace ConnectorProviders {

using ProviderPointer = std::shared_ptr<const ConnectorProvider>;
using ProviderMaker = std::function<ProviderPointer(const ProviderServices &)>;

struct ProviderEntry {
    QString id; // the catalogue id the maker's provider answers
    ProviderMaker make;
};

// The registry of every provider this build has, snowflake first.
ConnectorRegistry registry(const ProviderServices &services);

// The providers in catalogue order, the given Snowflake provider first
// (left out when null).
QList<ProviderPointer> all(ProviderPointer snowflake, const ProviderServices &services);

// The makers of the providers this build has, other than snowflake's.
const QList<ProviderEntry> &builtProviders();

// Makes one provider per entry and orders them as the catalogue does, the
// given Snowflake provider first; entries whose id the catalogue does not
// know are left out.
QList<ProviderPointer> inCatalogueOrder(ProviderPointer snowflake, const QList<ProviderEntry> &entries,
                                        const ProviderServices &services);

} // namespace ConnectorProviders
