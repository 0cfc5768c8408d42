/*
 * Holds the last state of each monitor in memory and on disk, in a state file plus a journal of
 * later changes. The constructor loads the file and replays the journal over it; afterwards each
 * change updates m_states first and then appends one line, until compactLocked folds the journal
 * into a new state file. Checks that raise an alert also leave an entry in m_waiting with the
 * state before them, which settle drops once the alert needs no waiting and recover uses to roll
 * back. The public methods take m_mutex, and the Locked helpers and saving methods expect it to be
 * held.
 */
#include "Watch/WatchStateStore.h"

#include "Support/Errors.h"
#include "Support/StoredFile.h"
#include "Support/JSONValue.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QStringList>
#include <QtCore/QTimeZone>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// state.json alone keeps dates as seconds since 1 January 2001.
constexpr qint64 kReferenceEpoch = 978307200;

// The shift is done in whole milliseconds before the division: 1700000000 seconds since 1970
// becomes 721692800.
double referenceSeconds(const QDateTime &time)
{
    return double(time.toMSecsSinceEpoch() - kReferenceEpoch * 1000) / 1000.0;
}

// The value must be finite, which both callers check. Rounding to the millisecond gives back the
// time that referenceSeconds wrote.
QDateTime fromReferenceSeconds(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)) + kReferenceEpoch * 1000,
                                          QTimeZone::utc());
}

// The optional members are left out when absent, and stateOf reads a missing member as absent, so
// a state survives the round trip.
JSONValue stateValue(const WatchState &s)
{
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
    return JSONValue::fromObject(std::move(object));
}

// The fingerprint, keys and unacknowledged count are required; breached and checkedAt may be
// missing or null. A member of the wrong type, even a single key that is not a string, refuses the
// whole state, so no half-read state gets in.
std::optional<WatchState> stateOf(const JSONValue &v)
{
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
        // A number that does not fit a finite double is refused, because rounding it to
        // milliseconds would have no defined result.
        const auto seconds = c->isNumber() ? c->doubleValue() : std::nullopt;
        if (!seconds || !std::isfinite(*seconds))
            return std::nullopt;
        state.checkedAt = fromReferenceSeconds(*seconds);
    }
    return state;
}

// What changed from `before` to `after`, as the members of a journal line's
// "change": the keys added and dropped, and each other member whose value
// changed (null for one now absent). Every value is absolute, so replaying a
// change over a state that already holds it changes nothing. None when the
// whole state is as short.
std::optional<JSONObject> changeValue(const WatchState &before, const WatchState &after)
{
    // Stays empty when the two states are equal, which gives a valid change that alters nothing.
    JSONObject object;
    if (!(before.keys == after.keys)) {
        // From keys a, b, c to b, c, d this finds d added and a dropped.
        const QStringList added = after.keys.textsMissingFrom(before.keys);
        const QStringList dropped = before.keys.textsMissingFrom(after.keys);
        // Two keys to write against three in the whole state is worth a change. From a, b to b, c
        // it would be two against two, so the caller writes the whole state. An emptied key set
        // also ends here, as its size is 0.
        if (added.size() + dropped.size() >= after.keys.size())
            return std::nullopt;
        const auto array = [](const QStringList &texts) {
            JSONValue::Array values;
            values.reserve(texts.size());
            for (const QString &text : texts)
                values.append(JSONValue::fromString(text));
            return JSONValue::fromArray(std::move(values));
        };
        if (!added.isEmpty())
            object.insert(QStringLiteral("added"), array(added));
        if (!dropped.isEmpty())
            object.insert(QStringLiteral("dropped"), array(dropped));
    }
    if (before.fingerprint != after.fingerprint)
        object.insert(QStringLiteral("fingerprint"), JSONValue::fromString(after.fingerprint));
    if (before.unacknowledged != after.unacknowledged)
        object.insert(QStringLiteral("unacknowledged"), JSONValue::fromInteger(after.unacknowledged));
    // The null value matters: leaving the member out would tell applyChange to keep the old value.
    if (before.breached != after.breached)
        object.insert(QStringLiteral("breached"), after.breached ? JSONValue::fromBool(*after.breached) : JSONValue());
    if (before.checkedAt != after.checkedAt)
        object.insert(QStringLiteral("checkedAt"), after.checkedAt
                                                       ? JSONValue::fromDouble(referenceSeconds(*after.checkedAt))
                                                       : JSONValue());
    return object;
}

// Applies a journal line's "change" to the state it was written over; false
// (and the state untouched) when the change is not well formed.
bool applyChange(const JSONValue &change, WatchState &state)
{
    if (!change.isObject())
        return false;
    // All edits go to a copy, which replaces the state only at the end, so a fault found halfway
    // leaves nothing half applied.
    WatchState next = state;
    // A missing list means no keys of that sort. Adding a key already there or removing one
    // already gone changes nothing, which lets a line be replayed twice.
    for (const auto &[name, adding] : {std::pair{u"added", true}, std::pair{u"dropped", false}}) {
        const JSONValue *keys = change.member(name);
        if (!keys)
            continue;
        if (!keys->isArray())
            return false;
        for (const JSONValue &k : keys->arrayValue()) {
            if (!k.isString())
                return false;
            if (adding)
                next.keys.insert(k.stringValue());
            else
                next.keys.remove(k.stringValue());
        }
    }
    if (const JSONValue *f = change.member(u"fingerprint")) {
        if (!f->isString())
            return false;
        next.fingerprint = f->stringValue();
    }
    // The count has no absent form, so null is refused here, unlike for the two members below.
    if (const JSONValue *u = change.member(u"unacknowledged")) {
        bool ok = false;
        next.unacknowledged = u->isNumber() ? u->numberValue().toLongLong(&ok) : 0;
        if (!ok)
            return false;
    }
    if (const JSONValue *b = change.member(u"breached")) {
        if (b->isNull())
            next.breached.reset();
        else if (b->isBool())
            next.breached = b->boolValue();
        else
            return false;
    }
    if (const JSONValue *c = change.member(u"checkedAt")) {
        if (c->isNull()) {
            next.checkedAt.reset();
        } else {
            const auto seconds = c->isNumber() ? c->doubleValue() : std::nullopt;
            if (!seconds || !std::isfinite(*seconds))
                return false;
            next.checkedAt = fromReferenceSeconds(*seconds);
        }
    }
    state = std::move(next);
    return true;
}

// Journal lines, one JSON object each:
//   {"watch":ID,"state":STATE}                     the monitor's new state
//   {"watch":ID,"change":CHANGE}                   what changed in its state
//                                                  (see changeValue): a check
//                                                  whose rows stayed the same
//                                                  costs a few bytes
//   {"watch":ID,"removed":true}                    the monitor is gone
//   {"watch":ID,"alert":UUID,"before":STATE|null}  its last change waits for the
//                                                  alert (with "state" in the
//                                                  line of the check itself)
//   {"settled":[UUID,...]}                         those alerts stopped waiting
QByteArray line(JSONObject object)
{
    // The newline ends the record, and replay splits the journal at it.
    return JSONValue::fromObject(std::move(object)).data(JSONFormat::compact) + '\n';
}

QString uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces);
}

// The error number is passed in because closing the file in between could overwrite errno.
[[noreturn]] void throwJournalError(const char *what, const QString &path, int error)
{
    throw MessageError(QStringLiteral("The watch state could not %1 %2: %3.")
                           .arg(QString::fromLatin1(what), path, QString::fromLocal8Bit(std::strerror(error))));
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
    // A missing file is not an error: the store starts empty and the journal, if there is one, is
    // still replayed below.
    if (loaded.exists) {
        if (auto states = loaded.bytes ? decode(*loaded.bytes) : std::nullopt) {
            m_states = std::move(*states);
            m_stateBytes = loaded.bytes->size();
        } else {
            // The journal's changes alone would be a partial state: every
            // monitor starts over, and the first save writes a whole file.
            m_loadWarning = unreadableWarning;
            // The unreadable file is moved aside by the first save rather than here, so merely
            // opening the store changes nothing on disk.
            m_setAsideBeforeSave = true;
            m_compactionDue = true;
            return;
        }
    }
    if (const auto journal = StoredFile::read(journalFile()))
        replay(*journal);
}

// Applies the journal's lines in order over the loaded states and rebuilds m_waiting. A line that
// cannot be read or is badly formed is skipped as a whole and the next one is tried.
void WatchStateStore::replay(const QByteArray &journal)
{
    m_journalBytes = journal.size();
    // If the last line lacks its newline, the next append has to end it first; otherwise the new
    // record would be glued to the broken one and both would be lost.
    m_journalEndsLine = journal.isEmpty() || journal.endsWith('\n');
    qsizetype begin = 0;
    while (begin < journal.size()) {
        qsizetype end = journal.indexOf('\n', begin);
        if (end < 0)
            break; // a line a crash cut short
        const auto parsed = JSONValue::parse(QByteArrayView(journal).sliced(begin, end - begin));
        // Moves on before any of the tests below, so each continue goes to the next line.
        begin = end + 1;
        if (!parsed || !parsed->isObject())
            continue;
        if (const JSONValue *settled = parsed->member(u"settled")) {
            if (!settled->isArray())
                continue;
            for (const JSONValue &id : settled->arrayValue()) {
                if (!id.isString())
                    continue;
                const QUuid alertID(id.stringValue());
                // Drops every entry waiting for this alert; an id that is not waiting is ignored.
                m_waiting.removeIf([&](const Waiting &w) { return w.alertID == alertID; });
            }
            continue;
        }
        const JSONValue *watch = parsed->member(u"watch");
        if (!watch || !watch->isString())
            continue;
        const QString watchID = watch->stringValue();
        // Held back until the line's state has been applied, so a line with a bad state or change
        // adds no waiting entry either.
        std::optional<Waiting> waiting;
        if (const JSONValue *alert = parsed->member(u"alert"); alert && alert->isString()) {
            waiting = Waiting{QUuid(alert->stringValue()), watchID, std::nullopt};
            // A null or missing "before" means the monitor had no state, and rolling back then
            // removes it. One that is present but unreadable skips the line.
            if (const JSONValue *before = parsed->member(u"before"); before && !before->isNull()) {
                waiting->before = stateOf(*before);
                if (!waiting->before)
                    continue;
            }
            // Text that is no UUID gives a null id, which no alert could ever settle.
            if (waiting->alertID.isNull())
                continue;
        }
        // At most one of the three forms is applied. A line with only "alert" and "before", as
        // compactLocked writes it, passes through all of them and just restores the waiting entry.
        if (const JSONValue *removed = parsed->member(u"removed"); removed && removed->isBool() && removed->boolValue()) {
            m_states.remove(watchID);
        } else if (const JSONValue *state = parsed->member(u"state")) {
            auto decoded = stateOf(*state);
            if (!decoded)
                continue;
            m_states.insert(watchID, std::move(*decoded));
        } else if (const JSONValue *change = parsed->member(u"change")) {
            // A change follows a whole state of its monitor (in the state
            // file or an earlier line); without one there is nothing to apply
            // it to.
            const auto it = m_states.find(watchID);
            if (it == m_states.end() || !applyChange(*change, *it))
                continue;
        }
        if (waiting)
            m_waiting.append(std::move(*waiting));
    }
}

QByteArray WatchStateStore::encode(const QHash<QString, WatchState> &states)
{
    JSONObject root;
    for (auto it = states.constBegin(); it != states.constEnd(); ++it)
        root.insert(it.key(), stateValue(it.value()));
    return JSONValue::fromObject(std::move(root)).data(JSONFormat::compact);
}

// One bad state fails the whole file, which the constructor then treats as damaged. An empty
// object is a valid store without monitors.
std::optional<QHash<QString, WatchState>> WatchStateStore::decode(const QByteArray &bytes)
{
    const auto parsed = JSONValue::parse(bytes);
    if (!parsed || !parsed->isObject())
        return std::nullopt;
    QHash<QString, WatchState> states;
    for (const JSONMember &member : parsed->objectValue()) {
        auto state = stateOf(member.value);
        if (!state)
            return std::nullopt;
        states.insert(member.name, std::move(*state));
    }
    return states;
}

// Adds one line to the journal, or writes everything anew when an append is not enough. The caller
// has already changed m_states and m_waiting, so a whole save includes the change and the line
// itself is not needed. A durable line is flushed to disk before the method returns.
void WatchStateStore::appendLine(const QByteArray &bytes, bool durable)
{
    if (m_compactionDue) {
        // A whole save is due (the file was unreadable, or an append
        // failed): it holds this change too.
        compactLocked();
        return;
    }
    const QString path = journalFile();
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW refuses a symbolic link in the journal's place, and O_NONBLOCK keeps a named pipe
    // there from blocking the open. O_APPEND puts each write at the end of the file.
    const int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                          0600);
    if (fd < 0) {
        // O_CREAT makes a missing file, so this error means that a folder on the path is missing.
        if (errno == ENOENT) {
            // No state folder yet: the whole save makes it.
            compactLocked();
            return;
        }
        // The change stays in memory although the call throws. The flag makes the next append a
        // whole save, which brings it to disk.
        m_compactionDue = true;
        throwJournalError("open", path, errno);
    }
    struct stat info {};
    // The open may have succeeded on something other than a regular file, and a journal cannot be
    // kept there.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = errno ? errno : EINVAL;
        ::close(fd);
        m_compactionDue = true;
        throwJournalError("append to", path, S_ISREG(info.st_mode) ? error : EINVAL);
    }
    // The mode given to open counts only for a new file, so an existing one that the group or
    // others can access is narrowed here.
    if ((info.st_mode & 077) != 0)
        ::fchmod(fd, 0600);
    // One write of the whole line: a crash leaves it whole or cut short,
    // and a line cut short by an earlier crash is ended first.
    const QByteArray out = m_journalEndsLine ? bytes : QByteArray('\n' + bytes);
    qsizetype done = 0;
    // A write may take only part of the line or be interrupted by a signal; the loop goes on from
    // the first byte not yet written.
    while (done < out.size()) {
        const ssize_t n = ::write(fd, out.constData() + done, size_t(out.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            m_compactionDue = true;
            // Part of the line may already be in the file, so the journal can no longer be assumed
            // to end with a newline.
            m_journalEndsLine = false;
            throwJournalError("append to", path, error);
        }
        done += n;
    }
    // fdatasync waits until the data is on disk. Without durable, the line may still be lost if
    // the system goes down.
    if (durable && ::fdatasync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        m_compactionDue = true;
        throwJournalError("save", path, error);
    }
    ::close(fd);
    m_journalEndsLine = true;
    m_journalBytes += out.size();
    // The allowance grows with the state file: at 300 kB the journal may reach 600 kB, unless
    // smallestCompaction is larger. The cost of whole saves is so spread over many appends.
    if (m_journalBytes > std::max(smallestCompaction, 2 * m_stateBytes))
        compactLocked();
}

// Writes the monitor's current entry in m_states, so that must be changed first; a monitor no
// longer there gets a "removed" line. Given the previous state and no waiting alert, it tries a
// shorter change line.
void WatchStateStore::saveMonitor(const QString &watchID, const std::optional<Waiting> &waiting,
                                  const WatchState *previous)
{
    JSONObject object;
    object.insert(QStringLiteral("watch"), JSONValue::fromString(watchID));
    const auto it = m_states.constFind(watchID);
    std::optional<JSONObject> change;
    // A line that waits for an alert holds the whole state, as the line
    // before it does: a change is written only over a state on disk.
    if (it != m_states.constEnd() && previous && !waiting)
        change = changeValue(*previous, *it);
    // An empty change at this point means that no previous state was given, an alert waits, or the
    // change would be no shorter, and the whole state is written.
    if (it == m_states.constEnd())
        object.insert(QStringLiteral("removed"), JSONValue::fromBool(true));
    else if (change)
        object.insert(QStringLiteral("change"), JSONValue::fromObject(std::move(*change)));
    else
        object.insert(QStringLiteral("state"), stateValue(*it));
    if (waiting) {
        object.insert(QStringLiteral("alert"), JSONValue::fromString(uuidText(waiting->alertID)));
        object.insert(QStringLiteral("before"), waiting->before ? stateValue(*waiting->before) : JSONValue());
    }
    // A check that raised an alert is on disk before the alert can be.
    appendLine(line(std::move(object)), waiting.has_value());
}

void WatchStateStore::compact()
{
    std::lock_guard lock(m_mutex);
    compactLocked();
}

// Writes all states to the state file and cuts the journal down to the alerts still waiting. If a
// write throws, m_compactionDue keeps its value, so a whole save that was due stays due.
void WatchStateStore::compactLocked()
{
    // Must come before the state file is written, which would replace the unreadable one. The flag
    // is cleared so that later saves do not move good files aside.
    if (m_setAsideBeforeSave) {
        StoredFile::moveAside(m_file);
        m_setAsideBeforeSave = false;
    }
    const QByteArray whole = encode(m_states);
    // The state file first: should the new journal not follow, the old one
    // replays over it to the same state.
    StoredFile::writeAtomically(m_file, whole);
    m_stateBytes = whole.size();
    QByteArray carried;
    // These lines carry no state, since the new state file already has it, but they keep the
    // earlier state that recover needs. The order of m_waiting is kept as well.
    for (const Waiting &w : m_waiting) {
        JSONObject object;
        object.insert(QStringLiteral("watch"), JSONValue::fromString(w.watchID));
        object.insert(QStringLiteral("alert"), JSONValue::fromString(uuidText(w.alertID)));
        object.insert(QStringLiteral("before"), w.before ? stateValue(*w.before) : JSONValue());
        carried += line(std::move(object));
    }
    StoredFile::writeAtomically(journalFile(), carried);
    m_journalBytes = carried.size();
    m_journalEndsLine = true;
    m_compactionDue = false;
}

// Returns a copy, so the caller may use it after the lock is released.
std::optional<WatchState> WatchStateStore::state(const QString &watchID)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_states.constFind(watchID);
    if (it == m_states.constEnd())
        return std::nullopt;
    return *it;
}

// The state and the version are read under one lock and so belong together; separate calls to
// state and version could have a change between them.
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

// Without a previous state to compare with, saveMonitor writes the whole state. The memory and the
// version have changed even if that save throws.
qint64 WatchStateStore::set(const WatchState &state, const QString &watchID)
{
    std::lock_guard lock(m_mutex);
    m_states.insert(watchID, state);
    ++m_version;
    saveMonitor(watchID);
    return m_version;
}

// The change function runs with the lock held and should be brief, as other users of the store
// wait for it. The overload below also records the alert that the change raises.
WatchStateStore::Updated WatchStateStore::update(
    const QString &watchID, const std::function<WatchState(const std::optional<WatchState> &)> &change)
{
    std::lock_guard lock(m_mutex);
    return updateLocked(watchID, change, nullptr);
}

WatchStateStore::Updated WatchStateStore::update(
    const QString &watchID, const std::function<WatchState(const std::optional<WatchState> &)> &change,
    const Raising &raising)
{
    std::lock_guard lock(m_mutex);
    return updateLocked(watchID, change, &raising);
}

WatchStateStore::Updated WatchStateStore::updateLocked(
    const QString &watchID, const std::function<WatchState(const std::optional<WatchState> &)> &change,
    const Raising *raising)
{
    const auto it = m_states.constFind(watchID);
    // Copied before the insert, which overwrites the state the iterator points to. The copy serves
    // the change line, the waiting entry and the return value.
    std::optional<WatchState> previous;
    if (it != m_states.constEnd())
        previous = *it;
    // If the change function throws, the insert is not reached and the store stays as it was.
    m_states.insert(watchID, change(previous));
    ++m_version;
    std::optional<Waiting> waiting;
    // The predicate is asked after the change function, because the answer often depends on what
    // that found. A null alert id records no waiting entry, even if something was raised.
    if (raising && !raising->alertID.isNull() && raising->raised && raising->raised()) {
        waiting = Waiting{raising->alertID, watchID, previous};
        m_waiting.append(*waiting);
    }
    saveMonitor(watchID, waiting, previous ? &*previous : nullptr);
    return {previous, m_version};
}

// Ids that are not waiting are left out, and nothing is written if none remain.
void WatchStateStore::settle(const QList<QUuid> &alertIDs)
{
    std::lock_guard lock(m_mutex);
    JSONValue::Array settled;
    for (const QUuid &id : alertIDs) {
        if (m_waiting.removeIf([&](const Waiting &w) { return w.alertID == id; }) > 0)
            settled.append(JSONValue::fromString(uuidText(id)));
    }
    if (settled.isEmpty())
        return;
    JSONObject object;
    object.insert(QStringLiteral("settled"), JSONValue::fromArray(std::move(settled)));
    // Not flushed: if the line is lost, the alert is still waiting at the next start, and recover
    // settles it then by asking whether it was stored.
    appendLine(line(std::move(object)), false);
}

// Meant for alerts left waiting by an earlier run. It rolls back each monitor with an alert that
// was never stored and returns the ids of those monitors, so that their next check can find the
// same rows again.
QStringList WatchStateStore::recover(const std::function<bool(const QUuid &)> &stored)
{
    std::lock_guard lock(m_mutex);
    if (m_waiting.isEmpty())
        return {};
    QStringList restored;
    QSet<QString> seen;
    JSONValue::Array settled;
    // Entries stand in the order their checks were saved. If a monitor waits for A, B and C and
    // only A was stored, the state before B comes back and C is passed over, as its change came
    // later.
    for (const Waiting &w : m_waiting) {
        settled.append(JSONValue::fromString(uuidText(w.alertID)));
        // The monitor goes back to the state before its first alert that
        // never reached the store; the alerts before that one were stored.
        if (seen.contains(w.watchID) || stored(w.alertID))
            continue;
        seen.insert(w.watchID);
        if (w.before)
            m_states.insert(w.watchID, *w.before);
        else
            m_states.remove(w.watchID);
        restored.append(w.watchID);
    }
    // Cleared before the saves below, since a compaction they set off would otherwise write the
    // entries into the new journal.
    m_waiting.clear();
    ++m_version;
    // The restored states are written before the settled line. A crash in between leaves the
    // alerts waiting, and the next recovery reaches the same states.
    for (const QString &watchID : restored)
        saveMonitor(watchID);
    JSONObject object;
    object.insert(QStringLiteral("settled"), JSONValue::fromArray(std::move(settled)));
    // Flushed, and as the flush covers the whole file, the restored states appended before it
    // reach the disk too.
    appendLine(line(std::move(object)), true);
    return restored;
}

// Ids come in the order the alerts were recorded.
QList<QUuid> WatchStateStore::waiting()
{
    std::lock_guard lock(m_mutex);
    QList<QUuid> ids;
    for (const Waiting &w : m_waiting)
        ids.append(w.alertID);
    return ids;
}

// Without a row count everything is marked as seen. With one, 5 unseen less 3 leaves 2, and 2 less
// 3 stops at 0. An unknown monitor or one with nothing unseen writes nothing and keeps the
// version.
qint64 WatchStateStore::acknowledgeLocked(const QString &watchID, std::optional<qint64> rows)
{
    auto it = m_states.find(watchID);
    if (it == m_states.end() || it->unacknowledged == 0)
        return m_version;
    // The old state must be copied before the edit in place, since saveMonitor compares the two to
    // write a short change.
    const WatchState previous = *it;
    it->unacknowledged = rows ? std::max<qint64>(0, it->unacknowledged - *rows) : 0;
    ++m_version;
    saveMonitor(watchID, std::nullopt, &previous);
    return m_version;
}

// Adds rows back to the unseen count, the reverse of acknowledgeLocked. An unknown monitor gets no
// state made for it, and a count of zero or less does nothing.
qint64 WatchStateStore::unacknowledgeLocked(const QString &watchID, qint64 rows)
{
    auto it = m_states.find(watchID);
    if (it == m_states.end() || rows <= 0)
        return m_version;
    const WatchState previous = *it;
    it->unacknowledged += rows;
    ++m_version;
    saveMonitor(watchID, std::nullopt, &previous);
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

// Changes and reads under one lock, so the count and version returned describe the same moment. An
// unknown monitor reads as 0.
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

// Removes every monitor that is not in the given set; an empty set empties the store.
void WatchStateStore::prune(const QSet<QString> &keeping)
{
    std::lock_guard lock(m_mutex);
    QStringList removed;
    for (auto it = m_states.begin(); it != m_states.end();) {
        if (!keeping.contains(it.key())) {
            removed.append(it.key());
            it = m_states.erase(it);
        } else {
            ++it;
        }
    }
    // The states are already gone from m_states, so saveMonitor writes a "removed" line for each.
    for (const QString &watchID : removed)
        saveMonitor(watchID);
}
