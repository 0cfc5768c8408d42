#include "Support/StoredFile.h"

#include "Support/Errors.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace StoredFile {

namespace {

// How long an interrupted save's copy is left alone: a save under way
// rewrites its copy within moments.
constexpr qint64 kLeftoverAge = 5 * 60;

bool isSaveSuffix(QByteArrayView suffix)
{
    if (suffix.size() != 6)
        return false;
    return std::all_of(suffix.begin(), suffix.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

} // namespace

QString sizeText(qint64 bytes)
{
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        return QString::number(bytes / (1024 * 1024)) + QStringLiteral(" MB");
    if (bytes >= 1024 && bytes % 1024 == 0)
        return QString::number(bytes / 1024) + QStringLiteral(" KB");
    return QString::number(bytes) + QStringLiteral(" bytes");
}

Loaded load(const QString &path, qint64 largest)
{
    sweepLeftovers(path);
    return loadRegular(path, largest);
}

namespace {

Loaded loadCapped(const QString &path, qint64 largest, int links)
{
    const QByteArray native = QFile::encodeName(path);
    Loaded loaded;
    // Non-blocking, so opening a FIFO returns at once, and (for a store)
    // never through a link; fstat then refuses anything but a regular file
    // of a sane size before a single byte is read.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | links);
    if (fd < 0) {
        const int error = errno;
        loaded.exists = error != ENOENT && error != ENOTDIR;
        if (loaded.exists)
            loaded.problem = error == ELOOP && links == O_NOFOLLOW ? QStringLiteral("it is a symbolic link")
                                            : QString::fromLocal8Bit(std::strerror(error));
        return loaded;
    }
    loaded.exists = true;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        loaded.problem = QStringLiteral("it is not a regular file");
        return loaded;
    }
    if (st.st_size > largest) {
        ::close(fd);
        loaded.problem = QStringLiteral("it is larger than ") + sizeText(largest);
        return loaded;
    }
    QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype got = 0;
    // The file may grow while it is read: never past the limit.
    for (;;) {
        if (got == bytes.size()) {
            if (bytes.size() >= largest + 1)
                break;
            bytes.resize(std::min<qsizetype>(largest + 1, std::max<qsizetype>(bytes.size() * 2, 4096)));
        }
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            loaded.problem = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            return loaded;
        }
        if (n == 0)
            break;
        got += n;
    }
    ::close(fd);
    if (got > largest) {
        loaded.problem = QStringLiteral("it is larger than ") + sizeText(largest);
        return loaded;
    }
    bytes.truncate(got);
    loaded.bytes = std::move(bytes);
    return loaded;
}

} // namespace

Loaded loadRegular(const QString &path, qint64 largest)
{
    return loadCapped(path, largest, O_NOFOLLOW);
}

Loaded loadFollowingLinks(const QString &path, qint64 largest)
{
    return loadCapped(path, largest, 0);
}

std::optional<QByteArray> read(const QString &path, qint64 largest)
{
    return load(path, largest).bytes;
}

void sweepLeftovers(const QString &path)
{
    // Read with readdir rather than a name filter: a filter compiles a
    // pattern, which costs more than the whole listing on every store load.
    const QFileInfo info(path);
    const QByteArray prefix = QFile::encodeName(info.fileName()) + '.';
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    DIR *listing = ::opendir(folder.constData());
    if (!listing)
        return;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    while (const dirent *entry = ::readdir(listing)) {
        const QByteArrayView name(entry->d_name);
        if (name.size() != prefix.size() + 6 || !name.startsWith(prefix)
            || !isSaveSuffix(name.sliced(prefix.size())))
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(listing), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)
            || st.st_uid != ::getuid())
            continue;
        if (now - qint64(st.st_mtime) < kLeftoverAge)
            continue;
        ::unlinkat(::dirfd(listing), entry->d_name, 0);
    }
    ::closedir(listing);
}

void makePrivateFolders(const QString &folder)
{
    const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QStringList parts = clean.split(u'/', Qt::SkipEmptyParts);
    QString path;
    for (const QString &part : parts) {
        path += u'/' + part;
        const QByteArray native = QFile::encodeName(path);
        struct stat st {};
        if (::stat(native.constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                throw MessageError(QStringLiteral("Quenlark could not make the folder %1: %2 is not a folder.")
                                       .arg(clean, path), CheckErrorCategory::configuration);
            continue;
        }
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            throw MessageError(QStringLiteral("Quenlark could not make the folder %1: %2.")
                                   .arg(clean, QString::fromLocal8Bit(strerror(errno))),
                               CheckErrorCategory::permission);
    }
}

void writeAtomically(const QString &path, const QByteArray &bytes)
{
    makePrivateFolders(QFileInfo(path).absolutePath());
    const auto fail = [&](const QString &reason) {
        throw MessageError(QStringLiteral("Quenlark could not write %1: %2").arg(path, reason),
                           CheckErrorCategory::permission);
    };
    const auto failed = [&](int error) { fail(QString::fromLocal8Bit(std::strerror(error))); };
    // The copy is made beside the file and renamed over it: the rename
    // replaces whatever is in the file's place, a symbolic link included,
    // so a link is never written through (a save that followed links would
    // overwrite whatever file the link names).
    QByteArray temporary = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        failed(errno);
    const auto abandon = [&](int error) {
        ::close(fd);
        ::unlink(temporary.constData());
        failed(error);
    };
    // The stores hold alerts, snoozes and states: a copy that cannot be made
    // owner-only is never put in place.
    struct stat st {};
    if (::fchmod(fd, 0600) != 0 || ::fstat(fd, &st) != 0 || (st.st_mode & 0777) != 0600) {
        ::close(fd);
        ::unlink(temporary.constData());
        fail(QStringLiteral("its permissions cannot be made owner-only."));
    }
    // Every byte must reach the disk before the rename: a short write (a
    // full disk, a size limit) would otherwise put a cut file in place of a
    // good one.
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            abandon(n < 0 ? errno : ENOSPC);
        written += n;
    }
    if (::fsync(fd) != 0)
        abandon(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        failed(error);
    }
    if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        failed(error);
    }
}

QString moveAside(const QString &path)
{
    // lstat, not exists(): a link (even one naming nothing) is moved itself.
    const auto present = [](const QString &file) {
        struct stat st {};
        return ::lstat(QFile::encodeName(file).constData(), &st) == 0;
    };
    if (!present(path))
        return {};
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path + QStringLiteral(".unreadable-") + stamp;
    for (int n = 2; present(target); ++n)
        target = path + QStringLiteral(".unreadable-") + stamp + u'-' + QString::number(n);
    return ::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) == 0 ? target
                                                                                                     : QString();
}

} // namespace StoredFile
