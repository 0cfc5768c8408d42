#include "Watch/WatchStateStore.h"

#include "Support/StoredFile.h"
#include "Support/JSONValue.h"

#include <QtCore/QByteArray>
#include <QtCore/QStringList>
#include <QtCore/QTimeZone>

#include <algorithm>
#include <cmath>

namespace {

// state.json alone keeps dates as seconds since 1 January 2001.
constexpr qint64 kReferenceEpoch = 978307200;

double referenceSeconds(const QDateTime &time)
{
    return double(time.toMSecsSinceEpoch() - kReferenceEpoch * 1000) / 1000.0;
}

QDateTime fromReferenceSeconds(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)) + kReferenceEpoch * 1000,
                                          QTimeZone::utc());
}

} // namespace

const QString WatchStateStore::unreadableWarning =
    QStringLiteral("The saved watch state could not be read, so every watch starts from a new baseline.");

WatchStateStore::WatchStateStore(QString file) : m_file(std::move(file))
{
    // A file that is there but cannot be read (not a regular file, no
    // permission) is unreadable like a damaged one, never an empty store
    // that the next save would replace.
    const StoredFile::Loaded loaded = StoredFile::load(m_file);
    if (!loaded.exists)
        return;
    if (auto states = loaded.bytes ? decode(*loaded.bytes) : std::nullopt) {
        m_states = std::move(*states);
    } else {
        m_loadWarning = unreadableWarning;
        m_setAsideBeforeSave = true;
    }
}

QByteArray WatchStateStore::encode(const QHash<QString, WatchState> &states)
{
    JSONObject root;
    for (auto it = states.constBegin(); it != states.constEnd(); ++it) {
        const WatchState &s = it.value();
        const QStringList keys = s.keys.texts(); // any order is valid; sorted keeps files stable
        JSONValue::Array keyValues;
        keyValues.reserve(keys.size());
        for (const QString &k : keys)
            keyValues.append(JSONValue::fromString(k));
        JSONObject object;
        object.insert(QStringLiteral("fingerprint"), JSONValue::fromString(s.fingerprint));
        object.insert(QStringLiteral("keys"), JSONValue::fromArray(std::move(keyValues)));
        object.insert(QStringLiteral("unacknowledged"), JSONValue::fromInteger(s.unacknowledged));
        if (s.breached)
            object.insert(QStringLiteral("breached"), JSONValue::fromBool(*s.breached));
        if (s.checkedAt)
            object.insert(QStringLiteral("checkedAt"), JSONValue::fromDouble(referenceSeconds(*s.checkedAt)));
        root.insert(it.key(), JSONValue::fromObject(std::move(object)));
    }
    return JSONValue::fromObject(std::move(root)).data(JSONFormat::compact);
}

std::optional<QHash<QString, WatchState>> WatchStateStore::decode(const QByteArray &bytes)
{
    const auto parsed = JSONValue::parse(bytes);
    if (!parsed || !parsed->isObject())
        return std::nullopt;
    QHash<QString, WatchState> states;
    for (const JSONMember &member : parsed->objectValue()) {
        const JSONValue &v = member.value;
        if (!v.isObject())
            return std::nullopt;
        const JSONValue *fingerprint = v.member(u"fingerprint");
        const JSONValue *keys = v.member(u"keys");
        const JSONValue *unacknowledged = v.member(u"unacknowledged");
        if (!fingerprint || !fingerprint->isString() || !keys || !keys->isArray() || !unacknowledged
            || !unacknowledged->isNumber())
            return std::nullopt;
        WatchState state;
        state.fingerprint = fingerprint->stringValue();
        state.keys.reserve(keys->arrayValue().size());
        for (const JSONValue &k : keys->arrayValue()) {
            if (!k.isString())
                return std::nullopt;
            state.keys.insert(k.stringValue());
        }
        bool ok = false;
        state.unacknowledged = unacknowledged->numberValue().toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        if (const JSONValue *b = v.member(u"breached"); b && !b->isNull()) {
            if (!b->isBool())
                return std::nullopt;
            state.breached = b->boolValue();
        }
        if (const JSONValue *c = v.member(u"checkedAt"); c && !c->isNull()) {
            const auto seconds = c->isNumber() ? c->doubleValue() : std::nullopt;
            if (!seconds || !std::isfinite(*seconds))
                return std::nullopt;
            state.checkedAt = fromReferenceSeconds(*seconds);
        }
        states.insert(member.name, std::move(state));
    }
    return states;
}

void WatchStateStore::save()
{
    if (m_setAsideBeforeSave) {
        StoredFile::moveAside(m_file);
        m_setAsideBeforeSave = false;
    }
    StoredFile::writeAtomically(m_file, encode(m_states));
}

std::optional<WatchState> WatchStateStore::state(const QString &watchID)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_states.constFind(watchID);
    if (it == m_states.constEnd())
        return std::nullopt;
    return *it;
}

WatchStateStore::Versioned WatchStateStore::versioned(const QString &watchID)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_states.constFind(watchID);
    return {it == m_states.constEnd() ? std::nullopt : std::optional<WatchState>(*it), m_version};
}

qint64 WatchStateStore::version()
{
    std::lock_guard lock(m_mutex);
    return m_version;
}

qint64 WatchStateStore::set(const WatchState &state, const QString &watchID)
{
    std::lock_guard lock(m_mutex);
    m_states.insert(watchID, state);
    ++m_version;
    save();
    return m_version;
}

WatchStateStore::Updated WatchStateStore::update(
    const QString &watchID, const std::function<WatchState(const std::optional<WatchState> &)> &change)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_states.constFind(watchID);
    std::optional<WatchState> previous;
    if (it != m_states.constEnd())
        previous = *it;
    m_states.insert(watchID, change(previous));
    ++m_version;
    save();
    return {previous, m_version};
}

qint64 WatchStateStore::acknowledgeLocked(const QString &watchID, std::optional<qint64> rows)
{
    auto it = m_states.find(watchID);
    if (it == m_states.end() || it->unacknowledged == 0)
        return m_version;
    it->unacknowledged = rows ? std::max<qint64>(0, it->unacknowledged - *rows) : 0;
    ++m_version;
    save();
    return m_version;
}

qint64 WatchStateStore::unacknowledgeLocked(const QString &watchID, qint64 rows)
{
    auto it = m_states.find(watchID);
    if (it == m_states.end() || rows <= 0)
        return m_version;
    it->unacknowledged += rows;
    ++m_version;
    save();
    return m_version;
}

qint64 WatchStateStore::acknowledge(const QString &watchID, std::optional<qint64> rows)
{
    std::lock_guard lock(m_mutex);
    return acknowledgeLocked(watchID, rows);
}

qint64 WatchStateStore::unacknowledge(const QString &watchID, qint64 rows)
{
    std::lock_guard lock(m_mutex);
    return unacknowledgeLocked(watchID, rows);
}

WatchStateStore::Seen WatchStateStore::acknowledgeAndRead(const QString &watchID, std::optional<qint64> rows)
{
    std::lock_guard lock(m_mutex);
    acknowledgeLocked(watchID, rows);
    const auto it = m_states.constFind(watchID);
    return {it == m_states.constEnd() ? 0 : it->unacknowledged, m_version};
}

WatchStateStore::Seen WatchStateStore::unacknowledgeAndRead(const QString &watchID, qint64 rows)
{
    std::lock_guard lock(m_mutex);
    unacknowledgeLocked(watchID, rows);
    const auto it = m_states.constFind(watchID);
    return {it == m_states.constEnd() ? 0 : it->unacknowledged, m_version};
}

void WatchStateStore::prune(const QSet<QString> &keeping)
{
    std::lock_guard lock(m_mutex);
    bool removed = false;
    for (auto it = m_states.begin(); it != m_states.end();) {
        if (!keeping.contains(it.key())) {
            it = m_states.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    if (removed)
        save();
}
