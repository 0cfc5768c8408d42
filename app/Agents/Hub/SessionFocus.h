#pragma once
// Brings forward, or types into, an agent conversation that runs in a
// terminal outside the application, known by its agent's process id. In
// tmux the pane is found by the process's terminal (`list-panes`), selected
// with `select-window` and `select-pane` and typed into with `send-keys -l`;
// a program in an X terminal window is brought forward through the
// window's _NET_WM_PID and an EWMH activation request. Every call blocks
// for at most a few seconds: run it off the main thread.

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace SessionFocus {

struct TmuxPane {
    QString id;  // "%3"
    QString tty; // "/dev/pts/4"
    bool operator==(const TmuxPane &) const = default;
};

// The process and its parents, nearest first, at most `limit` of them;
// process 1 is never among them.
QList<qint32> ancestry(qint32 pid, int limit);
// The process's controlling terminal under /dev ("pts/4"), or nothing.
std::optional<QString> tty(qint32 pid);
// The tmux server's socket the process or one of its parents runs under
// (from their TMUX variable), or nothing.
std::optional<QString> tmuxSocket(qint32 pid);
// The panes of a tmux server.
QList<TmuxPane> panes(const QString &socket);

// Selects the process's tmux pane (and its window), else brings its X
// terminal window forward. False when neither was found.
bool focus(qint32 pid);
// Types `text` and Return into the process's tmux pane, only when that pane
// still shows the process's terminal and the process is alive and in its
// terminal's foreground (so a reply never lands in a shell after the agent
// ended). False otherwise.
bool type(const QString &text, qint32 pid);
// Activates the X window of the process or one of its parents.
bool activateWindow(qint32 pid);

} // namespace SessionFocus
