#pragma once
// One session's actions, offered the same way everywhere: Stop while its
// process runs, Resume once it failed or ended, neither while preparing;
// Archive or Unarchive by the record. And what the terminal area shows in
// place of, or over, the terminal.

#include "Agents/AgentHubViewing.h"

namespace AgentSessionActions {

enum class First { none, stop, resume };
enum class Second { archive, unarchive };

First first(const AgentState &state);
Second second(const std::optional<AgentRecord> &record);
// "Stop it and put it away" beside Stop, else "Put it away".
QString archiveHelp(First first);
// The menu's items: "Stop" or "Resume" (none while preparing), then
// "Archive" or "Unarchive".
QStringList menu(const AgentState &state, const std::optional<AgentRecord> &record);

// Runs a menu item or button by its title.
void perform(AgentHubViewing &hub, const QUuid &id, const QString &action);

enum class Overlay { none, preparing, failed, endedOverTerminal, ended };
Overlay overlay(const AgentState &state, bool hasTerminal);
// "This session is archived." or "This session ended.".
QString endedText(const std::optional<AgentRecord> &record);
// "Set Up Claude Code" when the failure is a missing program and the host
// can open the setup; empty otherwise.
QString setupButton(const AgentHubViewing &hub, const std::optional<AgentRecord> &record, bool canOpenSetup);

} // namespace AgentSessionActions
