#pragma once
// The command line as the entry point runs it: parse, run one command, and
// the process exit status.

#include "CommandLine/CommandLineInterface.h"

#include <QtCore/QStringList>

struct CommandContext;

namespace CommandLine {

// Runs a parsed command to its exit value. Blocking.
CLICommand::Exit run(const CLICommand &command, const CommandContext &context);

// The whole command-line mode for the arguments after the program's path:
// prints what the command prints and gives the process exit status. With no
// command given, says that this build has no desktop application.
int main(const QStringList &arguments);

// Whether these arguments (after the program's path) name no command, so
// the desktop application starts.
bool startsApplication(const QStringList &arguments);

// What a build without the desktop application says when started without a
// command option.
QString noApplication();

} // namespace CommandLine
