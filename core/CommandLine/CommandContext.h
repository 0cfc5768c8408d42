#pragma once
// What every command of the command line shares: where the data lives, and
// how the command line builds its connector registry.

#include "Watch/AppPaths.h"

class ConnectorRegistry;

struct CommandContext {
    AppPaths paths;

    // The paths of this process: QUENLARK_HOME, the user's home, the identity.
    static CommandContext current();
    // A new registry of every provider this build has, over the saved
    // connectors and their keyring secrets. The command line never imports
    // the Snowflake command-line tool's connections.
    ConnectorRegistry registry() const;

    bool operator==(const CommandContext &) const = default;
};
