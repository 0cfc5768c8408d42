/*
 * Keeps the alert list in memory and rewrites its whole JSON file when a change alters it. A
 * change is made on a copy of the list under m_mutex and handed to commit(), which saves the copy
 * and only then lets it replace m_alerts, so a save that throws leaves the list in memory as it
 * was. record() also trims the list to its limit and writes the trim mark to a second file first.
 * The mutex is not recursive, so a method that holds it must not call another one that takes it.
 */
#include "Alerts/AlertStore.h"

#include "Alerts/Snooze.h"
#include "Support/StoredFile.h"
#include "Support/Text.h"
#include "Support/JSONValue.h"
#include "Support/Times.h"

#include <QtCore/QFile>

#include <algorithm>

const QString AlertStore::unreadableWarning =
    QStringLiteral("The saved alerts could not be read, so the list starts empty.");

AlertStore::AlertStore(QString file) : m_file(std::move(file))
{
    m_trimmedThrough = readTrimmedThrough(m_file);
    // A file that is there but cannot be read (not a regular file, no
    // permission) is unreadable like a damaged one, never an empty store
    // that the next save would replace.
    const StoredFile::Loaded loaded = StoredFile::load(m_file);
    // A missing file is a normal first start: the list stays empty and no warning is set.
    if (!loaded.exists)
        return;
    if (auto alerts = loaded.bytes ? decode(*loaded.bytes) : std::nullopt) {
        m_alerts = std::move(*alerts);
    } else {
        m_loadWarning = unreadableWarning;
        m_setAsideBeforeSave = true;
    }
}

QByteArray AlertStore::encode(const QList<WatchAlert> &alerts)
{
    JSONValue::Array values;
    values.reserve(alerts.size());
    for (const WatchAlert &alert : alerts)
        values.append(alert.toJSON());
    QByteArray bytes = JSONValue::fromArray(std::move(values)).data(JSONFormat::compact);
    // The file writes forward slashes escaped. A '/' can only occur inside a
    // string in compact JSON, so this touches nothing else.
    bytes.replace('/', "\\/");
    return bytes;
}

// Gives the whole list or none: text that is not JSON, a value that is not an array and a decoding
// error all end as none, so the constructor does not start from part of a list.
std::optional<QList<WatchAlert>> AlertStore::decode(const QByteArray &bytes)
{
    const auto parsed = JSONValue::parse(bytes);
    if (!parsed || !parsed->isArray())
        return std::nullopt;
    try {
        return JsonReader(*parsed).decodeList<WatchAlert>();
    } catch (const QuenlarkError &) {
        return std::nullopt;
    }
}

QString AlertStore::trimmedFile(const QString &file)
{
    return file + QStringLiteral(".trimmed");
}

std::optional<QDateTime> AlertStore::readTrimmedThrough(const QString &file)
{
    // {"trimmedThrough": "<ISO date>"}. A missing or unreadable mark only
    // means it is not known.
    const StoredFile::Loaded mark = StoredFile::load(trimmedFile(file));
    if (!mark.exists || !mark.bytes)
        return std::nullopt;
    const auto parsed = JSONValue::parse(*mark.bytes);
    if (!parsed || !parsed->isObject())
        return std::nullopt;
    try {
        if (auto text = JsonReader(*parsed).member(u"trimmedThrough").optionalString())
            return ISOTime::readWhole(*text);
    } catch (const QuenlarkError &) {
    }
    return std::nullopt;
}

std::optional<QDateTime> AlertStore::trimmedThrough()
{
    // record() may be replacing the mark on another thread.
    std::lock_guard lock(m_mutex);
    return m_trimmedThrough;
}

// Works in up to three passes, each from the back of the list, where the batches recorded first
// stand. With 503 alerts, a length of 500 and two resolved ones, the first pass removes those two
// and the second removes the rearmost acknowledged alert that is not snoozed; if there is none,
// the third removes the last alert. The result is none when nothing had to go.
std::optional<QDateTime> AlertStore::trim(QList<WatchAlert> &alerts, qsizetype length)
{
    qsizetype excess = alerts.size() - length;
    std::optional<QDateTime> latest;
    if (excess <= 0)
        return latest;
    using Pass = bool (*)(const WatchAlert &);
    const Pass passes[] = {
        [](const WatchAlert &a) { return a.status == WatchAlert::Status::resolved; },
        [](const WatchAlert &a) { return a.status == WatchAlert::Status::acknowledged && !a.isSnoozed(); },
        [](const WatchAlert &) { return true; },
    };
    for (Pass pass : passes) {
        // Going backwards keeps the remaining indexes right after removeAt(), since only positions
        // already visited shift.
        for (qsizetype i = alerts.size() - 1; i >= 0 && excess > 0; --i) {
            if (pass(alerts[i])) {
                // Alerts are not removed in order of detection, so the latest time is found by
                // comparison.
                if (!latest || alerts[i].detectedAt > *latest)
                    latest = alerts[i].detectedAt;
                alerts.removeAt(i);
                --excess;
            }
        }
        if (excess == 0)
            return latest;
    }
    return latest;
}

// The caller must hold m_mutex. An unchanged list causes no write, so operations may call this
// even when they matched nothing.
void AlertStore::commit(QList<WatchAlert> changed)
{
    if (changed == m_alerts)
        return;
    const QByteArray bytes = encode(changed);
    if (m_setAsideBeforeSave) {
        StoredFile::moveAside(m_file);
        m_setAsideBeforeSave = false;
    }
    StoredFile::writeAtomically(m_file, bytes); // throws; m_alerts is untouched then
    m_alerts = std::move(changed);
}

QList<WatchAlert> AlertStore::all()
{
    std::lock_guard lock(m_mutex);
    return m_alerts;
}

std::optional<WatchAlert> AlertStore::alert(const QUuid &id)
{
    std::lock_guard lock(m_mutex);
    for (const WatchAlert &a : std::as_const(m_alerts))
        if (a.id == id)
            return a;
    return std::nullopt;
}

void AlertStore::record(const WatchAlert &alert)
{
    record(QList<WatchAlert>{alert});
}

void AlertStore::record(const QList<WatchAlert> &alerts)
{
    if (alerts.isEmpty())
        return;
    QList<WatchAlert> batch = alerts;
    // Newest detection first within the batch; alerts with equal times keep the order they were
    // given in.
    std::stable_sort(batch.begin(), batch.end(),
                     [](const WatchAlert &a, const WatchAlert &b) { return a.detectedAt > b.detectedAt; });
    std::lock_guard lock(m_mutex);
    // The batch goes in front whatever its detection times. The limit applies to the joined list,
    // so a resolved alert in the new batch is trimmed before an older unresolved one.
    QList<WatchAlert> changed = batch + m_alerts;
    // The mark only moves forward: letting go of alerts detected no later than the mark leaves its
    // file alone.
    if (auto let = trim(changed, limit); let && (!m_trimmedThrough || *let > *m_trimmedThrough)) {
        // The mark is written before the list: a failure between the two
        // leaves it ahead of the list, which only makes a note say "may be
        // low" too early, never too late.
        JSONObject object;
        object.insert(QStringLiteral("trimmedThrough"), JSONValue::fromString(ISOTime::text(*let)));
        StoredFile::writeAtomically(trimmedFile(m_file), JSONValue::fromObject(std::move(object)).data(JSONFormat::compact));
        m_trimmedThrough = let;
    }
    commit(std::move(changed));
}

// Runs `change` on a copy of the alert with this id and gives the alert as it then stands, or none
// when the id is unknown. If the save throws, the caller gets no result.
template <typename F>
std::optional<WatchAlert> AlertStore::changeOne(const QUuid &id, F &&change)
{
    std::lock_guard lock(m_mutex);
    const auto it = std::find_if(m_alerts.cbegin(), m_alerts.cend(), [&](const WatchAlert &a) { return a.id == id; });
    if (it == m_alerts.cend())
        return std::nullopt;
    // The iterator points into m_alerts, so the position is carried over to the copy as an index.
    const qsizetype index = it - m_alerts.cbegin();
    QList<WatchAlert> changed = m_alerts;
    change(changed[index]);
    WatchAlert result = changed[index];
    commit(std::move(changed));
    return result;
}

std::optional<WatchAlert> AlertStore::setStatus(const QUuid &id, WatchAlert::Status status, const QDateTime &at)
{
    return changeOne(id, [&](WatchAlert &a) { a.set(status, at); });
}

std::optional<WatchAlert> AlertStore::addNote(const QUuid &id, const QString &note, const QDateTime &at)
{
    // White space and line breaks of every kind are cut from both ends.
    qsizetype begin = 0, end = note.size();
    // For two spaces, "ok", a space and a line break, begin stops at 2 and end at 4, which leaves
    // "ok".
    while (begin < end && Text::isWhiteSpace(note[begin].unicode()))
        ++begin;
    while (end > begin && Text::isWhiteSpace(note[end - 1].unicode()))
        --end;
    const QString text = note.mid(begin, end - begin);
    // Nothing is left to add, so the alert comes back without a save. alert() takes the mutex
    // itself, which works because it is not held here.
    if (text.isEmpty())
        return alert(id);
    return changeOne(id, [&](WatchAlert &a) { a.addNote(text, at); });
}

std::optional<WatchAlert> AlertStore::snooze(const QUuid &id, const std::optional<QDateTime> &until)
{
    return changeOne(id, [&](WatchAlert &a) { a.snooze(until); });
}

// Leaves snoozed alerts alone and saves all the changes in one write; the result holds just the
// alerts changed, in list order.
QList<WatchAlert> AlertStore::acknowledgeNew(const QString &watchID, const QDateTime &at)
{
    std::lock_guard lock(m_mutex);
    QList<WatchAlert> changed = m_alerts;
    QList<WatchAlert> result;
    for (WatchAlert &a : changed) {
        if (a.watchID == watchID && a.status == WatchAlert::Status::new_ && !a.isSnoozed()) {
            a.set(WatchAlert::Status::acknowledged, at);
            result.append(a);
        }
    }
    commit(std::move(changed));
    return result;
}

QList<WatchAlert> AlertStore::wake(const QDateTime &at, const std::optional<MuteWindow> &mute)
{
    std::lock_guard lock(m_mutex);
    QList<WatchAlert> changed = m_alerts;
    QList<WatchAlert> result;
    for (WatchAlert &a : changed) {
        if (a.isDue(at, mute)) {
            a.wake(at);
            // Copied after wake(), so the caller gets the woken state.
            result.append(a);
        }
    }
    commit(std::move(changed));
    return result;
}

QList<WatchAlert> AlertStore::move(const MuteWindow &window, const QDateTime &to)
{
    std::lock_guard lock(m_mutex);
    QList<WatchAlert> changed = m_alerts;
    // window.move() edits `changed` in place and returns copies of the alerts it touched.
    QList<WatchAlert> moved = window.move(changed, to);
    commit(std::move(changed));
    return moved;
}
