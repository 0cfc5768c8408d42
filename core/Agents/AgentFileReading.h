#pragma once
// Reading agents' own files, which are outside input: only regular files are
// opened (a FIFO or a device named by a log would block the reader or never
// end), and bytes are read at an offset without moving a shared position.

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <optional>

namespace AgentFileReading {

// An open regular file for reading; `fd` is -1 when it cannot be opened or
// is not a regular file. A symbolic link, a device or a FIFO is refused
// before it is opened. Closed with the object.
struct ReadOnlyFile {
    int fd = -1;
    explicit ReadOnlyFile(const QString &path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile &) = delete;
    ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;
};

// Up to `count` bytes at `at`; fewer at the end of the file, nothing on an
// error.
std::optional<QByteArray> readAt(int fd, quint64 at, quint64 count);

} // namespace AgentFileReading
