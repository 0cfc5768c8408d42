#pragma once
// What the system tells about running processes: their ids, names, first
// arguments, working folders, terminals and foreground groups. Read from the
// process file system (/proc). Every call is stateless and answers nothing,
// or an empty list, when the process has gone or the system refuses.

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace LibProc {

struct TerminalProcess {
    qint32 pid = 0;
    qint32 parent = 0;
    QDateTime started; // UTC, to the kernel's clock tick
    bool operator==(const TerminalProcess &) const = default;
};

// Every process id above 0, in the system's order.
QList<qint32> allPIDs();

// The process's name. The kernel keeps at most 15 bytes of it; a name cut
// there is answered whole from the executable's file name when that begins
// with it. A blank name is answered with the executable's file name.
std::optional<QString> name(qint32 pid);

// The absolute path of the process's working folder.
std::optional<QString> currentDirectory(qint32 pid);

// The process's group when it is the foreground group of its controlling
// terminal, and not this program's own group (so a caller never signals
// itself).
std::optional<qint32> foregroundGroup(qint32 pid);

// The executable's file name, then the last path components of the first
// `arguments` arguments (the first being the name the program was started
// under). For "node /opt/tool/cli.js --flag" and 2: the file name, "node",
// "cli.js".
QStringList names(qint32 pid, int arguments);

// The current user's processes that have a controlling terminal.
QList<TerminalProcess> inTerminals();

// When the process started, as inTerminals() gives it; nothing when it is
// gone. A process id reused by a new process shows a new start time.
std::optional<QDateTime> started(qint32 pid);

} // namespace LibProc
