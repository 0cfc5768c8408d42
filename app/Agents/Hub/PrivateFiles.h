#pragma once
// Files the hub hands to other programs (resume scripts, the tour's demo
// transcript) live in a folder only the user can reach, never loose in the
// shared temporary folder, where another user could put a file or a link
// at the name first. Unlike the shared state folders (Alerts/PrivateFolder),
// a folder found open to others is refused, not repaired: someone else may
// have left a file in it already.

#include <QtCore/QString>

#include <optional>

namespace PrivateFiles {

// $XDG_RUNTIME_DIR/quenlark-<name> when the runtime folder is the user's
// own, else /tmp/quenlark-<name>-<uid>; made 0700 and checked to be a real
// folder owned by the user with no access for others. Nothing when no such
// folder can be had.
std::optional<QString> make(const QString &name);

// Writes `text` as the file `name` inside such a folder with the permission
// bits `mode`, without following a link left at its name: a new file is
// made beside it and renamed over it. A file already holding the same text
// with the same owner and mode is left as it is. False when it failed.
bool write(const QString &folder, const QString &name, const QByteArray &text, int mode);

} // namespace PrivateFiles
