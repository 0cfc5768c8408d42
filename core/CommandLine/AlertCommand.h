#pragma once
// "--alert", "--mute", "--alerts" and "--connectors". The two changing
// commands change the stored files themselves when no application holds the
// home's lock, and otherwise hand the change to the running application
// through the request folder and wait for its answer.

#include "Alerts/AlertInbox.h"
#include "CommandLine/CommandLineInterface.h"

#include <functional>
#include <optional>

struct AppPaths;
struct CommandContext;

namespace AlertCommand {

CLICommand::Exit run(const QUuid &id, const AlertAction &action, bool json, const CommandContext &context);
CLICommand::Exit mute(const std::optional<QDateTime> &until, bool json, const CommandContext &context);

using Direct = std::function<CLICommand::Exit(const AppPaths &)>;
using Answered = std::function<CLICommand::Exit(const AlertResponse &)>;
CLICommand::Exit send(const AlertRequest &request, bool json, const CommandContext &context, const Direct &direct,
                      const Answered &answered);

QString notConfirmed(const decltype(AlertRequest::change) &change);

// How long the command waits for an answer, then for a claimed request. The
// environment variable QUENLARK_TEST_CHANNEL_WAITS ("answer,claimed" in
// seconds) shortens both for the tests; anything unreadable is ignored.
std::pair<double, double> channelWaits();

} // namespace AlertCommand

namespace AlertsCommand {
CLICommand::Exit run(bool openOnly, bool json, const CommandContext &context);
}

namespace ConnectorsCommand {
CLICommand::Exit run(bool json, const CommandContext &context);
}
