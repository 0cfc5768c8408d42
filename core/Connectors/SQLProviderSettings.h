#pragma once

#include "Connectors/SQLTypes.h"

#include <QtCore/QString>
#include <optional>

// The fixed settings the catalogue gives its SQL providers.
namespace SQLProviderSettings {

// The dialect of "snowflake", "databricks", "clickhouse", "postgres" or
// "mysql"; nothing for other ids.
std::optional<SQLDialect> dialect(const QString &providerId);

// What the two wire-protocol providers ("postgres", "mysql") connect and
// test with.
struct WireSettings {
    int defaultPort = 0;
    QString databaseHint;
    QString identitySQL;
    QString tablesSQL;

    bool operator==(const WireSettings &) const = default;
};
std::optional<WireSettings> wire(const QString &providerId);

} // namespace SQLProviderSettings
