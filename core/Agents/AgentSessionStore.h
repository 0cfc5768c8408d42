#pragma once
// The saved agent sessions, agents.json: newest first, written atomically,
// owner-only. One operation runs at a time.

#include "Agents/AgentRecord.h"

#include <QtCore/QList>
#include <QtCore/QMutex>

#include <optional>

class AgentSessionStore {
public:
    // Loads the file at once; never fails. An unreadable file leaves the
    // list empty (with a warning when it was read but did not decode) and is
    // set aside, under a dated name beside it, just before the first save.
    explicit AgentSessionStore(QString file);

    const QString &file() const { return m_file; }
    const QList<AgentRecord> &initial() const { return m_initial; }
    const std::optional<QString> &loadWarning() const { return m_loadWarning; }

    QList<AgentRecord> all() const;
    // Puts a new record first, or a changed one in its place, and writes the
    // file; an unchanged record writes nothing. Throws MessageError when the
    // file cannot be written (the list in memory keeps the change).
    void save(const AgentRecord &record);

    // The file's bytes for a list.
    static QByteArray encode(const QList<AgentRecord> &records);

private:
    void write();

    const QString m_file;
    QList<AgentRecord> m_initial;
    std::optional<QString> m_loadWarning;
    mutable QMutex m_mutex;
    QList<AgentRecord> m_records;
    bool m_setAsideBeforeSave = false;
};
