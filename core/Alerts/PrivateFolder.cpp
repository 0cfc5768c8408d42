/*
 * Checks that a folder is a directory owned by the current user and gives it mode 0700, creating
 * it first if asked. prepare() looks the path up, creates it when missing, looks again and then
 * judges what it found; refusals are exceptions, and only a missing folder that may not be created
 * gives false.
 */
#include "Alerts/PrivateFolder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateFolder {

namespace {

QString systemText(int error)
{
    return QString::fromLocal8Bit(strerror(error));
}

// Gives 0 or the errno value. Without following links, st describes a link itself, which prepare()
// then refuses as not a folder.
int lookUp(const QByteArray &path, bool followingLinks, struct stat &st)
{
    const int rc = followingLinks ? ::stat(path.constData(), &st) : ::lstat(path.constData(), &st);
    return rc == 0 ? 0 : errno;
}

// Creates the folder and its missing parents, each level asking for 0700.
void createWithParents(const QString &folder)
{
    const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QStringList parts = clean.split(u'/', Qt::SkipEmptyParts);
    QString path;
    for (const QString &part : parts) {
        path += u'/' + part;
        const QByteArray native = QFile::encodeName(path);
        // Levels that already exist answer EEXIST and keep their mode.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            throw MessageError(QStringLiteral("Quenlark could not create the folder %1: %2.")
                                   .arg(path, systemText(errno)),
                               CheckErrorCategory::permission);
    }
}

} // namespace

bool prepare(const QString &folder, bool create, bool followingLinks)
{
    const QByteArray native = QFile::encodeName(folder);
    struct stat st {};
    int error = lookUp(native, followingLinks, st);
    if (error == ENOENT) {
        if (!create)
            return false;
        createWithParents(folder);
        // A dangling link gets here too when links are followed: mkdir() reports EEXIST and this
        // second look still finds nothing.
        error = lookUp(native, followingLinks, st);
        if (error != 0)
            throw Refused(folder, systemText(error));
    } else if (error != 0) {
        throw Refused(folder, systemText(error));
    }
    if (!S_ISDIR(st.st_mode))
        throw Refused(folder, QStringLiteral("it is not a folder"));
    if (st.st_uid != ::getuid())
        throw Refused(folder, QStringLiteral("it belongs to another user"));
    // Comes after the type and owner checks, so a plain file or another user's folder is refused
    // before its mode is touched. A folder with 0755 is tightened here.
    if ((st.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        throw Refused(folder, QStringLiteral("its permissions cannot be made owner-only"));
    return true;
}

} // namespace PrivateFolder
