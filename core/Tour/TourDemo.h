#pragma once
// The guided tour's pretend monitor, as the rest of the application must
// know it: its id, by which the watch center, the views and the agent hub
// keep the demo in memory and out of real work, and the shell script that
// plays a canned agent conversation in place of an agent.

#include "Connectors/AgentKind.h"

#include <QtCore/QString>

namespace TourDemo {

// "quenlark.tour-demo"
QString monitorID();
// "Deploys (demo)"
QString monitorName();
// Whether a monitor id is the demo monitor's (the exact text, case and all).
bool isDemo(QStringView monitorID);

// A POSIX shell script that prints a short exchange in the agent's name with
// pauses, appends the agent's replies to `transcript` as lines of that
// agent's own log, waits for the user's answer on the terminal and then for
// one more line. It runs nothing else and touches no other file.
QString agentScript(AgentKind kind, const QString &transcript);

} // namespace TourDemo
