/*
 * Builds the Notion client, turns failed replies into worded errors and reduces Notion's typed
 * JSON to display text. A failed reply passes through failure, which picks an error kind, and rows
 * supplies that kind's category and wording. A page's properties pass through
 * NotionProperties::decode, which has NotionValue turn each one into its type, a text and, for
 * people, the separate names. Titles and rollups are then built from those texts, so a change in
 * how a value is worded shows up there too.
 */
#include "Services/Notion/NotionClient.h"

#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

// Pairs each error kind with its category and a function that writes the message from the error's
// own fields. The table is built once, on first use, and shared by reference.
const NotionError::Rows &NotionError::rows()
{
    static const Rows table{
        {Kind::noConnector, CheckErrorCategory::configuration,
         [](const NotionError &e) -> QString {
             // No name means that no connector was asked for by name; otherwise the message
             // repeats the name and lists the available ones, or "none".
             if (!e.m_name)
                 return u"No Notion connector yet. Add one in Settings \u203A Connectors."_s;
             return u"No Notion connector named \""_s + *e.m_name + u"\". Available: "_s
                    + (e.m_available.isEmpty() ? u"none"_s : e.m_available.join(u", "_s));
         }},
        invalidRow(),
        {Kind::notAllowed, CheckErrorCategory::permission,
         [](const NotionError &e) -> QString {
             return e.m_text
                    + u": not allowed. The token cannot read it; an internal integration also needs the Read "_s
                      u"content and Read comments capabilities."_s;
         }},
        refusedRow(),
        {Kind::gone, CheckErrorCategory::notFound,
         [](const NotionError &e) -> QString {
             return e.m_text
                    + u" was not found. It was deleted, or it is not shared with this token: for an internal "_s
                      u"integration, add it under \u2022\u2022\u2022 \u203A Connections."_s;
         }},
        {Kind::unknownKind, CheckErrorCategory::configuration,
         [](const NotionError &e) -> QString { return e.m_text + u" is not a Notion monitor type this version runs."_s; }},
        {Kind::tokenRefused, CheckErrorCategory::auth,
         [](const NotionError &) -> QString {
             return u"The token was refused. It may have expired or been revoked, or your workspace's admins no "_s
                    u"longer allow personal access tokens for you. Create a new one in Notion's Developer portal."_s;
         }},
    };
    return table;
}

// Chooses the Notion error for a failed reply by status; what no branch claims, such as a 500,
// keeps the classification passed in. The about text names what was asked for and falls back to
// "This".
RESTError<NotionError> NotionError::failure(const HTTPReply &reply, const HTTPFetchError &classified,
                                            const std::optional<QString> &, const std::optional<QString> &about,
                                            const RESTRedactor &redacts)
{
    if (reply.status == 401)
        return tokenRefused();
    // A 403 with no requests remaining speaks of the rate limit, not of missing rights, so it
    // falls through to the classified error.
    if (reply.status == 403 && reply.header(u"x-ratelimit-remaining") != u"0"_s)
        return notAllowed(about.value_or(u"This"_s));
    if (reply.status == 404)
        return gone(about.value_or(u"This"_s));
    if (reply.status == 400) {
        // The body may not be JSON, or not an object, so each step is checked. The message pointer
        // looks into root, which must outlive it.
        const auto root = JSONValue::parse(reply.body);
        const JSONValue *message = root && root->isObject() ? root->member(u"message") : nullptr;
        // Notion's own words pass through the redactor before they become part of an error that
        // may be shown.
        if (message && message->isString())
            return refused(redacts(message->stringValue()));
        return refused(u"the request is not valid."_s);
    }
    return classified;
}

// Joins the runs without a separator, because Notion starts a new run wherever formatting changes,
// even inside a word: "Road" and "map" give "Roadmap". Absent runs, or runs without plain text,
// add nothing.
QString NotionRichText::text(const std::optional<QList<NotionRichText>> &runs)
{
    QString out;
    for (const NotionRichText &run : runs.value_or(QList<NotionRichText>())) {
        if (run.plainText)
            out += *run.plainText;
    }
    return out;
}

// Finds the person behind a token. A bot counts as its owner when that owner is a user; a bot
// owned by a workspace has no person, so the result is empty. Any other user stands for itself.
std::optional<NotionUser::Acting> NotionUser::actingPerson() const
{
    if (type == u"bot"_s) {
        if (!bot || !bot->owner || bot->owner->type != u"user"_s || !bot->owner->user)
            return std::nullopt;
        const Owned &owner = *bot->owner->user;
        return Acting{owner.id, owner.name, owner.person ? owner.person->email : std::nullopt};
    }
    return Acting{id, name, person ? person->email : std::nullopt};
}

// ---------------------------------------------------------------- values

namespace {

// Shared by select options, files and relations. The name is optional, so relation entries, which
// carry just an ID, still decode and can be counted.
struct NotionNamed : Wire::Record<NotionNamed> {
    std::optional<QString> name;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"name", &NotionNamed::name)); }
};
struct NotionDate : Wire::Record<NotionDate> {
    std::optional<QString> start, end;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"start", &NotionDate::start), Wire::field(u"end", &NotionDate::end));
    }
    // Shows the dates as Notion wrote them, with an arrow between start and end. If one is missing
    // the other stands alone, and with neither the text is empty.
    QString text() const
    {
        QStringList parts;
        if (start)
            parts.append(*start);
        if (end)
            parts.append(*end);
        return parts.join(u" \u2192 "_s);
    }
};
struct NotionUniqueID : Wire::Record<NotionUniqueID> {
    std::optional<QString> prefix;
    std::optional<qint64> number;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"prefix", &NotionUniqueID::prefix),
                            Wire::field(u"number", &NotionUniqueID::number));
    }
};
// Each possible result is optional, since a formula reply fills the member that matches its result
// type.
struct NotionFormula : Wire::Record<NotionFormula> {
    std::optional<QString> type, string;
    std::optional<double> number;
    std::optional<bool> boolean;
    std::optional<NotionDate> date;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"type", &NotionFormula::type), Wire::field(u"string", &NotionFormula::string),
                            Wire::field(u"number", &NotionFormula::number),
                            Wire::field(u"boolean", &NotionFormula::boolean), Wire::field(u"date", &NotionFormula::date));
    }
};
// An array rollup holds whole property values, so decoding it leads back into
// NotionValue::fromJSON for each element.
struct NotionRollup : Wire::Record<NotionRollup> {
    std::optional<QString> type;
    std::optional<double> number;
    std::optional<NotionDate> date;
    std::optional<QList<NotionValue>> array;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"type", &NotionRollup::type), Wire::field(u"number", &NotionRollup::number),
                            Wire::field(u"date", &NotionRollup::date), Wire::field(u"array", &NotionRollup::array));
    }
};

// Tells the read helper in fromJSON at compile time whether to decode a list or a single record.
template <typename T>
inline constexpr bool notionIsList = false;
template <typename T>
inline constexpr bool notionIsList<QList<T>> = true;

// Entries without a name are left out, so no empty piece appears between the commas.
QString notionNames(const QList<NotionNamed> &named)
{
    QStringList names;
    for (const NotionNamed &each : named) {
        if (each.name)
            names.append(*each.name);
    }
    return names.join(u", "_s);
}

} // namespace

// Number properties, formulas and rollups share this formatting, so equal numbers read the same in
// all three.
QString NotionValue::number(double value) { return JSONValue::numberText(value); }

NotionValue NotionValue::decode(const JsonReader &reader)
{
    return fromJSON(reader.value());
}

// The type names the member that holds the payload: type "checkbox" with checkbox true gives
// "Yes". The value itself must be an object. An unhandled type, or a payload that cannot be read,
// keeps its type and leaves the text empty.
NotionValue NotionValue::fromJSON(const JSONValue &json)
{
    const JsonReader reader(json);
    reader.requireKind(JSONValue::Kind::object, u"an object");
    NotionValue value;
    value.type = reader.member(u"type").string();
    const JsonReader member = reader.member(value.type);
    // Returns nothing for a null payload or one of the wrong shape, so a single odd property shows
    // as blank and does not fail the whole page. The type_identity argument lets T be deduced at
    // each call.
    const auto read = [&]<typename T>(std::type_identity<T>) -> std::optional<T> {
        if (member.isNull())
            return std::nullopt;
        try {
            // The branches are chosen at compile time because value_type exists for lists but not
            // for the plain records.
            if constexpr (std::is_same_v<T, double>)
                return member.number();
            else if constexpr (std::is_same_v<T, bool>)
                return member.boolean();
            else if constexpr (std::is_same_v<T, QString>)
                return member.string();
            else if constexpr (notionIsList<T>)
                return member.template decodeList<typename T::value_type>();
            else
                return member.template decode<T>();
        } catch (const JSONDecodingError &) {
            return std::nullopt;
        } catch (const HTTPFetchError &) {
            return std::nullopt;
        }
    };
    const QString &t = value.type;
    if (t == u"title"_s || t == u"rich_text"_s) {
        if (const auto runs = read(std::type_identity<QList<NotionRichText>>()))
            value.text = NotionRichText::text(*runs);
    } else if (t == u"number"_s) {
        if (const auto n = read(std::type_identity<double>()))
            value.text = number(*n);
    } else if (t == u"select"_s || t == u"status"_s) {
        // An option that was never picked arrives as null and leaves the text empty.
        if (const auto named = read(std::type_identity<NotionNamed>()))
            value.text = named->name.value_or(QString());
    } else if (t == u"multi_select"_s || t == u"files"_s) {
        if (const auto named = read(std::type_identity<QList<NotionNamed>>()))
            value.text = notionNames(*named);
    } else if (t == u"date"_s) {
        if (const auto date = read(std::type_identity<NotionDate>()))
            value.text = date->text();
    } else if (t == u"people"_s) {
        // The names are kept one by one in people as well as joined in text; a user without a name
        // is missing from both.
        if (const auto users = read(std::type_identity<QList<NotionUser>>())) {
            for (const NotionUser &user : *users) {
                if (user.name)
                    value.people.append(*user.name);
            }
            value.text = value.people.join(u", "_s);
        }
    } else if (t == u"checkbox"_s) {
        // False becomes "No", while an unreadable flag leaves the text empty, so the two remain
        // distinct.
        if (const auto flag = read(std::type_identity<bool>()))
            value.text = *flag ? u"Yes"_s : u"No"_s;
    } else if (t == u"url"_s || t == u"email"_s || t == u"phone_number"_s || t == u"created_time"_s
               || t == u"last_edited_time"_s) {
        if (const auto text = read(std::type_identity<QString>()))
            value.text = *text;
    } else if (t == u"created_by"_s || t == u"last_edited_by"_s) {
        if (const auto user = read(std::type_identity<NotionUser>()))
            value.text = user->name.value_or(QString());
    } else if (t == u"relation"_s) {
        // Related pages come without titles, so they are counted: one entry gives "1 page", none
        // gives "0 pages".
        if (const auto related = read(std::type_identity<QList<NotionNamed>>()))
            value.text = QString::number(related->size()) + (related->size() == 1 ? u" page"_s : u" pages"_s);
    } else if (t == u"unique_id"_s) {
        // Prefix TASK and number 12 give "TASK-12"; without a prefix the number stands alone, with
        // no hyphen.
        if (const auto unique = read(std::type_identity<NotionUniqueID>())) {
            QStringList parts;
            if (unique->prefix)
                parts.append(*unique->prefix);
            if (unique->number)
                parts.append(QString::number(*unique->number));
            value.text = parts.join(u'-');
        }
    } else if (t == u"verification"_s) {
        // The state is read straight from the JSON, so a missing or non-string state just leaves
        // the text empty.
        if (member.isPresent() && !member.isNull() && member.value().isObject()) {
            const JSONValue *state = member.value().member(u"state");
            if (state && state->isString() && !state->stringValue().isEmpty()) {
                QString words = state->stringValue();
                // Makes the state readable: "needs_review" becomes "Needs review". Only the first
                // letter is raised; the rest keeps its case.
                words.replace(u'_', u' ').replace(u'-', u' ');
                const QString first = words.left(1).toUpper();
                value.text = first + words.mid(1);
            }
        }
    } else if (t == u"formula"_s) {
        // The first member present wins, whatever the formula's type says. The tests ask whether a
        // value exists, not whether it is true, so a result of 0 or false is still shown.
        if (const auto formula = read(std::type_identity<NotionFormula>())) {
            if (formula->string)
                value.text = *formula->string;
            else if (formula->number)
                value.text = number(*formula->number);
            else if (formula->boolean)
                value.text = *formula->boolean ? u"Yes"_s : u"No"_s;
            else if (formula->date)
                value.text = formula->date->text();
        }
    } else if (t == u"rollup"_s) {
        if (const auto rollup = read(std::type_identity<NotionRollup>())) {
            if (rollup->number) {
                value.text = number(*rollup->number);
            } else if (rollup->date) {
                value.text = rollup->date->text();
            } else if (rollup->array) {
                QStringList texts;
                // Each element already has its text from its own decoding. Blank ones are skipped,
                // so "A", "" and "B" give "A, B".
                for (const NotionValue &each : *rollup->array) {
                    if (!each.text.isEmpty())
                        texts.append(each.text);
                }
                value.text = texts.join(u", "_s);
            }
        }
    }
    return value;
}

// Keeps the properties in the order of the reply, each with its name, ID and decoded value.
NotionProperties NotionProperties::decode(const JsonReader &reader)
{
    reader.requireKind(JSONValue::Kind::object, u"an object");
    NotionProperties properties;
    for (const JSONMember &member : reader.value().objectValue().members()) {
        NotionProperty property;
        // The ID may be missing and then stays at its default. A member that is not an object gets
        // past this test but is rejected by NotionValue below, which fails the whole decode.
        if (member.value.isObject()) {
            if (const JSONValue *id = member.value.member(u"id"); id && id->isString())
                property.id = id->stringValue();
        }
        property.value = reader.member(member.name).decode<NotionValue>();
        properties.entries.append({member.name, property});
    }
    return properties;
}

// Sorts a copy by name, so entries keeps the order of the reply.
QList<std::pair<QString, NotionProperty>> NotionProperties::sorted() const
{
    QList<std::pair<QString, NotionProperty>> out = entries;
    std::stable_sort(out.begin(), out.end(),
                     [](const auto &a, const auto &b) { return Text::compareScalars(a.first, b.first) < 0; });
    return out;
}

// The first property of type title decides. A blank one gives no title rather than "Untitled",
// which leaves the fallback to the caller.
std::optional<QString> NotionPage::title() const
{
    for (const auto &[name, property] : properties.entries) {
        if (property.value.type == u"title"_s) {
            if (Text::trimmedWhitespaceAndNewlines(property.value.text).isEmpty())
                return std::nullopt;
            return property.value.text;
        }
    }
    return std::nullopt;
}

// Reads the columns as name and definition pairs; unlike page properties, these describe a column
// and hold no value.
NotionSchema NotionSchema::decode(const JsonReader &reader)
{
    reader.requireKind(JSONValue::Kind::object, u"an object");
    NotionSchema schema;
    for (const QString &name : reader.memberNames())
        schema.entries.append({name, reader.member(name).decode<Column>()});
    return schema;
}

// A blank title becomes "Untitled", the same fallback searchName uses; any other title keeps its
// spacing.
QString NotionDataSource::name() const
{
    const QString text = NotionRichText::text(title);
    return Text::trimmedWhitespaceAndNewlines(text).isEmpty() ? u"Untitled"_s : text;
}

// The headers are set once here and hold for the client's requests. Notion requires the version
// header, and it fixes the reply shapes, so changing the version means checking the decoders
// above.
NotionClient NotionAPI::client(const QString &token, std::shared_ptr<HTTPFetching> http)
{
    return NotionClient(QUrl(u"https://"_s + NotionNames::apiHost() + u"/v1"_s),
                        {{u"Authorization"_s, u"Bearer "_s + token},
                         {u"Notion-Version"_s, NotionNames::version()},
                         {u"Content-Type"_s, u"application/json"_s}},
                        {token}, std::move(http));
}

// Serialises a request body without extra whitespace, to match the JSON content type the client
// declares.
QByteArray NotionAPI::body(const JSONObject &object) { return JSONValue::fromObject(object).data(JSONFormat::compact); }
