#pragma once
// What the last check of every monitor saw, kept in state.json. Operations
// run one at a time (callers on any thread wait for their turn).

#include "Connectors/RowDigest.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>
#include <mutex>
#include <optional>

struct WatchState {
    QString fingerprint;
    RowKeySet keys;
    qint64 unacknowledged = 0;
    std::optional<bool> breached;
    std::optional<QDateTime> checkedAt;

    bool operator==(const WatchState &) const = default;
};

class WatchStateStore {
public:
    // Reads the file; writes nothing. An undecodable file is kept and set
    // aside (under a dated name beside it) just before the first save, so a
    // save can never destroy it.
    explicit WatchStateStore(QString file);

    const QString &file() const { return m_file; }
    const std::optional<QString> &loadWarning() const { return m_loadWarning; }

    std::optional<WatchState> state(const QString &watchID);

    struct Versioned {
        std::optional<WatchState> state;
        qint64 version = 0;
    };
    Versioned versioned(const QString &watchID);

    // Each of these raises the version and saves; a failed save throws, and
    // the change stays in memory for the next successful save.
    qint64 set(const WatchState &state, const QString &watchID);

    struct Updated {
        std::optional<WatchState> previous;
        qint64 version = 0;
    };
    Updated update(const QString &watchID,
                   const std::function<WatchState(const std::optional<WatchState> &)> &change);

    // Lowers the unseen count (to 0 when rows is absent), never below 0.
    qint64 acknowledge(const QString &watchID, std::optional<qint64> rows = std::nullopt);
    qint64 unacknowledge(const QString &watchID, qint64 rows);

    // The count and the version read in the same turn as a count change.
    struct Seen {
        qint64 unacknowledged = 0;
        qint64 version = 0;
    };
    Seen acknowledgeAndRead(const QString &watchID, std::optional<qint64> rows);
    Seen unacknowledgeAndRead(const QString &watchID, qint64 rows);

    void prune(const QSet<QString> &keeping);

    qint64 version();

    // The stored form, exposed for tests and benchmarks.
    static QByteArray encode(const QHash<QString, WatchState> &states);
    static std::optional<QHash<QString, WatchState>> decode(const QByteArray &bytes);

    static const QString unreadableWarning;

private:
    qint64 acknowledgeLocked(const QString &watchID, std::optional<qint64> rows);
    qint64 unacknowledgeLocked(const QString &watchID, qint64 rows);
    void save();

    std::mutex m_mutex;
    const QString m_file;
    QHash<QString, WatchState> m_states;
    qint64 m_version = 0;
    std::optional<QString> m_loadWarning;
    bool m_setAsideBeforeSave = false;
};
