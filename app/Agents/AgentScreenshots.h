#pragma once
// Renders the agent views from fixture sessions into PNG files of a folder:
// the Agents pane (list, empty), a session's page and the agent card asking
// a question and at work.

#include <QtCore/QString>

namespace AgentScreenshots {
void render(const QString &folder);
}
