/*
 * Takes an exclusive flock() on a lock file and reports the outcome as held, busy or unavailable.
 * acquire() prepares the folder, opens the file and polls for the lock; on success the AppLock
 * owns the descriptor, and the lock lasts until release() or until the last shared pointer goes
 * and the destructor closes it.
 */
#include "Alerts/AppLock.h"

#include "Alerts/PrivateFolder.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

AppLock::~AppLock()
{
    ::close(descriptor);
}

void AppLock::release()
{
    ::flock(descriptor, LOCK_UN);
}

std::shared_ptr<AppLock> AppLock::lockOf(const Acquisition &acquisition)
{
    if (auto held = std::get_if<Held>(&acquisition))
        return held->lock;
    return nullptr;
}

AppLock::Acquisition AppLock::acquire(const QString &lockFile, double waiting, double interval)
{
    try {
        PrivateFolder::prepare(QFileInfo(lockFile).absolutePath(), true, true);
    } catch (const QuenlarkError &e) {
        return Unavailable{e.message()};
    }

    const QByteArray native = QFile::encodeName(lockFile);
    // O_NOFOLLOW refuses a symbolic link as the lock file; O_CLOEXEC keeps a started program from
    // inheriting the descriptor and with it the lock.
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return Unavailable{QStringLiteral("Cannot open ") + lockFile + QStringLiteral(": ")
                           + QString::fromLocal8Bit(strerror(errno)) + u'.'};

    // A monotonic deadline: a change of the wall clock must not stretch the wait.
    const QDeadlineTimer deadline(qint64(waiting * 1000), Qt::PreciseTimer);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return Held{std::make_shared<AppLock>(fd)};
        // Saved at once, because close() may change errno.
        const int error = errno;
        if (error != EWOULDBLOCK && error != EINTR) {
            ::close(fd);
            return Unavailable{QStringLiteral("Cannot lock ") + lockFile + QStringLiteral(": ")
                               + QString::fromLocal8Bit(strerror(error)) + u'.'};
        }
        // Checked after a failed try, so a wait of 0 still tries once. With a wait of 1 and an
        // interval of 0.4, tries come at about 0, 0.4, 0.8 and 1.2 seconds.
        if (deadline.hasExpired()) {
            ::close(fd);
            return Busy{};
        }
        QThread::usleep(qulonglong(interval * 1e6));
    }
}
