#include "Agents/AgentSessionStore.h"

#include "Agents/AgentJSON.h"
#include "Support/JSONValue.h"
#include "Support/StoredFile.h"

AgentSessionStore::AgentSessionStore(QString file)
    : m_file(std::move(file))
{
    // A file that is there but cannot be read (a link, not a regular file,
    // too large, no permission) is unreadable like a damaged one, never an
    // empty store that the next save would replace.
    const StoredFile::Loaded loaded = StoredFile::load(m_file);
    bool readable = !loaded.exists;
    if (loaded.bytes) {
        try {
            const JSONValue root = JSONValue::fromData(*loaded.bytes);
            m_initial = JsonReader(root).decodeList<AgentRecord>();
            readable = true;
        } catch (const std::exception &) {
            m_initial.clear();
        }
    }
    if (!readable) {
        m_loadWarning = QStringLiteral("The saved agent sessions could not be read, so the list starts empty.");
        m_setAsideBeforeSave = true;
    }
    m_records = m_initial;
}

QList<AgentRecord> AgentSessionStore::all() const
{
    QMutexLocker lock(&m_mutex);
    return m_records;
}

void AgentSessionStore::save(const AgentRecord &record)
{
    QMutexLocker lock(&m_mutex);
    qsizetype at = -1;
    for (qsizetype i = 0; i < m_records.size(); ++i) {
        if (m_records[i].id == record.id) {
            at = i;
            break;
        }
    }
    if (at >= 0) {
        if (m_records[at] == record)
            return;
        m_records[at] = record;
    } else {
        m_records.prepend(record);
    }
    write();
}

QByteArray AgentSessionStore::encode(const QList<AgentRecord> &records)
{
    JSONValue::Array array;
    array.reserve(records.size());
    for (const AgentRecord &record : records)
        array.append(record.toJSON());
    return AgentJSON::compactEscapingSlashes(JSONValue::fromArray(array));
}

void AgentSessionStore::write()
{
    if (m_setAsideBeforeSave) {
        // Keep what could not be read instead of overwriting it.
        StoredFile::moveAside(m_file);
        m_setAsideBeforeSave = false;
    }
    StoredFile::writeAtomically(m_file, encode(m_records));
}
