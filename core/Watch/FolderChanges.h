#pragma once
// Whether anything in one folder may have changed, from the kernel's change
// notifications (inotify), so the watches folder is listed and its files
// stat-ed only after something happened in it. Whenever the notifications
// cannot be trusted (none available, the folder missing, replaced or moved,
// the kernel's queue overflowed) it answers "maybe changed", and the caller
// falls back to looking. Never blocks; not shared between threads.

#include <QtCore/QString>

class FolderChanges {
public:
    explicit FolderChanges(QString folder);
    ~FolderChanges();
    FolderChanges(const FolderChanges &) = delete;
    FolderChanges &operator=(const FolderChanges &) = delete;

    // True when the folder's entries or files may have changed since the
    // previous call; true on the first call. Reads the pending notifications.
    bool changedSinceLastAsk();

    // Notifications are arriving for the folder now.
    bool isFollowing() const { return m_watch >= 0; }

    // Readable while a notification waits, for an event loop to wait on;
    // -1 without notifications.
    int descriptor() const { return m_fd; }

private:
    bool follow();
    void stopFollowing();

    QString m_folder;
    int m_fd = -1;
    int m_watch = -1;
};
