#pragma once
// Stored files: written atomically (a temporary file that replaces the old
// one), 0600, in owner-only folders made one level at a time with 0700.

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <optional>

namespace StoredFile {

// The whole file, or nothing when it is missing or cannot be read. Only a
// regular file is read: a FIFO or a device is never opened for a read that
// could block, and reads as nothing.
std::optional<QByteArray> read(const QString &path);

// A store's file as a store loads it: whether anything is there, and its
// contents when it is a regular file that could be read. Loading also
// sweeps what an interrupted save left beside the file (see sweepLeftovers).
struct Loaded {
    bool exists = false;
    std::optional<QByteArray> bytes;
};
Loaded load(const QString &path);

// Removes the complete copies "<name>.XXXXXX" that a save killed between
// writing and renaming leaves beside the file: regular files of this user,
// untouched for five minutes, so a save under way in another process keeps
// its copy.
void sweepLeftovers(const QString &path);

// Makes every missing folder of path, one level at a time, each 0700.
// Throws MessageError when a level cannot be made.
void makePrivateFolders(const QString &folder);

// Writes bytes to path atomically with mode 0600, making the folder first.
// Throws MessageError naming the file on failure (also when the copy cannot
// be made owner-only); the old file stays whole.
void writeAtomically(const QString &path, const QByteArray &bytes);

// Moves an unreadable store aside to "<name>.unreadable-<yyyyMMdd-HHmmss>"
// beside it so the next save cannot destroy it. Returns the new path, or an
// empty text when nothing was there or it could not be moved.
QString moveAside(const QString &path);

} // namespace StoredFile
