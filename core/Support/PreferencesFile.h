#pragma once
// The preferences file (QSettings' INI file) kept to the stores' rules:
// never opened through a link or for a read that could block, never read
// past a sane size, and what cannot be read set aside with a sentence
// before QSettings may replace it.

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace PreferencesFile {

// Far above any real preferences (a few KB of switches and window places).
inline constexpr qint64 largest = 4 * 1024 * 1024;

// $XDG_CONFIG_HOME when set to an absolute path, else ~/.config.
QString configHome(const QHash<QString, QString> &environment);
// "<config home>/<bundle id>.conf".
QString path(const QHash<QString, QString> &environment, const QString &bundleID);

// The values of INI text as QSettings reads them (keys as QSettings names
// them, "General" values without a group).
QVariantMap parse(const QByteArray &bytes);

// The file's values read without QSettings opening it: none and why when
// it is there but cannot be read (a link, not a regular file, larger than
// `largest`, no permission). A missing file reads as no values.
struct Read {
    QVariantMap values;
    QString problem;
};
Read read(const QString &path);

// Makes the file safe for QSettings to open, read and replace: a file that
// cannot be read is moved aside to "<name>.unreadable-<stamp>", and one
// holding text that is not UTF-8 is kept there with its own bytes while a
// readable copy takes its place. Returns the path QSettings is to use (the
// file's own, or when the file could not be moved aside, one in a private
// temporary folder whose changes are not kept) and the sentence saying
// what was done, if anything.
struct Prepared {
    QString path;
    std::optional<QString> sentence;
};
Prepared prepare(const QString &path, const QString &fallbackFolder);

// The preferences as QSettings callers use them, kept to the stores' rules:
// QSettings works on a stand-in file of its own, and reads and writes the
// file at `path` only through this file's reader (never through a link or
// an open that could block, at most `largest`) and StoredFile's atomic
// write (a copy beside the file renamed over it), so a link or a FIFO put
// in the file's place after the start is replaced, never read or written
// through. A save keeps what another program stored in the file since the
// last read, as QSettings does with its own files; `sync` below reads it. A save that fails is told to
// `failed` with a sentence naming the file, and made again at the next one.
std::shared_ptr<QSettings> open(const QString &path, std::function<void(const QString &)> failed = {});

// settings.sync(), which for preferences from open also reads again what
// another program stored in their file since (QSettings' own sync reads a
// file again only when it changed, and sees only the stand-in).
void sync(QSettings &settings);

// The file the preferences are kept in: `path` for preferences from open,
// else the settings' own file name.
QString pathOf(const QSettings &settings);

// Writes values to `path` as the INI text QSettings writes, atomically.
// Throws MessageError naming the file when it cannot be written.
void write(const QString &path, const QVariantMap &values);

} // namespace PreferencesFile
