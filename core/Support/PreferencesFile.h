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

// The preferences as QSettings callers use them, kept to the stores' write
// rule: QSettings works on a private copy, and each save it makes is
// written to `path` by StoredFile::writeAtomically (a copy beside the file
// renamed over it), so a link put in the file's place after the start is
// replaced, never written through. The file is read once, as `read` does.
// A save that fails is told to `failed` with a sentence naming the file,
// and tried again at the next save.
std::shared_ptr<QSettings> open(const QString &path, std::function<void(const QString &)> failed = {});

// Writes values to `path` as the INI text QSettings writes, atomically.
// Throws MessageError naming the file when it cannot be written.
void write(const QString &path, const QVariantMap &values);

} // namespace PreferencesFile
