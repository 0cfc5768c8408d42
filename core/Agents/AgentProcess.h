#pragma once
// The agent programs running in the user's own terminals, matched to the
// conversations they work on by folder and time, and stopped on request.

#include "Agents/AgentConversation.h"

#include <QtCore/QHash>
#include <QtCore/QStringList>

struct AgentProcess {
    qint32 pid = 0;
    qint32 parent = 0;
    QDateTime started;
    QStringList names;
    std::optional<QString> folder;

    // The live processes of the agents whose adapters do not report their
    // running conversations.
    static QList<AgentProcess> running();
    // Log file -> process id: each process takes the most recently written
    // unmatched conversation in its folder written no earlier than 5 seconds
    // before it started; newer processes choose first.
    static QHash<QString, qint32> running(const QList<AgentConversationSummary> &conversations,
                                          const QStringList &names, const QList<AgentProcess> &among);
    // The names that identify a process as an agent: the executable's file
    // name, and, when the executable is a script interpreter, the names of
    // its first two arguments (the script it runs). An editor opened on a
    // file named like an agent is not an agent.
    static QStringList identifying(const QStringList &names);

    static bool canQuit(qint32 pid);
    // Sends SIGTERM to the process's foreground group, after checking again
    // that the process is the one that started at `started` and that its
    // group is still its terminal's foreground group.
    static bool quit(qint32 pid, const std::optional<QDateTime> &started = std::nullopt);

    bool operator==(const AgentProcess &) const = default;
};
