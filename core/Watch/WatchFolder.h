#pragma once
// The monitor files of the watches folder: which they are, whether anything
// changed since last time (cheap enough to ask every second), what each one
// says, and since when each monitor has existed. Reads only; holds no state.

#include "Watch/WatchFileParser.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

class QTimeZone;

// One monitor file as read; an invalid file is still an entry.
struct WatchEntry {
    QString id;  // the file name as listed
    WatchFileResult result;
    QDateTime created;  // creation, else modification, else the distant past

    bool operator==(const WatchEntry &) const = default;

    const WatchDefinition *definition() const { return std::get_if<WatchDefinition>(&result); }
    const WatchFileError *error() const { return std::get_if<WatchFileError>(&result); }
};

namespace WatchFolder {

// Far above any real monitor file (a header and a query of a few KB), and
// small enough that a huge file in the folder never stalls a load.
inline constexpr qint64 largestMonitorFile = 1024 * 1024;

// One monitor file's text, read as the folder load reads it (for editing
// and showing one file): never through a link or an open that could block,
// only a regular file of at most largestMonitorFile, refused before a byte
// is read. Throws MessageError naming the file when it cannot be read ("Cannot
// read PATH: it is larger than 1 MB.") or is not UTF-8 ("PATH is not UTF-8
// text.").
QString readFile(const QString &path);

// Paths of the monitor files, in file-name order.
QStringList files(const QString &folder);

// File name to a text that changes when the file's size or modification
// time changes. Never reads contents.
QMap<QString, QString> signature(const QString &folder);

// Every monitor file that reads as UTF-8, parsed, in file-name order.
QList<WatchEntry> load(const QString &folder, const QTimeZone &systemTimeZone);

// The remembered first-seen dates brought up to date; a date never moves
// later, and monitors that are gone keep theirs.
QHash<QString, QDateTime> firstSeen(const QList<WatchEntry> &entries, QHash<QString, QDateTime> remembered);

// The order file names are shown in: case-insensitive, digit runs compared by
// value (check2 before check10), the same under every process locale. Names
// that differ only in case or leading zeros are ordered by their bytes.
bool nameLessThan(const QString &a, const QString &b);

// The date before every other, used when a file's dates cannot be read.
QDateTime distantPast();

} // namespace WatchFolder
