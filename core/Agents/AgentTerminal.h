#pragma once
// Starts an agent's program in a new pseudo-terminal. A start that fails
// (the program is missing, or its arguments are too long for the system) is
// reported, never left as a terminal that silently closes.

#include <QtCore/QStringList>

struct AgentTerminal {
    qint32 pid = 0;
    int terminal = -1; // the pseudo-terminal's controlling side, owned by the caller

    // Runs `program` (a path) with the arguments and exactly the given
    // environment ("NAME=value" texts) in `folder`, on a terminal of the
    // given size. Throws MessageError naming the program and the reason.
    static AgentTerminal start(const QString &program, const QStringList &arguments, const QStringList &environment,
                               const QString &folder, int columns = 120, int rows = 40);
};
