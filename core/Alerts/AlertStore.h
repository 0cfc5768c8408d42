#pragma once
// The list of alerts in memory and in alerts.json, newest recorded batch
// first. The only writer of the file; operations run one at a time, and an
// operation whose save fails puts the list back as it was.

#include "Alerts/WatchAlert.h"

#include <mutex>
#include <optional>

struct MuteWindow;

class AlertStore {
public:
    static constexpr qsizetype limit = 500;
    static const QString unreadableWarning;

    // Reads the file once; writes nothing. A file that does not decode is set
    // aside under a dated name beside it just before the first save, so the
    // save cannot destroy it.
    explicit AlertStore(QString file);

    const QString &file() const { return m_file; }
    const std::optional<QString> &loadWarning() const { return m_loadWarning; }

    // The latest detection time among the alerts the store has let go to
    // stay within its limit: the list holds every alert detected after it.
    // Kept in a small file beside the list ("alerts.json.trimmed"); none
    // when nothing was let go since the store began keeping it.
    std::optional<QDateTime> trimmedThrough();
    static QString trimmedFile(const QString &file);
    // The mark as the file beside `file` holds it, read without a store.
    static std::optional<QDateTime> readTrimmedThrough(const QString &file);

    QList<WatchAlert> all();
    std::optional<WatchAlert> alert(const QUuid &id);

    void record(const WatchAlert &alert);
    void record(const QList<WatchAlert> &alerts);

    std::optional<WatchAlert> setStatus(const QUuid &id, WatchAlert::Status status, const QDateTime &at);
    std::optional<WatchAlert> addNote(const QUuid &id, const QString &note, const QDateTime &at);
    QList<WatchAlert> acknowledgeNew(const QString &watchID, const QDateTime &at);
    std::optional<WatchAlert> snooze(const QUuid &id, const std::optional<QDateTime> &until);
    QList<WatchAlert> wake(const QDateTime &at, const std::optional<MuteWindow> &mute);
    QList<WatchAlert> move(const MuteWindow &window, const QDateTime &to);

    // The stored form: a compact JSON array with sorted keys and "\/".
    static QByteArray encode(const QList<WatchAlert> &alerts);
    static std::optional<QList<WatchAlert>> decode(const QByteArray &bytes);
    // Cuts the list back to `length`: oldest resolved first, then settled
    // acknowledged ones, then anything. Gives the latest detection time
    // among the alerts it removed.
    static std::optional<QDateTime> trim(QList<WatchAlert> &alerts, qsizetype length);

private:
    // Saves when `alerts` differs from the list; puts the list back on failure.
    void commit(QList<WatchAlert> changed);
    template <typename F>
    std::optional<WatchAlert> changeOne(const QUuid &id, F &&change);

    std::mutex m_mutex;
    const QString m_file;
    QList<WatchAlert> m_alerts;
    std::optional<QString> m_loadWarning;
    bool m_setAsideBeforeSave = false;
    std::optional<QDateTime> m_trimmedThrough;
};
