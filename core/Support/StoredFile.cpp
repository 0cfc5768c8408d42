#include "Support/StoredFile.h"

#include "Support/Errors.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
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

Loaded load(const QString &path)
{
    sweepLeftovers(path);
    const QByteArray native = QFile::encodeName(path);
    // Non-blocking, so opening a FIFO returns at once; fstat then refuses
    // anything but a regular file before a single byte is read.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        Loaded loaded;
        loaded.exists = errno != ENOENT && errno != ENOTDIR;
        return loaded;
    }
    Loaded loaded;
    loaded.exists = true;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return loaded;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return loaded;
    }
    QByteArray bytes = file.readAll();
    if (file.error() == QFileDevice::NoError)
        loaded.bytes = std::move(bytes);
    return loaded;
}

std::optional<QByteArray> read(const QString &path)
{
    return load(path).bytes;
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
    QSaveFile file(path);
    // Unbuffered: a buffered write reports every byte as written even when
    // the disk refuses part of it, and commit() would then put a cut file in
    // place of a good one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw MessageError(QStringLiteral("Quenlark could not write %1: %2").arg(path, file.errorString()),
                           CheckErrorCategory::permission);
    // The stores hold alerts, snoozes and states: a copy that cannot be made
    // owner-only is never put in place.
    struct stat st {};
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || ::fstat(file.handle(), &st) != 0
        || (st.st_mode & 0777) != 0600) {
        file.cancelWriting();
        throw MessageError(QStringLiteral("Quenlark could not write %1: its permissions cannot be made owner-only.")
                               .arg(path),
                           CheckErrorCategory::permission);
    }
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + written, bytes.size() - written);
        if (n <= 0) {
            const QString reason = file.errorString();
            file.cancelWriting();
            throw MessageError(QStringLiteral("Quenlark could not write %1: %2").arg(path, reason),
                               CheckErrorCategory::permission);
        }
        written += n;
    }
    if (!file.commit())
        throw MessageError(QStringLiteral("Quenlark could not write %1: %2").arg(path, file.errorString()),
                           CheckErrorCategory::permission);
}

QString moveAside(const QString &path)
{
    if (!QFileInfo::exists(path))
        return {};
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path + QStringLiteral(".unreadable-") + stamp;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = path + QStringLiteral(".unreadable-") + stamp + u'-' + QString::number(n);
    return QFile::rename(path, target) ? target : QString();
}

} // namespace StoredFile
