#pragma once
// Which agents are turned on (the user setting "agents.off") and which are
// offered for one monitor.

#include "Connectors/AgentKind.h"

#include <QtCore/QList>
#include <optional>

class QSettings;

namespace AgentChoice {

QString offKey();
// Every kind, in listed order, whose raw value is not in the setting.
QList<AgentKind> enabled(const QSettings &defaults);
// Turns a kind on or off; the setting is written every time.
void set(AgentKind kind, bool on, QSettings &defaults);
// The monitor's list (in its order) kept to the available kinds; without a
// list of its own the available kinds as they are.
QList<AgentKind> offered(const std::optional<QList<AgentKind>> &naming, const QList<AgentKind> &available);

} // namespace AgentChoice
