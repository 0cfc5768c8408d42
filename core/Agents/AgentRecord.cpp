/*
 * Creates agent records, keeps their working time and converts them to and from JSON. A record's
 * id also yields its brief's path and, for some agent kinds, the conversation id. Working time is
 * a stored sum of finished runs plus, while the agent runs, the span since startedAt. toJSON and
 * decode mirror each other, so a key or shape changed in one must change in the other, or saved
 * records stop loading. The functions at the end decide which ids may go on a command line.
 */
#include "Agents/AgentRecord.h"

#include "Agents/AgentAdapter.h"
#include "Alerts/WatchAlert.h"
#include "Support/JSONValue.h"
#include "Support/Times.h"

AgentRecord AgentRecord::make(QUuid id, AgentKind kind, Subject subject, QString title, QString workingDirectory,
                              QDateTime createdAt)
{
    AgentRecord record;
    record.id = id;
    record.kind = kind;
    record.subject = std::move(subject);
    record.title = std::move(title);
    record.workingDirectory = std::move(workingDirectory);
    record.createdAt = createdAt;
    // The first run counts from creation, so worked() and end() have a start to measure from.
    record.startedAt = createdAt;
    // Kinds that accept a session id get one derived from the record's id, so the conversation is
    // known before the agent starts. For other kinds it stays unset here.
    if (AgentAdapters::adapter(kind).takesSessionID())
        record.conversationID = conversationIDFor(id);
    return record;
}

QString AgentRecord::conversationIDFor(const QUuid &id)
{
    return uuidText(id).toLower();
}

QString AgentRecord::briefPath() const
{
    // Built from the record's id, not from conversationID, so kinds without a conversation id have
    // a path too. The path is relative.
    return QStringLiteral("briefs/") + conversationIDFor(id) + QStringLiteral(".md");
}

std::optional<QUuid> AgentRecord::alertID() const
{
    if (subject.kind == Subject::Kind::alert)
        return subject.alert;
    return std::nullopt;
}

double AgentRecord::worked(bool running, const QDateTime &now) const
{
    double seconds = workedFor.value_or(0);
    // With 120 seconds stored and a run started 30 seconds ago, this gives 150. If startedAt lies
    // after now, as when the clock was set back, the run counts as zero and does not reduce the
    // sum.
    if (running)
        seconds += std::max<double>(0, double(startedAt.msecsTo(now)) / 1000.0);
    return seconds;
}

void AgentRecord::end(const QDateTime &at)
{
    endedAt = at;
    // Adds the run just finished to the earlier ones. The span is measured from startedAt, which
    // stays unchanged here, so a new run needs a new startedAt before the next call or the old
    // span is counted again.
    workedFor = workedFor.value_or(0) + std::max<double>(0, double(startedAt.msecsTo(at)) / 1000.0);
}

namespace {

JSONValue recordTime(const QDateTime &date)
{
    return JSONValue::fromString(ISOTime::text(date));
}

QDateTime readRecordTime(const JsonReader &reader)
{
    const auto date = ISOTime::readWhole(reader.string());
    // The dereference below relies on fail not returning.
    if (!date)
        reader.fail(JSONDecodingError::Kind::dataCorrupted, QStringLiteral("Expected date string to be ISO8601-formatted."));
    return *date;
}

std::optional<QDateTime> readOptionalRecordTime(const JsonReader &reader)
{
    // Null means the time is not set; text that is present but unreadable still fails, so a
    // damaged date is not mistaken for a missing one.
    if (reader.isNull())
        return std::nullopt;
    return readRecordTime(reader);
}

QUuid readUUID(const JsonReader &reader)
{
    const auto id = uuidFromText(reader.string());
    if (!id)
        reader.fail(JSONDecodingError::Kind::dataCorrupted, QStringLiteral("Attempted to decode UUID from invalid UUID string."));
    return *id;
}

void putText(JSONObject &object, const char16_t *key, const std::optional<QString> &value)
{
    // An unset value leaves its key out instead of writing null, while an empty string is still
    // written, so the two stay distinct in the JSON.
    if (value)
        object.insert(QString::fromUtf16(key), JSONValue::fromString(*value));
}

} // namespace

JSONValue AgentRecord::toJSON() const
{
    JSONObject object;
    object.insert(QStringLiteral("archived"), JSONValue::fromBool(archived));
    putText(object, u"connector", connector);
    putText(object, u"conversationID", conversationID);
    object.insert(QStringLiteral("createdAt"), recordTime(createdAt));
    if (endedAt)
        object.insert(QStringLiteral("endedAt"), recordTime(*endedAt));
    object.insert(QStringLiteral("id"), JSONValue::fromString(uuidText(id)));
    object.insert(QStringLiteral("kind"), JSONValue::fromString(AgentKinds::rawValue(kind)));
    putText(object, u"monitorID", monitorID);
    putText(object, u"monitorName", monitorName);
    putText(object, u"provider", provider);
    if (ranAt)
        object.insert(QStringLiteral("ranAt"), recordTime(*ranAt));
    object.insert(QStringLiteral("startedAt"), recordTime(startedAt));
    // The subject is nested under the name of its kind, with the value in "_0": a monitor called
    // cpu becomes {"monitor": {"_0": "cpu"}}. decode tells the kind by which key is there.
    JSONObject value;
    JSONObject subjectObject;
    if (subject.kind == Subject::Kind::alert) {
        value.insert(QStringLiteral("_0"), JSONValue::fromString(uuidText(subject.alert)));
        subjectObject.insert(QStringLiteral("alert"), JSONValue::fromObject(value));
    } else {
        value.insert(QStringLiteral("_0"), JSONValue::fromString(subject.monitor));
        subjectObject.insert(QStringLiteral("monitor"), JSONValue::fromObject(value));
    }
    object.insert(QStringLiteral("subject"), JSONValue::fromObject(subjectObject));
    object.insert(QStringLiteral("title"), JSONValue::fromString(title));
    if (workedFor)
        object.insert(QStringLiteral("workedFor"), JSONValue::fromDouble(*workedFor));
    object.insert(QStringLiteral("workingDirectory"), JSONValue::fromString(workingDirectory));
    return JSONValue::fromObject(object);
}

AgentRecord AgentRecord::decode(const JsonReader &reader)
{
    reader.requireKind(JSONValue::Kind::object, u"a dictionary");
    AgentRecord record;
    record.id = readUUID(reader.member(u"id"));
    const JsonReader kind = reader.member(u"kind");
    const auto parsedKind = AgentKinds::fromRawValue(kind.string());
    // An agent kind with no known raw value fails the whole record; there is no fallback kind.
    if (!parsedKind)
        kind.fail(JSONDecodingError::Kind::dataCorrupted, QStringLiteral("Cannot initialize AgentKind from invalid String value."));
    record.kind = *parsedKind;

    const JsonReader subject = reader.member(u"subject");
    subject.requireKind(JSONValue::Kind::object, u"a dictionary");
    const bool hasAlert = subject.member(u"alert").isPresent();
    const bool hasMonitor = subject.member(u"monitor").isPresent();
    // Equal flags mean both keys or neither, and either way the subject is ambiguous. Past this
    // check exactly one is present, so the else branch below can assume a monitor.
    if (hasAlert == hasMonitor)
        subject.fail(JSONDecodingError::Kind::typeMismatch, QStringLiteral("Invalid number of keys found, expected one."));
    if (hasAlert) {
        const JsonReader inner = subject.member(u"alert");
        inner.requireKind(JSONValue::Kind::object, u"a dictionary");
        record.subject = Subject::forAlert(readUUID(inner.member(u"_0")));
    } else {
        const JsonReader inner = subject.member(u"monitor");
        inner.requireKind(JSONValue::Kind::object, u"a dictionary");
        record.subject = Subject::forMonitor(inner.member(u"_0").string());
    }
    record.title = reader.member(u"title").string();
    record.workingDirectory = reader.member(u"workingDirectory").string();
    record.createdAt = readRecordTime(reader.member(u"createdAt"));
    // These texts are read as optional because toJSON omits them when unset; id, kind, subject and
    // title are read as required values.
    record.monitorID = reader.member(u"monitorID").optionalString();
    record.monitorName = reader.member(u"monitorName").optionalString();
    record.provider = reader.member(u"provider").optionalString();
    record.connector = reader.member(u"connector").optionalString();
    record.conversationID = reader.member(u"conversationID").optionalString();
    record.startedAt = readRecordTime(reader.member(u"startedAt"));
    record.endedAt = readOptionalRecordTime(reader.member(u"endedAt"));
    record.ranAt = readOptionalRecordTime(reader.member(u"ranAt"));
    // Stays unset for a record that has not finished a run; worked() and end() then count from
    // zero.
    record.workedFor = reader.member(u"workedFor").optionalNumber();
    record.archived = reader.member(u"archived").boolean();
    return record;
}

QStringList safeArgumentsWithID(QStringList arguments, const std::optional<QString> &id)
{
    // A missing or rejected id leaves the list as it was and raises no error, so a caller that
    // must have the id has to check it separately.
    if (id && isSafeAgentID(*id))
        arguments.append(*id);
    return arguments;
}

bool isSafeAgentID(QStringView id)
{
    // Ids read from agents' files become file names and "--resume <id>"
    // arguments: nothing that could climb a folder or read as an option.
    if (id.isEmpty() || id.startsWith(u'-'))
        return false;
    for (QChar c : id) {
        const char16_t u = c.unicode();
        // Plain ASCII ranges are used because QChar's own letter test would admit other alphabets.
        // Dots, slashes and spaces fail, so ".." and "a/b" are rejected while "ab-12_C" passes; a
        // dash is refused only in first place.
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_'
                        || u == '-';
        if (!ok)
            return false;
    }
    return true;
}
