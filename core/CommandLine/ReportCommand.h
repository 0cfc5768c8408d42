#pragma once
// "--report": the diagnostic report of this home, gathered from the monitor
// files, the saved connectors and the check log on disk.

#include "CommandLine/CommandLineInterface.h"

struct CommandContext;
struct DiagnosticReport;

namespace ReportCommand {

// Never fails.
DiagnosticReport gather(const CommandContext &context, const QDateTime &now);
CLICommand::Exit run(bool json, const CommandContext &context);

// "0.1.0", with " (build)" when the build has a number.
QString version();
// "beta" when the user chose to receive beta updates, else "stable".
QString channel();

} // namespace ReportCommand
