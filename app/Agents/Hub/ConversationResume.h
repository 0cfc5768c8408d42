#pragma once
// "Resume in Terminal" for an ended conversation of an agent that can
// reopen it by id: a small script that changes to the conversation's folder
// and starts the agent there through the user's login shell, kept in a
// folder only the user can reach, and opened with x-terminal-emulator -e.

#include "Agents/AgentConversation.h"

#include <QtCore/QUrl>

#include <optional>

struct ResumeAction {
    QString title;
    QUrl url;
    bool acknowledges = false;
    bool operator==(const ResumeAction &) const = default;
};

namespace ConversationResume {

// The action, or nothing: the agent cannot reopen conversations, it still
// runs, it changed less than 60 s ago, it has no id, or the script could not
// be written.
std::optional<ResumeAction> action(const AgentConversationSummary &summary, const QDateTime &now);
// The script's text for a login shell, an agent's words and a folder.
QString script(const QString &shell, const QStringList &words, const std::optional<QString> &folder);
// The private folder of the scripts, PrivateFiles::make("resume"):
// $XDG_RUNTIME_DIR/quenlark-resume, else /tmp/quenlark-resume-<uid>.
std::optional<QString> folder();
// The file name of a conversation's script.
QString fileName(AgentKind kind, const QString &conversationID);
// Opens the script in the desktop's terminal.
bool open(const QUrl &script);

} // namespace ConversationResume
