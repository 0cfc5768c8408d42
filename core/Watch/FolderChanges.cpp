#include "Watch/FolderChanges.h"

#include <QtCore/QFile>

#include <cerrno>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Everything that can change a monitor file's listing, size or modification
// time, and the folder itself going away.
constexpr uint32_t followedEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM
                                    | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

} // namespace

FolderChanges::FolderChanges(QString folder) : m_folder(std::move(folder))
{
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

FolderChanges::~FolderChanges()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool FolderChanges::follow()
{
    if (m_fd < 0)
        return false;
    m_watch = ::inotify_add_watch(m_fd, QFile::encodeName(m_folder).constData(), followedEvents);
    return m_watch >= 0;
}

void FolderChanges::stopFollowing()
{
    if (m_watch >= 0)
        ::inotify_rm_watch(m_fd, m_watch);
    m_watch = -1;
}

bool FolderChanges::changedSinceLastAsk()
{
    if (m_watch < 0) {
        // Whatever happened before the watch began is unknown: look.
        follow();
        return true;
    }
    bool changed = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        changed = true;
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            // Any event, a lost one (the queue overflowed) included, means
            // "look". A watch that no longer stands for the folder at its
            // path is dropped; the next ask starts a new one there.
            if (event->wd == m_watch && (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT))) {
                stopFollowing();
            }
            at += ssize_t(sizeof(inotify_event)) + event->len;
        }
    }
    return changed;
}
