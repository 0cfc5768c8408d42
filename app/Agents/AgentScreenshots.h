#pragma once
// Renders the agent views from fixture sessions into PNG files of a folder:
// the Agents pane (list, empty), a session's page, the agent card in its
// shell asking a question and at work, the dock over a running stand-in
// agent, and the agents' setup.

#include <QtCore/QString>

namespace AgentScreenshots {
void render(const QString &folder);
}
