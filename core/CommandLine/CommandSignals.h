#pragma once
// SIGINT, SIGTERM and SIGHUP while a command runs. main blocks them before any
// thread exists, so every thread inherits the mask and they are only ever
// taken from a signalfd by one watcher thread, which runs the command's
// current handler. A command swaps the handler as it moves between stages
// (a request about to be posted, a request waiting for its answer), and can
// run a stage while no handler may start.

#include "CommandLine/CommandLineInterface.h"

#include <functional>

namespace CommandSignals {

using Handler = std::function<void(int signal)>;

// Blocks the three signals and ignores SIGPIPE. Call first thing in main.
void block();
// Starts the watcher thread over a signalfd of the three signals.
void startWatching();

// Replaces the handler; waits for a running handler to finish. An empty
// handler lets signals pass without effect.
void setHandler(Handler handler);
// Runs `work` while no handler can start; a signal meanwhile is handled after.
void whileHeld(const std::function<void()> &work);

// Ends the process at once with the status of `exit`; output is unbuffered,
// so everything written is already out.
[[noreturn]] void exitNow(CLICommand::Exit exit);

// The handler of a command that has nothing to undo: "Interrupted." as a
// failure, after `cleanup`, then the process ends with status 1.
Handler interrupting(bool json, std::function<void()> cleanup = {});

} // namespace CommandSignals
