/*
 * Builds, changes, words and stores one alert. An alert starts in make() or decode(); set(),
 * addNote(), snooze() and wake() then change it in place, and status changes and notes also append
 * to its activity list, while a snooze leaves no entry there. The wording methods derive their
 * sentences from the rule, the two counts and the optional noun, so nothing worded is stored.
 * toJSON() and decode() must stay in step: key names, status words and the one-key shape of an
 * activity kind are shared between them.
 */
#include "Alerts/WatchAlert.h"

#include "Alerts/MatchingPhrase.h"
#include "Alerts/Snooze.h"
#include "Support/Times.h"
#include "Support/JSONValue.h"

namespace {

// A noun's word with a leading "matching " left out, for the phrases that
// say "matching" themselves.
QString afterMatching(QString word)
{
    // The trailing space is part of the match, and 9 is the length of "matching " with it. So
    // "matching rows" becomes "rows", while a noun that is just "matching" stays whole.
    if (word.startsWith(QStringLiteral("matching ")))
        word.remove(0, 9);
    return word;
}

QString lowerFirst(QString text)
{
    // Indexing an empty string is not allowed, hence the check.
    if (!text.isEmpty())
        text[0] = text[0].toLower();
    return text;
}

QDateTime alertWholeSeconds(const QDateTime &time)
{
    // A time of 09:00:05.900 becomes 09:00:05, expressed in UTC. An alert holding milliseconds in
    // memory therefore does not compare equal to itself after a trip through toJSON() and
    // decode().
    return QDateTime::fromSecsSinceEpoch(time.toSecsSinceEpoch(), QTimeZone::utc());
}

QDateTime readDate(const JsonReader &reader)
{
    const QString text = reader.string();
    // The dereference at the end needs a value, so this relies on fail() not returning.
    const auto date = ISOTime::readWhole(text);
    if (!date)
        reader.fail(JSONDecodingError::Kind::dataCorrupted, QStringLiteral("Expected an ISO-8601 date."));
    return *date;
}

JSONValue dateValue(const QDateTime &time)
{
    return JSONValue::fromString(ISOTime::text(alertWholeSeconds(time)));
}

WatchAlert::Status readStatus(const JsonReader &reader)
{
    const auto status = WatchAlert::statusFromText(reader.string());
    if (!status)
        reader.fail(JSONDecodingError::Kind::dataCorrupted, QStringLiteral("Unknown alert status."));
    return *status;
}

} // namespace

// Compares just the payload that belongs to the kind. The status of a note entry and the note of a
// status entry are fillers that toJSON() does not write, so a difference there must not make two
// entries unequal.
bool WatchAlert::Activity::operator==(const Activity &other) const
{
    if (date != other.date || kind != other.kind)
        return false;
    switch (kind) {
    case Kind::detected:
        return true;
    case Kind::status:
        return status == other.status;
    case Kind::note:
        return note == other.note;
    }
    return false;
}

QString nounWord(const MonitorKind::Noun &noun, qint64 count)
{
    // Zero takes the plural too: "0 rows", "1 row", "2 rows".
    return count == 1 ? noun.one : noun.many;
}

QString matchingPhrase(const MonitorKind::Noun &noun, qint64 count)
{
    // The word "matching" is added here, so it is first taken off the noun: with a plural of
    // "matching events", a count of 3 gives "3 matching events" and not "3 matching matching
    // events".
    return QString::number(count) + QStringLiteral(" matching ") + afterMatching(nounWord(noun, count));
}

QString uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// Gives none for malformed text, so that decode() can report it instead of keeping a null id.
std::optional<QUuid> uuidFromText(QStringView text)
{
    // Only the form with hyphens and no braces has 36 characters; the braced form has 38 and is
    // turned away, although QUuid would read it.
    if (text.size() != 36)
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    // QUuid answers malformed text with the null id, which is also what the all-zero text stands
    // for. Comparing the text tells the two apart.
    if (id.isNull() && text != u"00000000-0000-0000-0000-000000000000")
        return std::nullopt;
    return id;
}

WatchAlert WatchAlert::make(QUuid id, QString watchID, QString watchName, QDateTime detectedAt, AlertRule rule,
                            qint64 entered, qint64 matching, QList<NewRow> rows, std::optional<QString> kind,
                            std::optional<QString> connector, std::optional<MonitorKind::Noun> noun)
{
    WatchAlert alert;
    alert.id = id;
    alert.watchID = std::move(watchID);
    alert.watchName = std::move(watchName);
    alert.detectedAt = detectedAt;
    alert.rule = rule;
    alert.entered = entered;
    alert.matching = matching;
    alert.rows = std::move(rows);
    alert.kind = std::move(kind);
    alert.connector = std::move(connector);
    alert.noun = std::move(noun);
    // The status in this entry is a filler, since a detected entry carries no payload. The alert's
    // own status and empty snooze come from the member defaults.
    alert.activity = {Activity{detectedAt, Activity::Kind::detected, Status::new_, {}}};
    return alert;
}

// Fills in kind, connector and noun together on a copy, for an alert that has no kind. The alert
// it is called on is unchanged, so the caller must keep the result.
WatchAlert WatchAlert::adopting(const QString &newKind, const std::optional<QString> &newConnector,
                                const MonitorKind::Noun &newNoun) const
{
    // The kind alone decides. An alert with a kind but no connector or noun is returned as it is,
    // with those two still empty.
    if (kind)
        return *this;
    WatchAlert copy = *this;
    copy.kind = newKind;
    copy.connector = newConnector;
    copy.noun = newNoun;
    return copy;
}

void WatchAlert::set(Status newStatus, const QDateTime &at)
{
    // This comes before the check for an unchanged status on purpose: acknowledging an already
    // acknowledged, snoozed alert still ends the snooze, though it adds no activity entry. Setting
    // the status to new leaves a snooze in place, which is why wake() clears it itself.
    if (newStatus != Status::new_)
        snoozedUntil.reset();
    if (newStatus == status)
        return;
    status = newStatus;
    activity.append(Activity{at, Activity::Kind::status, newStatus, {}});
}

void WatchAlert::addNote(const QString &text, const QDateTime &at)
{
    // The status is a filler here; operator== and toJSON() ignore it for notes.
    activity.append(Activity{at, Activity::Kind::note, Status::new_, text});
}

// Sets, replaces or, given none, clears the snooze. The end is not compared with the present, so a
// past moment is stored too and the alert is due at once unless a mute is open.
void WatchAlert::snooze(const std::optional<QDateTime> &until)
{
    if (!until) {
        snoozedUntil.reset();
        return;
    }
    // A resolved alert stays unsnoozed; the request is dropped without a sign to the caller.
    if (status != Status::resolved)
        snoozedUntil = until;
}

// Tells whether a snooze has run out and no mute holds the alert back. Both ends count as over at
// their exact moment: with a snooze until 9:00 and a mute until 10:00, the alert is not due at
// 9:30 but is due at 10:00.
bool WatchAlert::isDue(const QDateTime &at, const std::optional<MuteWindow> &mute) const
{
    if (!snoozedUntil || *snoozedUntil > at)
        return false;
    return !(mute && mute->isOpen(at));
}

// Ends a snooze that has run out and makes the alert new again. It knows nothing of mutes, so a
// caller that must respect one has to ask isDue() first.
bool WatchAlert::wake(const QDateTime &at)
{
    if (!snoozedUntil || *snoozedUntil > at)
        return false;
    // The snooze must be cleared here, because set() keeps it when the new status is new. An
    // acknowledged alert gains a status entry; one that was already new gains none, yet true is
    // still returned.
    snoozedUntil.reset();
    set(Status::new_, at);
    return true;
}

QString WatchAlert::ruleSummary() const
{
    // Alerts without a noun fall back to "rows".
    if (rule.kind == AlertRule::Kind::newRows)
        return QStringLiteral("New ") + (noun ? noun->many : QStringLiteral("rows"));
    return QStringLiteral("Row count ") + AlertRule::label(rule.comparison) + u' ' + QString::number(rule.threshold);
}

QString WatchAlert::expected() const
{
    // The sentence says "matching" itself, so a noun such as "matching events" loses its own first
    // word and gives "No new matching events".
    if (rule.kind == AlertRule::Kind::newRows)
        return QStringLiteral("No new matching ")
               + (noun ? afterMatching(noun->many) : QStringLiteral("rows"));
    return QStringLiteral("Row count not ") + AlertRule::label(rule.comparison) + u' '
        + QString::number(rule.threshold);
}

// The rule picks the count: a new-rows rule reports the rows that entered, as in "2 new rows", and
// a row-count rule reports the total that matched, as in "12 matching rows".
QString WatchAlert::observed() const
{
    const MonitorKind::Noun counted = noun.value_or(MonitorKind::Noun::row());
    if (rule.kind == AlertRule::Kind::newRows)
        return QString::number(entered) + QStringLiteral(" new ") + nounWord(counted, entered);
    return matchingPhrase(counted, matching);
}

std::optional<QString> WatchAlert::observedDetail() const
{
    // For a row-count rule observed() already states the matching total, so there is nothing to
    // add.
    if (rule.kind != AlertRule::Kind::newRows)
        return std::nullopt;
    return QString::number(matching) + QStringLiteral(" matching at that check");
}

QString WatchAlert::title() const
{
    if (rule.kind == AlertRule::Kind::newRows)
        return observed() + QStringLiteral(" in ") + watchName;
    // The rule's summary follows a colon here, so its first letter is lowered.
    return watchName + QStringLiteral(": ") + lowerFirst(rule.summary());
}

// Names the alert by its first row, or by title() when it holds no rows.
QString WatchAlert::headline() const
{
    if (rows.isEmpty())
        return title();
    const NewRow &first = rows.first();
    // A row with a single field is shown by that field's value, any other by its title. With 3
    // rows and a first label of "A", the result is "A +2"; the number counts the rows kept in the
    // alert, not the entered count.
    QString label = first.fields.size() == 1 ? first.fields.first().value : first.title;
    if (rows.size() > 1)
        label += QStringLiteral(" +") + QString::number(rows.size() - 1);
    return label;
}

// These words are also the stored form that toJSON() writes and statusFromText() reads. Changing
// one makes alerts already stored with it fail to decode.
QString WatchAlert::statusText(Status status)
{
    switch (status) {
    case Status::new_:
        return QStringLiteral("new");
    case Status::acknowledged:
        return QStringLiteral("acknowledged");
    case Status::resolved:
        return QStringLiteral("resolved");
    }
    return {};
}

QString WatchAlert::statusTitle(Status status)
{
    switch (status) {
    case Status::new_:
        return QStringLiteral("New");
    case Status::acknowledged:
        return QStringLiteral("Acknowledged");
    case Status::resolved:
        return QStringLiteral("Resolved");
    }
    return {};
}

std::optional<WatchAlert::Status> WatchAlert::statusFromText(QStringView text)
{
    // Searches the list from allStatuses(), so a status left out of that list could be written but
    // not read back. The comparison is exact, including case.
    for (Status s : allStatuses())
        if (text == statusText(s))
            return s;
    return std::nullopt;
}

const QList<WatchAlert::Status> &WatchAlert::allStatuses()
{
    static const QList<Status> all = {Status::new_, Status::acknowledged, Status::resolved};
    return all;
}

JSONValue WatchAlert::toJSON() const
{
    JSONValue::Array activities;
    activities.reserve(activity.size());
    for (const Activity &a : activity) {
        // The kind is stored as an object with one key naming it. A status or note keeps its
        // payload under "_0"; a detected entry holds an empty object.
        JSONObject kindObject;
        switch (a.kind) {
        case Activity::Kind::detected:
            kindObject.insert(QStringLiteral("detected"), JSONValue::fromObject({}));
            break;
        case Activity::Kind::status:
            kindObject.insert(QStringLiteral("status"),
                              JSONValue::fromObject({{QStringLiteral("_0"), JSONValue::fromString(statusText(a.status))}}));
            break;
        case Activity::Kind::note:
            kindObject.insert(QStringLiteral("note"),
                              JSONValue::fromObject({{QStringLiteral("_0"), JSONValue::fromString(a.note)}}));
            break;
        }
        activities.append(JSONValue::fromObject({{QStringLiteral("date"), dateValue(a.date)},
                                                 {QStringLiteral("kind"), JSONValue::fromObject(std::move(kindObject))}}));
    }
    JSONValue::Array rowValues;
    rowValues.reserve(rows.size());
    for (const NewRow &row : rows)
        rowValues.append(row.toJSON());

    JSONObject object;
    object.insert(QStringLiteral("activity"), JSONValue::fromArray(std::move(activities)));
    // Optional members are left out when unset, not written as null.
    if (connector)
        object.insert(QStringLiteral("connector"), JSONValue::fromString(*connector));
    object.insert(QStringLiteral("detectedAt"), dateValue(detectedAt));
    object.insert(QStringLiteral("entered"), JSONValue::fromInteger(entered));
    object.insert(QStringLiteral("id"), JSONValue::fromString(uuidText(id)));
    if (kind)
        object.insert(QStringLiteral("kind"), JSONValue::fromString(*kind));
    object.insert(QStringLiteral("matching"), JSONValue::fromInteger(matching));
    if (noun)
        object.insert(QStringLiteral("noun"), noun->toJSON());
    object.insert(QStringLiteral("rows"), JSONValue::fromArray(std::move(rowValues)));
    object.insert(QStringLiteral("rule"), JSONValue::fromString(rule.headerValue()));
    if (snoozedUntil)
        object.insert(QStringLiteral("snoozedUntil"), dateValue(*snoozedUntil));
    object.insert(QStringLiteral("status"), JSONValue::fromString(statusText(status)));
    object.insert(QStringLiteral("watchID"), JSONValue::fromString(watchID));
    object.insert(QStringLiteral("watchName"), JSONValue::fromString(watchName));
    return JSONValue::fromObject(std::move(object));
}

// Reads what toJSON() writes. Failures are reported on the reader of the member at fault where
// there is one, such as the id or the rule.
WatchAlert WatchAlert::decode(const JsonReader &reader)
{
    reader.requireKind(JSONValue::Kind::object, u"an object");
    WatchAlert alert;
    const JsonReader idReader = reader.member(u"id");
    const auto id = uuidFromText(idReader.string());
    if (!id)
        idReader.fail(JSONDecodingError::Kind::dataCorrupted, QStringLiteral("Expected UUID text."));
    alert.id = *id;
    alert.watchID = reader.member(u"watchID").string();
    alert.watchName = reader.member(u"watchName").string();
    alert.detectedAt = readDate(reader.member(u"detectedAt"));
    const JsonReader ruleReader = reader.member(u"rule");
    // Kept in a variable because the failure message quotes it.
    const QString ruleText = ruleReader.string();
    const auto rule = AlertRule::fromHeaderValue(ruleText);
    if (!rule)
        ruleReader.fail(JSONDecodingError::Kind::dataCorrupted, QStringLiteral("Unknown alert rule ") + ruleText);
    alert.rule = *rule;
    alert.entered = reader.member(u"entered").integer();
    alert.matching = reader.member(u"matching").integer();
    alert.rows = reader.member(u"rows").decodeList<NewRow>();
    alert.kind = reader.member(u"kind").optionalString();
    alert.connector = reader.member(u"connector").optionalString();
    alert.noun = reader.member(u"noun").decodeIfPresent<MonitorKind::Noun>();
    alert.status = readStatus(reader.member(u"status"));
    if (const JsonReader snoozed = reader.member(u"snoozedUntil"); !snoozed.isNull())
        alert.snoozedUntil = readDate(snoozed);

    const JsonReader activities = reader.member(u"activity");
    activities.requireKind(JSONValue::Kind::array, u"an array");
    for (qsizetype i = 0; i < activities.size(); ++i) {
        const JsonReader entry = activities.element(i);
        Activity a;
        a.date = readDate(entry.member(u"date"));
        const JsonReader kindReader = entry.member(u"kind");
        kindReader.requireKind(JSONValue::Kind::object, u"an object");
        const bool detected = kindReader.member(u"detected").isPresent();
        const bool status = kindReader.member(u"status").isPresent();
        const bool note = kindReader.member(u"note").isPresent();
        // Counts the known keys present: none gives 0 and a status beside a note gives 2, and both
        // are refused. After this, the final else can only mean a note.
        if (int(detected) + int(status) + int(note) != 1)
            kindReader.fail(JSONDecodingError::Kind::dataCorrupted,
                            QStringLiteral("Expected exactly one of detected, status and note."));
        if (detected) {
            kindReader.member(u"detected").requireKind(JSONValue::Kind::object, u"an object");
            a.kind = Activity::Kind::detected;
        } else if (status) {
            a.kind = Activity::Kind::status;
            a.status = readStatus(kindReader.member(u"status").member(u"_0"));
        } else {
            a.kind = Activity::Kind::note;
            a.note = kindReader.member(u"note").member(u"_0").string();
        }
        // Stored order is kept as the history's order; entries are not sorted by date.
        alert.activity.append(std::move(a));
    }
    return alert;
}
