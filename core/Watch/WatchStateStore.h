#pragma once
// What the last check of every monitor saw, kept in state.json. Operations
// run one at a time (callers on any thread wait for their turn).
//
// A change is not saved by rewriting state.json: it is appended as one line
// to a journal beside it ("state.json.journal"), which costs the size of the
// monitor that changed, not of every monitor. Once the journal outgrows the
// state file (and 1 MiB), the whole state is written to state.json again and
// the journal starts over. Loading reads state.json and replays the journal
// over it; a line cut short by a crash is skipped. state.json keeps its form.
// A line holds either a monitor's whole state or, for a check over a state
// already saved, only what changed (keys added and dropped, other members'
// new values): a check whose rows stayed the same appends a few bytes.
// Every value in a line is absolute, so replaying the journal over a
// state.json written just before a crash ends in the same state.
//
// A check that raises an alert is journalled as waiting for that alert:
// should the alert never reach the alert store (a crash before it was
// stored), recover() puts the monitor back as it was before the check, so
// the next check raises its rows again; once stored, settle() ends the wait.
// So a crash at any moment neither loses an alert nor raises one twice.

#include "Connectors/RowDigest.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUuid>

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

    // An update that may raise an alert: when `raised` holds once `change`
    // has run, the change waits for `alertID` (see recover and settle).
    struct Raising {
        QUuid alertID;
        std::function<bool()> raised;
    };
    Updated update(const QString &watchID,
                   const std::function<WatchState(const std::optional<WatchState> &)> &change,
                   const Raising &raising);

    // The alerts are stored (or will never be): their checks stop waiting.
    void settle(const QList<QUuid> &alertIDs);
    // Puts back, as before its check, every monitor whose waiting alert was
    // not stored (`stored` answers for each), and ends every wait. The
    // monitors put back, in order. Called once the alert store is loaded.
    QStringList recover(const std::function<bool(const QUuid &)> &stored);
    // The alerts checks are waiting for, oldest first.
    QList<QUuid> waiting();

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

    // Writes the whole state to the file and starts the journal over.
    // Throws when the state file cannot be written.
    void compact();

    QString journalFile() const { return m_file + QStringLiteral(".journal"); }
    // The journal is folded into the state file once it holds more than this
    // and more than twice the state file.
    static constexpr qint64 smallestCompaction = 1024 * 1024;

    // The stored form, exposed for tests and benchmarks.
    static QByteArray encode(const QHash<QString, WatchState> &states);
    static std::optional<QHash<QString, WatchState>> decode(const QByteArray &bytes);

    static const QString unreadableWarning;

private:
    struct Waiting {
        QUuid alertID;
        QString watchID;
        std::optional<WatchState> before;
    };

    qint64 acknowledgeLocked(const QString &watchID, std::optional<qint64> rows);
    qint64 unacknowledgeLocked(const QString &watchID, qint64 rows);
    Updated updateLocked(const QString &watchID,
                         const std::function<WatchState(const std::optional<WatchState> &)> &change,
                         const Raising *raising);
    void replay(const QByteArray &journal);
    // Journals one monitor's state (or its removal); `durable` waits for the
    // disk. A failed append throws and leaves a whole save due.
    // Given the state it had before, only what changed is written.
    void saveMonitor(const QString &watchID, const std::optional<Waiting> &waiting = std::nullopt,
                     const WatchState *previous = nullptr);
    void appendLine(const QByteArray &line, bool durable);
    void compactLocked();

    std::mutex m_mutex;
    const QString m_file;
    QHash<QString, WatchState> m_states;
    QList<Waiting> m_waiting;
    qint64 m_version = 0;
    std::optional<QString> m_loadWarning;
    bool m_setAsideBeforeSave = false;
    bool m_compactionDue = false;
    bool m_journalEndsLine = true;
    qint64 m_journalBytes = 0;
    qint64 m_stateBytes = 0;
};
