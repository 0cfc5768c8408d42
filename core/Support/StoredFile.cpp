#include "Support/StoredFile.h"

#include "Support/Errors.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace StoredFile {

std::optional<QByteArray> read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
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
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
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
