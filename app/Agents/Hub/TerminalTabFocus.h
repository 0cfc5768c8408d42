#pragma once
// The scripts that select, or type into, the tab of an outside terminal
// application that runs a given agent process (Terminal and iTerm2 by the
// tab's terminal device, cmux by its surface id or working folder, Ghostty
// by working folder). Those applications exist only on macOS, so here the
// scripts are text built and tested for the day a macOS layer runs them;
// on Linux SessionFocus drives tmux and X windows instead.

#include <QtCore/QStringList>

#include <optional>

namespace TerminalTabFocus {

inline constexpr const char *cmux = "com.cmuxterm.app";
inline constexpr const char *terminal = "com.apple.Terminal";
inline constexpr const char *iterm = "com.googlecode.iterm2";
inline constexpr const char *ghostty = "com.mitchellh.ghostty";

// A value inside a script's double-quoted string: backslashes doubled, then
// double quotes escaped.
QString escaped(const QString &value);

// The forms of a folder's path a terminal may report: the path, its links
// resolved, and each with "/private" added or taken away; no duplicates.
QStringList cmuxPathCandidates(const QString &folder);

// The clause that matches a cmux or Ghostty terminal: by surface id when one
// is known (cmux only), else by any form of the working folder; nothing
// without either.
std::optional<QString> condition(const std::optional<QString> &surface, const std::optional<QString> &folder);

// The surface id in the environment strings of a process or its parents
// (each list one process's "NAME=value" strings, nearest first).
std::optional<QString> surfaceID(const QList<QStringList> &environments);

// The script that selects the tab, or nothing when the application is not
// one of the four or what it matches by is missing.
std::optional<QString> selectScript(const QString &bundleID, const std::optional<QString> &tty,
                                    const std::optional<QString> &condition);
// The script that types a line into the tab; Ghostty cannot be typed into.
std::optional<QString> typeScript(const QString &text, const QString &bundleID, const std::optional<QString> &tty,
                                  const std::optional<QString> &condition);

} // namespace TerminalTabFocus
