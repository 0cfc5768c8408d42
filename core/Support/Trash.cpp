/*
 * Moves one file into a trash folder by renaming it, so file and trash must share a device. move
 * picks the home trash or the one at the top of the file's disk, has its folders made and checked,
 * then claims a free name by creating the info record, and renames last. Each failure goes through
 * trashRefuses, which throws, and a record already created is unlinked first.
 */
#include "Support/Trash.h"

#include "Support/Errors.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStorageInfo>
#include <QtCore/QUrl>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Being noreturn lets callers use it as the last statement of a branch or of move itself, with no
// value returned after it.
[[noreturn]] void trashRefuses(const QString &path, const QString &reason)
{
    throw MessageError(QStringLiteral("Cannot move ") + path + QStringLiteral(" to the trash: ") + reason + u'.');
}

QString trashErrno(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// The device of a path, or of its nearest existing parent.
std::optional<dev_t> trashDevice(QString path)
{
    // lstat looks at a link itself, not its target. A path that does not exist yet is answered by
    // its closest existing ancestor, since a folder made there would land on the same device.
    struct stat info {};
    while (!path.isEmpty()) {
        if (::lstat(QFile::encodeName(path).constData(), &info) == 0)
            return info.st_dev;
        const QString parent = QFileInfo(path).path();
        // The parent of "/" is "/", so this ends the climb.
        if (parent == path)
            break;
        path = parent;
    }
    return std::nullopt;
}

// A trash folder we own, made when missing: a real folder, not a link.
bool trashFolderReady(const QString &folder)
{
    // The order matters: mkdir makes one level only, so the folder must come before its two
    // children. A missing parent of the folder itself makes the answer false.
    for (const QString &part : QStringList{folder, folder + QStringLiteral("/files"), folder + QStringLiteral("/info")}) {
        const QByteArray native = QFile::encodeName(part);
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return false;
        struct stat info {};
        // EEXIST says only that something has the name, so this check also covers folders that
        // were there before: a link, a plain file or another user's folder is turned down.
        if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
            return false;
    }
    return true;
}

QString homeTrash()
{
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored just like an empty one, since it would make the trash
    // depend on the working directory.
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(data) + QStringLiteral("/Trash");
}

// The trash at the top of a disk: $top/.Trash/$uid when the administrator
// made a shared, sticky .Trash, else $top/.Trash-$uid.
std::optional<QString> topTrash(const QString &top)
{
    const QString uid = QString::number(::getuid());
    const QString shared = top + QStringLiteral("/.Trash");
    struct stat info {};
    // Any failed condition here, including a per-user folder that cannot be made, falls through to
    // the .Trash-$uid folder instead of giving up.
    if (::lstat(QFile::encodeName(shared).constData(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX)
        && trashFolderReady(shared + u'/' + uid))
        return shared + u'/' + uid;
    const QString own = top + QStringLiteral("/.Trash-") + uid;
    if (trashFolderReady(own))
        return own;
    return std::nullopt;
}

// An empty top means the home trash, whose records keep the absolute path. With top "/media/disk",
// "/media/disk/a b.txt" becomes "a%20b.txt"; slashes stay unescaped.
QString trashInfoPath(const QString &path, const QString &top)
{
    // Paths in a disk's own trash are written relative to its top.
    QString shown = path;
    if (!top.isEmpty()) {
        // The closing slash keeps top "/mnt/a" from matching "/mnt/ab/x", and top "/" from getting
        // a second one.
        const QString prefix = top.endsWith(u'/') ? top : top + u'/';
        if (shown.startsWith(prefix))
            shown = shown.mid(prefix.size());
    }
    return QString::fromLatin1(QUrl::toPercentEncoding(shown, "/"));
}

} // namespace

namespace TrashFolder {

QString move(const QString &given)
{
    const QFileInfo file(given);
    const QString path = file.absoluteFilePath();
    // exists() follows links, so a link whose target is gone needs the second test to be movable.
    if (!file.exists() && !file.isSymLink())
        trashRefuses(path, QStringLiteral("the file does not exist"));
    const auto device = trashDevice(path);
    if (!device)
        trashRefuses(path, QStringLiteral("the file cannot be read"));

    QString trash = homeTrash();
    QString top;
    // The home trash may not exist yet; trashDevice then answers for its nearest parent. Only this
    // branch sets top, which later makes the recorded path relative.
    if (trashDevice(trash) != device) {
        top = QStorageInfo(file.absolutePath()).rootPath();
        const auto onDisk = top.isEmpty() ? std::nullopt : topTrash(top);
        if (!onDisk)
            trashRefuses(path, QStringLiteral("there is no trash on the disk that holds it"));
        trash = *onDisk;
    } else if (!trashFolderReady(trash)) {
        trashRefuses(path, QStringLiteral("the trash folder ") + trash + QStringLiteral(" cannot be made"));
    }
    // Checked again now that the folders exist, because "files" could be a mount of its own and
    // rename cannot cross devices.
    if (trashDevice(trash + QStringLiteral("/files")) != device)
        trashRefuses(path, QStringLiteral("there is no trash on the disk that holds it"));

    // A name no file in the trash has yet, claimed by its info file.
    const QString base = file.fileName();
    const QByteArray info = "[Trash Info]\nPath=" + trashInfoPath(path, top).toUtf8() + "\nDeletionDate="
                          + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toUtf8() + "\n";
    for (int n = 1; n < 10000; ++n) {
        // For "a.txt" the names tried are "a.txt", "a.txt 2", "a.txt 3" and so on, up to 9999.
        const QString name = n == 1 ? base : base + QStringLiteral(" ") + QString::number(n);
        const QString infoFile = trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo");
        const QString target = trash + QStringLiteral("/files/") + name;
        if (QFileInfo::exists(target))
            continue;
        const QByteArray nativeInfo = QFile::encodeName(infoFile);
        // O_EXCL makes creation fail when the record exists, so two programs trashing the same
        // name cannot both claim it; the loser goes on to the next number.
        const int fd = ::open(nativeInfo.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            trashRefuses(path, trashErrno(errno));
        }
        // A short write counts as failure, and the partial record is removed below.
        const bool written = ::write(fd, info.constData(), size_t(info.size())) == info.size();
        ::close(fd);
        if (!written) {
            ::unlink(nativeInfo.constData());
            trashRefuses(path, QStringLiteral("the trash's record cannot be written"));
        }
        if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) != 0) {
            // Kept before unlink, which may overwrite errno.
            const int code = errno;
            ::unlink(nativeInfo.constData());
            trashRefuses(path, trashErrno(code));
        }
        return target;
    }
    trashRefuses(path, QStringLiteral("the trash holds too many files of that name"));
}

} // namespace TrashFolder
