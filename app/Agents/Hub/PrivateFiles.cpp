/*
 * Keeps files in folders closed to other users and replaces them in one step. make() puts both
 * candidate paths through the same ownership check. write() does not check its folder, so it needs
 * one that came from make(); it renames a finished file into place, so a reader sees the old text
 * or the new, not a part.
 */
#include "Agents/Hub/PrivateFiles.h"

#include <QtCore/QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder that is ours alone: created 0700 when missing, and refused when
// it is a link, not a folder, someone else's or open to others.
bool ownFolder(const QByteArray &path)
{
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    // lstat looks at the link itself, so even a link to a proper folder fails the S_ISDIR test
    // below.
    if (::lstat(path.constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 0077) == 0;
}

} // namespace

std::optional<QString> PrivateFiles::make(const QString &name)
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        struct stat info {};
        if (::lstat(runtime.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid()
            && (info.st_mode & 0077) == 0) {
            const QByteArray path = runtime + "/quenlark-" + QFile::encodeName(name);
            if (ownFolder(path))
                return QFile::decodeName(path);
        }
    }
    const QByteArray path = "/tmp/quenlark-" + QFile::encodeName(name) + '-' + QByteArray::number(::getuid());
    if (ownFolder(path))
        return QFile::decodeName(path);
    return std::nullopt;
}

bool PrivateFiles::write(const QString &folder, const QString &name, const QByteArray &text, int mode)
{
    const QByteArray target = QFile::encodeName(folder + u'/' + name);
    {
        // O_NONBLOCK keeps the open from waiting for a writer if a FIFO sits at the name.
        const int existing = ::open(target.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (existing >= 0) {
            QFile file;
            struct stat info {};
            const bool same = ::fstat(existing, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid()
                && int(info.st_mode & 07777) == mode && info.st_size == text.size()
                && file.open(existing, QIODevice::ReadOnly, QFile::AutoCloseHandle) && file.readAll() == text;
            // Once opened, the QFile closes the descriptor itself; when an earlier check failed it
            // never took it over, so it is closed here.
            if (!file.isOpen())
                ::close(existing);
            if (same)
                return true;
        }
    }
    const QByteArray temporary = target + ".new";
    ::unlink(temporary.constData());
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    qsizetype written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.constData() + written, size_t(text.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            ::unlink(temporary.constData());
            return false;
        }
        written += n;
    }
    // The umask may have cleared bits of `mode` at open, so they are set exactly here; fsync comes
    // before the rename so the name does not point at text still unwritten.
    const bool ok = ::fchmod(fd, mode_t(mode)) == 0 && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(temporary.constData(), target.constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}
