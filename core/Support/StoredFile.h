#pragma once
// Stored files: written atomically (a temporary file that replaces the old
// one), 0600, in owner-only folders made one level at a time with 0700.

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <optional>

namespace StoredFile {

// The largest store file read: far above the alerts, states and sessions
// of years, and small enough that a huge file in a store's place never
// stalls a start or a command for long.
inline constexpr qint64 largestStore = 64 * 1024 * 1024;

// The whole file, or nothing when it is missing or cannot be read. Only a
// regular file is read: a FIFO or a device is never opened for a read that
// could block, a symbolic link is never followed, and a file larger than
// `largest` is refused before a byte is read; each reads as nothing.
std::optional<QByteArray> read(const QString &path, qint64 largest = largestStore);

// A store's file as a store loads it: whether anything is there, and its
// contents when it is a regular file that could be read; otherwise why not
// ("it is a symbolic link", "it is not a regular file", "it is larger than
// 64 MB", or the system's reason). Loading also sweeps what an interrupted
// save left beside the file (see sweepLeftovers).
struct Loaded {
    bool exists = false;
    std::optional<QByteArray> bytes;
    QString problem;
};
Loaded load(const QString &path, qint64 largest = largestStore);
// The same without the sweep, for files that are not stores.
Loaded loadRegular(const QString &path, qint64 largest);
// The same for a file of the user's own that a link may stand for (a tool's
// settings, a desktop entry): a link is followed, but only to a regular
// file of at most `largest`, checked before a byte is read.
Loaded loadFollowingLinks(const QString &path, qint64 largest);

// "64 MB": a size limit as the sentences above say it.
QString sizeText(qint64 bytes);

// Removes the complete copies "<name>.XXXXXX" that a save killed between
// writing and renaming leaves beside the file: regular files of this user,
// untouched for five minutes, so a save under way in another process keeps
// its copy.
void sweepLeftovers(const QString &path);

// Makes every missing folder of path, one level at a time, each 0700.
// Throws MessageError when a level cannot be made.
void makePrivateFolders(const QString &folder);

// Writes bytes to path atomically with mode 0600, making the folder first.
// A symbolic link in the file's place is replaced, never written through.
// Throws MessageError naming the file on failure (also when the copy cannot
// be made owner-only); the old file stays whole.
void writeAtomically(const QString &path, const QByteArray &bytes);

// Moves an unreadable store aside to "<name>.unreadable-<yyyyMMdd-HHmmss>"
// beside it so the next save cannot destroy it. Returns the new path, or an
// empty text when nothing was there or it could not be moved.
QString moveAside(const QString &path);

} // namespace StoredFile
