#pragma once
// Renders the agent views from fixture sessions into PNG files of a folder:
// the Agents pane (list, empty), a session's page, the agent card in its
// shell asking a question and at work, the dock over a running stand-in
// agent, and the agents' setup.

#include <QtCore/QString>

#include <memory>

class AgentTerminal;

namespace AgentScreenshots {
void render(const QString &folder);
// A stand-in agent on a real terminal: a few lines of a session at work, in
// colour, then it waits (end it with AgentTerminal::endAll).
std::unique_ptr<AgentTerminal> fakeAgent();
}
