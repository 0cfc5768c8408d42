#include "Agents/AgentFileReading.h"

#include <QtCore/QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AgentFileReading {

ReadOnlyFile::ReadOnlyFile(const QString &path)
    : fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK))
{
    struct stat status {};
    if (fd >= 0 && (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))) {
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
