#pragma once
// Reading and writing the small desktop-entry files the application installs
// (its link handler and its autostart entry).

#include <QtCore/QHash>
#include <QtCore/QString>

#include <optional>

namespace DesktopEntry {

// The keys of the [Desktop Entry] group, or none when the text has no such
// group (not a desktop entry).
std::optional<QHash<QString, QString>> mainGroup(const QString &text);

// Writes `text` to `path` through a temporary file and a rename, creating
// the folder (0700) when missing. Throws std::runtime_error with a sentence.
void write(const QString &path, const QString &text);

// The text of the file, or none when it cannot be read.
std::optional<QString> read(const QString &path);

} // namespace DesktopEntry
