#include "Agents/AgentFileReading.h"

#include <QtCore/QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AgentFileReading {

ReadOnlyFile::ReadOnlyFile(const QString &path)
{
    // Looked at before it is opened: opening a device can act on it, and a
    // link could lead anywhere. Neither is followed or opened.
    const QByteArray native = QFile::encodeName(path);
    struct stat before {};
    if (::lstat(native.constData(), &before) != 0 || !S_ISREG(before.st_mode))
        return;
    fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY);
    // Still the same regular file once open: it was not swapped meanwhile.
    struct stat status {};
    if (fd >= 0 && (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_dev != before.st_dev
                    || status.st_ino != before.st_ino)) {
        ::close(fd);
        fd = -1;
    }
}

ReadOnlyFile::~ReadOnlyFile()
{
    if (fd >= 0)
        ::close(fd);
}

std::optional<QByteArray> readAt(int fd, quint64 at, quint64 count)
{
    QByteArray bytes(qsizetype(count), Qt::Uninitialized);
    quint64 got = 0;
    while (got < count) {
        const ssize_t n = ::pread(fd, bytes.data() + got, size_t(count - got), off_t(at + got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (n == 0)
            break;
        got += quint64(n);
    }
    bytes.truncate(qsizetype(got));
    return bytes;
}

} // namespace AgentFileReading
