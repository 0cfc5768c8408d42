/*
 * Turns Airtable's failed replies into errors with a readable sentence, and its good replies into
 * plain text values. A failure gets its error kind from the HTTP status, and the table of rows
 * then gives that kind its category and wording. A good body is parsed into a tree that keeps
 * numbers as written, and the cell decoders flatten that tree into strings. Lookups of tables and
 * views in a decoded schema accept an id or a name, trying ids first.
 */
#include "Services/Airtable/AirtableClient.h"

using namespace Qt::StringLiterals;

const AirtableError::Rows &AirtableError::rows()
{
    // The subject opens the sentence in several rows, so callers must pass a phrase that can start
    // one: "Table Tasks" becomes "Table Tasks no longer exists in Airtable, or the token was not
    // given it."
    static const Rows table{
        noConnectorRow(),
        invalidRow(),
        {Kind::notAllowed, CheckErrorCategory::permission,
         [](const AirtableError &e) -> QString {
             return e.m_text
                    + u": not allowed. Give the token the scopes data.records:read and schema.bases:read and add this "_s
                      u"base to its access at "_s
                    + AirtableNames::tokenPage()
                    + u". An organisation may also block personal tokens on its bases; ask its admin."_s;
         }},
        refusedRow(),
        {Kind::gone, CheckErrorCategory::notFound,
         [](const AirtableError &e) -> QString {
             return e.m_text + u" no longer exists in Airtable, or the token was not given it."_s;
         }},
        {Kind::unknownKind, CheckErrorCategory::configuration,
         [](const AirtableError &e) -> QString {
             return e.m_text + u" is not an Airtable monitor type this version runs."_s;
         }},
        {Kind::tokenRefused, CheckErrorCategory::auth,
         [](const AirtableError &) -> QString {
             return u"The token was refused. Check it has not been deleted or regenerated at "_s
                    + AirtableNames::tokenPage() + u"."_s;
         }},
    };
    return table;
}

// Gives nothing for a body that is not a JSON object or holds no usable text, which lets failure
// fall back to its own wording. {"error": "NOT_FOUND"} gives NOT_FOUND.
std::optional<QString> AirtableError::explanation(QByteArrayView body)
{
    const auto root = JSONValue::parse(body);
    if (!root || !root->isObject())
        return std::nullopt;
    const JSONValue *error = root->member(u"error");
    if (!error)
        return std::nullopt;
    if (error->isObject()) {
        const JSONValue *message = error->member(u"message");
        if (message && message->isString())
            return message->stringValue();
        // Reached when the message is absent or not a string; an empty message string has already
        // been returned as it is.
        const JSONValue *type = error->member(u"type");
        if (type && type->isString())
            return type->stringValue();
        return std::nullopt;
    }
    if (error->isString())
        return error->stringValue();
    return std::nullopt;
}

// The subject in about names what was asked for, so a 403 on "Base appX" says so; without one the
// sentence starts with "This".
RESTError<AirtableError> AirtableError::failure(const HTTPReply &reply, const HTTPFetchError &classified,
                                                const std::optional<QString> &, const std::optional<QString> &about,
                                                const RESTRedactor &redacts)
{
    if (classified.kind() == HTTPFetchError::Kind::rateLimited)
        return HTTPFetchError::rateLimited(classified.retryAfter().value_or(u"30 seconds"_s));
    if (reply.status == 401)
        return tokenRefused();
    if (reply.status == 403)
        return notAllowed(about.value_or(u"This"_s));
    if (reply.status == 404)
        return gone(about.value_or(u"This"_s));
    // The service's own words pass through redacts before they become part of the error.
    if (reply.status == 400 || reply.status == 422)
        return refused(redacts(explanation(reply.body).value_or(u"the request is not valid."_s)));
    // Statuses without a case of their own, such as 500, keep the general classification.
    return classified;
}

// Recursive, so nested lists flatten too: ["a", "", {"id": "x1", "name": "b"}] gives "a, b".
QString AirtableCell::textOf(const JSONValue &value)
{
    switch (value.kind()) {
    case JSONValue::Kind::boolean:
        return value.boolValue() ? u"Yes"_s : u"No"_s;
    case JSONValue::Kind::number:
        return value.numberValue();
    case JSONValue::Kind::string:
        return value.stringValue();
    case JSONValue::Kind::array: {
        QStringList texts;
        for (const JSONValue &element : value.arrayValue()) {
            const QString text = textOf(element);
            // Skipping empty elements keeps stray separators out of the joined text.
            if (!text.isEmpty())
                texts.append(text);
        }
        return texts.join(u", "_s);
    }
    case JSONValue::Kind::object:
        // The order is the preference: the first key holding a string wins, and a key with another
        // kind of value is passed over.
        for (const QStringView key : {u"name", u"email", u"filename", u"value", u"label", u"url", u"id"}) {
            const JSONValue *member = value.member(key);
            if (member && member->isString())
                return member->stringValue();
        }
        return QString();
    case JSONValue::Kind::null:
        return QString();
    }
    return QString();
}

AirtableCell AirtableCell::decode(const JsonReader &reader) { return AirtableCell{textOf(reader.value())}; }

// Field names are data chosen in each base, so members are read one by one instead of through a
// fixed field list.
AirtableCells AirtableCells::decode(const JsonReader &reader)
{
    reader.requireKind(JSONValue::Kind::object, u"an object");
    AirtableCells cells;
    for (const JSONMember &member : reader.value().objectValue().members())
        cells.byName.insert(member.name, AirtableCell{AirtableCell::textOf(member.value)});
    return cells;
}

// Falls back to the first field when the id is absent or matches no field; only a table without
// fields gives nothing.
std::optional<AirtableTable::Field> AirtableTable::primaryField() const
{
    if (primaryFieldId) {
        for (const Field &field : fields) {
            if (field.id == *primaryFieldId)
                return field;
        }
    }
    if (fields.isEmpty())
        return std::nullopt;
    return fields.first();
}

// Two passes, so a view whose name equals another view's id cannot hide that view. Among equal
// names the first wins.
std::optional<AirtableTable::View> AirtableTable::view(const QString &text) const
{
    for (const View &each : views) {
        if (each.id == text)
            return each;
    }
    for (const View &each : views) {
        if (each.name == text)
            return each;
    }
    return std::nullopt;
}

std::optional<AirtableTable> AirtableSchema::table(const QString &text) const
{
    for (const AirtableTable &each : tables) {
        if (each.id == text)
            return each;
    }
    for (const AirtableTable &each : tables) {
        if (each.name == text)
            return each;
    }
    return std::nullopt;
}

AirtableClient AirtableAPI::client(const QString &token, std::shared_ptr<HTTPFetching> http)
{
    return AirtableClient(QUrl(u"https://"_s + AirtableNames::apiHost() + u"/v0"_s),
                          {{u"Authorization"_s, u"Bearer "_s + token}}, {token}, std::move(http));
}

// The written form matters beyond display: cell text feeds AirtableRows::version, where "3.50" and
// "3.5" give different digests.
JSONValue AirtableAPI::tree(const QByteArray &body)
{
    auto root = JSONValue::parseKeepingNumberText(body);
    if (!root)
        throw JSONBody::notJSON(AirtableError::service());
    return *root;
}

// Must throw on every path, because AirtableAPI::decode has no return after calling it.
void AirtableAPI::unreadable(const JSONDecodingError &error)
{
    throw JSONBody::unreadable(error, AirtableError::service());
}
