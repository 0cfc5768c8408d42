#pragma once
// "--check": a dry run of one monitor file or of every monitor file of the
// watches folder, against a throw-away watch state in a scratch folder, so
// the home's state, alerts and check log are never touched.

#include "CommandLine/CommandLineInterface.h"

#include <QtCore/QString>

#include <optional>

struct CommandContext;

namespace CheckCommand {

// Blocking. Prints nothing until every file has run.
CLICommand::Exit run(const std::optional<QString> &path, bool json, const CommandContext &context);

// The note printed when a Snowflake connector is missing and the application
// never brought in the Snowflake tool's connections.
QString snowflakeNote();

// "~" and "~/..." on the user's home folder; anything else as typed.
QString expandedPath(const QString &path);

} // namespace CheckCommand
