#include "TestSupport/BadFiles.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace BadFiles {

namespace {

constexpr qint64 hugeSize = 2LL * 1024 * 1024 * 1024;
const QByteArray notUTF8Bytes("[{\"name\": \"caf\xe9\xff\xfe\"}]\n");
const QByteArray unreadableBytes("[]");

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

QByteArray contents(const QString &path)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray bytes;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, n);
    ::close(fd);
    return bytes;
}

bool matches(Form form, const QString &path, const QString &target)
{
    struct stat st {};
    if (::lstat(native(path).constData(), &st) != 0)
        return false;
    switch (form) {
    case Form::folder: return S_ISDIR(st.st_mode);
    case Form::fifo: return S_ISFIFO(st.st_mode);
    case Form::link: return S_ISLNK(st.st_mode) && QFile::symLinkTarget(path) == QFileInfo(target).absoluteFilePath();
    case Form::huge: return S_ISREG(st.st_mode) && st.st_size == hugeSize;
    // An append-only log may have grown after what was there.
    case Form::notUTF8: return S_ISREG(st.st_mode) && contents(path).startsWith(notUTF8Bytes);
    case Form::unreadable: return S_ISREG(st.st_mode) && (st.st_mode & 0777) == 0 && contents(path) == unreadableBytes;
    }
    return false;
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

} // namespace

const QList<Form> &all()
{
    static const QList<Form> forms{Form::folder, Form::fifo, Form::link, Form::huge, Form::notUTF8, Form::unreadable};
    return forms;
}

const char *name(Form form)
{
    switch (form) {
    case Form::folder: return "a folder";
    case Form::fifo: return "a FIFO";
    case Form::link: return "a link to another file";
    case Form::huge: return "a 2 GB file";
    case Form::notUTF8: return "bytes that are not UTF-8";
    case Form::unreadable: return "a file of another user";
    }
    return "";
}

void make(Form form, const QString &path, const QString &target)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    switch (form) {
    case Form::folder: QDir().mkpath(path); break;
    case Form::fifo: ::mkfifo(native(path).constData(), 0600); break;
    case Form::link: ::symlink(native(target).constData(), native(path).constData()); break;
    case Form::huge: {
        const int fd = ::open(native(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            if (::ftruncate(fd, off_t(hugeSize)) != 0) {
            }
            ::close(fd);
        }
        break;
    }
    case Form::notUTF8: write(path, notUTF8Bytes); break;
    case Form::unreadable:
        write(path, unreadableBytes);
        ::chmod(native(path).constData(), 0);
        break;
    }
}

bool kept(Form form, const QString &path, const QString &target)
{
    if (matches(form, path, target))
        return true;
    const QFileInfo info(path);
    const QStringList aside = QDir(info.absolutePath())
                                  .entryList({info.fileName() + QStringLiteral(".unreadable-*")},
                                             QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : aside)
        if (matches(form, info.absolutePath() + u'/' + name, target))
            return true;
    return false;
}

} // namespace BadFiles
