/*
 * Decodes Sentry's JSON for issues and events into plain records, and picks display text from
 * them. Three degrees of strictness work together: top-level issue fields of an unexpected kind
 * are left unset, nested records are dropped whole when one of their members has the wrong kind,
 * and the issue's id and the outer shape of an event are demanded through the JsonReader. The
 * small helpers at the top take a member pointer that may be null, so an absent member needs no
 * check by the caller.
 */
#include "Services/Sentry/SentryRecords.h"

#include "Support/WhitespaceAndNewlines.h"

using namespace Qt::StringLiterals;

namespace {

// Digits with an optional leading minus: JSON's form of a whole number.
bool sentryIsWholeNumber(const QString &text)
{
    const qsizetype start = text.startsWith(u'-') ? 1 : 0;
    // Refuses empty text and a lone "-", where no digit follows the optional sign.
    if (start == text.size())
        return false;
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text.at(i) < u'0' || text.at(i) > u'9')
            return false;
    }
    return true;
}

// A string as it is, a whole number as its digits; nothing otherwise.
std::optional<QString> sentryLenientText(const JSONValue *value)
{
    if (!value)
        return std::nullopt;
    if (value->isString())
        return value->stringValue();
    // The number is handled as text, so its digits are kept however long they are; 12.5 and 1e3
    // are not whole numbers in this sense and give nothing.
    if (value->isNumber() && sentryIsWholeNumber(value->numberValue()))
        return value->numberValue();
    return std::nullopt;
}

// Takes JSON numbers only, not digits inside a string. A whole number beyond 64 bits fails the
// conversion and gives nothing.
std::optional<qint64> sentryInteger(const JSONValue *value)
{
    if (!value || !value->isNumber() || !sentryIsWholeNumber(value->numberValue()))
        return std::nullopt;
    bool ok = false;
    const qint64 number = value->numberValue().toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

// An optional sign, then digits only, within 64 bits.
std::optional<qint64> sentryDecimal(const QString &text)
{
    qsizetype start = (text.startsWith(u'+') || text.startsWith(u'-')) ? 1 : 0;
    if (start == text.size())
        return std::nullopt;
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text.at(i) < u'0' || text.at(i) > u'9')
            return std::nullopt;
    }
    bool ok = false;
    // The plus is cut off before converting while a minus stays: "+12" gives 12 and "-12" gives
    // -12. A second sign, as in "+-5", was already refused by the digit loop.
    const qint64 number = (text.startsWith(u'+') ? text.mid(1) : text).toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

// Only JSON true and false count; 0, 1 or "true" give nothing.
std::optional<bool> sentryFlag(const JSONValue *value)
{
    if (!value || !value->isBool())
        return std::nullopt;
    return value->boolValue();
}

// A strict optional string member of a nested record: false when its kind is wrong.
bool sentryStrictText(const JSONValue &object, QStringView key, std::optional<QString> &out)
{
    const JSONValue *value = object.member(key);
    // Absent and null both succeed and leave `out` untouched, so callers must pass a field that is
    // still unset.
    if (!value || value->isNull())
        return true;
    if (!value->isString())
        return false;
    out = value->stringValue();
    return true;
}

// The integer counterpart of sentryStrictText: a fraction or a number beyond 64 bits also counts
// as the wrong kind and returns false.
bool sentryStrictInteger(const JSONValue &object, QStringView key, std::optional<qint64> &out)
{
    const JSONValue *value = object.member(key);
    if (!value || value->isNull())
        return true;
    out = sentryInteger(value);
    return out.has_value();
}

// Same contract for flags: absent or null is accepted, a value other than true or false returns
// false.
bool sentryStrictFlag(const JSONValue &object, QStringView key, std::optional<bool> &out)
{
    const JSONValue *value = object.member(key);
    if (!value || value->isNull())
        return true;
    out = sentryFlag(value);
    return out.has_value();
}

// An empty object still gives a release, with both versions unset; a member of the wrong kind
// gives no release at all.
std::optional<SentryIssue::Release> sentryIssueRelease(const JSONValue *value)
{
    if (!value || !value->isObject())
        return std::nullopt;
    SentryIssue::Release release;
    if (!sentryStrictText(*value, u"version", release.version)
        || !sentryStrictText(*value, u"shortVersion", release.shortVersion))
        return std::nullopt;
    return release;
}

} // namespace

std::optional<QString> SentryIssue::Assignee::text() const
{
    // Trimming serves only the blank test; the name is returned with its own spaces.
    if (!name || Text::trimmedWhitespaceAndNewlines(*name).isEmpty())
        return std::nullopt;
    // A team named "core" reads as "#core", which sets it apart from a person of that name.
    if (type == u"team"_s)
        return u"#"_s + *name;
    return *name;
}

// Only the id is required. A wrong kind in another field costs that field alone, so one odd value
// does not lose the issue.
SentryIssue SentryIssue::decode(const JsonReader &reader)
{
    reader.requireKind(JSONValue::Kind::object, u"an object");
    const JSONValue &object = reader.value();
    SentryIssue issue;
    const std::optional<QString> id = sentryLenientText(object.member(u"id"));
    // The reader is walked again only on failure, so that it can report an absent id apart from
    // one of the wrong kind. The mismatch call must not return, because the id is dereferenced
    // right after this block.
    if (!id) {
        const JsonReader member = reader.member(u"id");
        if (!member.isPresent())
            member.requireExists();
        member.typeMismatch(u"text or a whole number");
    }
    issue.id = *id;
    issue.shortId = sentryLenientText(object.member(u"shortId"));
    issue.title = sentryLenientText(object.member(u"title"));
    issue.culprit = sentryLenientText(object.member(u"culprit"));
    issue.level = sentryLenientText(object.member(u"level"));
    issue.status = sentryLenientText(object.member(u"status"));
    issue.substatus = sentryLenientText(object.member(u"substatus"));
    issue.priority = sentryLenientText(object.member(u"priority"));
    issue.issueCategory = sentryLenientText(object.member(u"issueCategory"));
    issue.issueType = sentryLenientText(object.member(u"issueType"));
    if (const JSONValue *project = object.member(u"project"); project && project->isObject()) {
        std::optional<QString> slug;
        if (sentryStrictText(*project, u"slug", slug))
            issue.project = slug;
    }
    // Read into a local first, so that a wrong kind in either member leaves assignedTo unset
    // rather than half filled.
    if (const JSONValue *assignee = object.member(u"assignedTo"); assignee && assignee->isObject()) {
        Assignee read;
        if (sentryStrictText(*assignee, u"type", read.type) && sentryStrictText(*assignee, u"name", read.name))
            issue.assignedTo = read;
    }
    issue.count = sentryLenientText(object.member(u"count"));
    // The user count is accepted as a number or as text: both 42 and "42" give 42. Text that is
    // not a decimal number leaves it unset. The event count above stays text instead.
    if (const JSONValue *users = object.member(u"userCount")) {
        issue.userCount = sentryInteger(users);
        if (!issue.userCount && users->isString())
            issue.userCount = sentryDecimal(users->stringValue());
    }
    issue.firstSeen = sentryLenientText(object.member(u"firstSeen"));
    issue.lastSeen = sentryLenientText(object.member(u"lastSeen"));
    issue.permalink = sentryLenientText(object.member(u"permalink"));
    issue.numComments = sentryInteger(object.member(u"numComments"));
    issue.isUnhandled = sentryFlag(object.member(u"isUnhandled"));
    issue.firstRelease = sentryIssueRelease(object.member(u"firstRelease"));
    issue.lastRelease = sentryIssueRelease(object.member(u"lastRelease"));
    return issue;
}

// Projects without a slug are skipped. Slugs "web" and "api" give "web, api"; with none the result
// is nothing, not an empty string.
std::optional<QString> SentryRelease::projectSlugs() const
{
    QStringList slugs;
    for (const Project &project : projects.value_or(QList<Project>())) {
        if (project.slug)
            slugs.append(*project.slug);
    }
    if (slugs.isEmpty())
        return std::nullopt;
    return slugs.join(u", "_s);
}

// ---------------------------------------------------------------- the event

namespace {

// One member of the wrong kind refuses the frame. That refuses its exception in sentryException,
// which in turn leaves the exceptions of the whole entry unset.
std::optional<SentryEvent::Frame> sentryFrame(const JSONValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    SentryEvent::Frame frame;
    if (!sentryStrictText(value, u"function", frame.function) || !sentryStrictText(value, u"filename", frame.filename)
        || !sentryStrictText(value, u"module", frame.module) || !sentryStrictText(value, u"absPath", frame.absPath)
        || !sentryStrictInteger(value, u"lineNo", frame.lineNo) || !sentryStrictInteger(value, u"colNo", frame.colNo)
        || !sentryStrictFlag(value, u"inApp", frame.inApp))
        return std::nullopt;
    // Each source line is an array of number and text, such as [12, "return x;"]. An absent or
    // null context leaves the field unset, while another kind refuses the frame.
    if (const JSONValue *context = value.member(u"context"); context && !context->isNull()) {
        if (!context->isArray())
            return std::nullopt;
        QList<SentryEvent::SourceLine> lines;
        for (const JSONValue &line : context->arrayValue()) {
            if (!line.isArray())
                return std::nullopt;
            SentryEvent::SourceLine read;
            // The sizes are checked before indexing. A short line, or a piece of another kind,
            // leaves that piece unset but still adds the line, so the number of lines is kept.
            if (line.size() > 0)
                read.number = sentryInteger(&line[0]);
            if (line.size() > 1 && line[1].isString())
                read.text = line[1].stringValue();
            lines.append(read);
        }
        frame.context = lines;
    }
    return frame;
}

std::optional<SentryEvent::Exception> sentryException(const JSONValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    SentryEvent::Exception exception;
    if (!sentryStrictText(value, u"type", exception.type) || !sentryStrictText(value, u"value", exception.value))
        return std::nullopt;
    // The mechanism is optional, but once present and not null it must be well formed or the
    // exception is refused.
    if (const JSONValue *mechanism = value.member(u"mechanism"); mechanism && !mechanism->isNull()) {
        if (!mechanism->isObject())
            return std::nullopt;
        SentryEvent::Mechanism read;
        if (!sentryStrictText(*mechanism, u"type", read.type) || !sentryStrictFlag(*mechanism, u"handled", read.handled))
            return std::nullopt;
        exception.mechanism = read;
    }
    if (const JSONValue *stack = value.member(u"stacktrace"); stack && !stack->isNull()) {
        if (!stack->isObject())
            return std::nullopt;
        // Frames stay unset when the stack trace has none, which differs from the empty list that
        // an empty array gives.
        if (const JSONValue *frames = stack->member(u"frames"); frames && !frames->isNull()) {
            if (!frames->isArray())
                return std::nullopt;
            QList<SentryEvent::Frame> list;
            for (const JSONValue &each : frames->arrayValue()) {
                const auto frame = sentryFrame(each);
                if (!frame)
                    return std::nullopt;
                list.append(*frame);
            }
            exception.frames = list;
        }
    }
    return exception;
}

// Never fails: an entry of another type, or one that cannot be read, comes back with its fields
// unset. The event therefore keeps one entry for each element of its array.
SentryEvent::Entry sentryEntry(const JSONValue &value)
{
    SentryEvent::Entry entry;
    const JSONValue *type = value.member(u"type");
    if (!type || !type->isString())
        return entry;
    const JSONValue *data = value.member(u"data");
    if (type->stringValue() == u"exception"_s) {
        if (!data || !data->isObject())
            return entry;
        const JSONValue *values = data->member(u"values");
        if (!values || values->isNull()) {
            // Missing values mean an exception entry without exceptions, recorded as an empty
            // list; malformed ones leave the field unset.
            entry.exceptions = QList<SentryEvent::Exception>();
            return entry;
        }
        if (!values->isArray())
            return entry;
        QList<SentryEvent::Exception> list;
        for (const JSONValue &each : values->arrayValue()) {
            const auto exception = sentryException(each);
            // The list is still local here, so one bad exception discards those already read and
            // none reach the entry.
            if (!exception)
                return entry;
            list.append(*exception);
        }
        entry.exceptions = list;
    } else if (type->stringValue() == u"message"_s) {
        if (!data || !data->isObject())
            return entry;
        std::optional<QString> formatted, message;
        if (!sentryStrictText(*data, u"formatted", formatted) || !sentryStrictText(*data, u"message", message))
            return entry;
        // The formatted text wins whenever it is present, even if empty; the raw message is used
        // only without it.
        entry.message = formatted ? formatted : message;
    }
    return entry;
}

} // namespace

// Stricter than the issue's decode: message, tags and entries go through the reader, which is
// asked to insist on their kinds. Only the content of an entry is read leniently, by sentryEntry.
SentryEvent SentryEvent::decode(const JsonReader &reader)
{
    reader.requireKind(JSONValue::Kind::object, u"an object");
    SentryEvent event;
    event.message = reader.member(u"message").optionalString();
    const JsonReader tags = reader.member(u"tags");
    if (!tags.isNull()) {
        tags.requireKind(JSONValue::Kind::array, u"an array");
        QList<Tag> list;
        for (qsizetype i = 0; i < tags.size(); ++i) {
            const JsonReader tag = tags.element(i);
            tag.requireKind(JSONValue::Kind::object, u"an object");
            // The key is read as a required string, the value as an optional one, so a tag may
            // stand without a value.
            list.append(Tag{tag.member(u"key").string(), tag.member(u"value").optionalString()});
        }
        event.tags = list;
    }
    const JsonReader entries = reader.member(u"entries");
    if (!entries.isNull()) {
        entries.requireKind(JSONValue::Kind::array, u"an array");
        QList<Entry> list;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const JsonReader entry = entries.element(i);
            entry.requireKind(JSONValue::Kind::object, u"an object");
            list.append(sentryEntry(entry.value()));
        }
        event.entries = list;
    }
    return event;
}

// The first entry that carries a message comes before the event's own message. The blank test runs
// once, after that choice, so a blank entry message gives nothing and the event's message is not
// tried. The text is returned untrimmed.
std::optional<QString> SentryEvent::text() const
{
    std::optional<QString> taken;
    for (const Entry &entry : entries.value_or(QList<Entry>())) {
        if (entry.message) {
            taken = entry.message;
            break;
        }
    }
    if (!taken)
        taken = message;
    if (!taken || Text::trimmedWhitespaceAndNewlines(*taken).isEmpty())
        return std::nullopt;
    return taken;
}
