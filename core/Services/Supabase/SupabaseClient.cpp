/*
 * Talks to the Supabase management API for one project and turns what comes back into tables or
 * readable errors. A request gets its address from url and goes out through the REST client;
 * failure maps a bad HTTP answer to a SupabaseError, whose sentence and category come from rows.
 * For SQL, readOnly posts the query and table converts the answer, using a byte scan of the body
 * to recover the column order. Separately, SupabaseProject finds the project ref in pasted text
 * and builds dashboard addresses from it.
 */
#include "Services/Supabase/SupabaseClient.h"

#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

using namespace Qt::StringLiterals;

QString SupabaseNames::words(const QString &status)
{
    return Text::wordsOfIdentifier(status.toLower());
}

// ---------------------------------------------------------------- the error

const SupabaseError::Rows &SupabaseError::rows()
{
    // The rows stand in the order of SupabaseErrorKind; a new kind needs a row here as well. In
    // the project errors, m_text holds the project ref.
    static const Rows table{
        noConnectorRow(),
        invalidRow(),
        {Kind::notAllowed, CheckErrorCategory::permission,
         [](const SupabaseError &e) -> QString {
             return u"Not allowed"_s + (e.m_said ? u": "_s + *e.m_said : QString())
                    + u". Your role in the project's organization may not include it."_s;
         }},
        {Kind::refused, CheckErrorCategory::query,
         [](const SupabaseError &e) -> QString { return u"Supabase refused the query: "_s + e.m_text; }},
        {Kind::projectGone, CheckErrorCategory::notFound,
         [](const SupabaseError &e) -> QString {
             return u"Project "_s + e.m_text
                    + u" was not found: it was deleted, or it belongs to an organization you are not in."_s;
         }},
        unknownKindRow(),
        {Kind::paused, CheckErrorCategory::server,
         [](const SupabaseError &e) -> QString {
             return u"Project "_s + e.m_text + u" is paused. Resume it in its dashboard ("_s
                    + SupabaseProject::page(e.m_text) + u"), then its monitors run again."_s;
         }},
        {Kind::gatewayTimeout, CheckErrorCategory::timeout,
         [](const SupabaseError &e) -> QString {
             return u"Project "_s + e.m_text
                    + u" did not answer in time (HTTP 544): it may be paused or waking up, or the query ran too long."_s;
         }},
        {Kind::tokenRefused, CheckErrorCategory::auth,
         [](const SupabaseError &) -> QString {
             return u"The access token was refused. Check it has not expired or been revoked. Create a new one at "_s
                    + SupabaseNames::webHost() + u"/dashboard/account/tokens."_s;
         }},
        {Kind::noReadOnlyPath, CheckErrorCategory::notFound,
         [](const SupabaseError &e) -> QString {
             return u"The read-only query endpoint answered 404 for project "_s + e.m_text
                    + u": its SQL cannot be run read-only there. Nothing was sent anywhere else."_s;
         }},
    };
    return table;
}

RESTError<SupabaseError> SupabaseError::failure(const HTTPReply &reply, const HTTPFetchError &classified,
                                                const std::optional<QString> &said,
                                                const std::optional<QString> &about, const RESTRedactor &)
{
    // Without a subject the project sentences are built with an empty ref, so requests should pass
    // the project along, as get and readOnly do.
    const QString subject = about.value_or(QString());
    switch (classified.kind()) {
    case HTTPFetchError::Kind::unauthorized:
        return tokenRefused();
    case HTTPFetchError::Kind::forbidden:
        return notAllowed(said);
    case HTTPFetchError::Kind::notFound:
        // Every 404 is first taken as a missing project; readOnly corrects this for its own path.
        return projectGone(subject);
    case HTTPFetchError::Kind::status:
        if (reply.status == 400)
            return refused(said ? *said : u"the request is not valid"_s);
        if (reply.status == 540)
            return paused(subject);
        if (reply.status == 544)
            return gatewayTimeout(subject);
        // Database errors can arrive under other statuses. A message such as "ERROR: column x does
        // not exist" is then shown as a refused query, while one without that marker keeps its
        // HTTP classification.
        if (said && said->contains(u"ERROR:"_s))
            return refused(*said);
        return classified;
    default:
        return classified;
    }
}

// ---------------------------------------------------------------- projects

namespace {

// Exactly 20 characters from a to z: capitals, digits and accented letters fail.
bool supabaseRefLetters(QStringView text)
{
    if (text.size() != 20)
        return false;
    for (QChar c : text) {
        if (c < u'a' || c > u'z')
            return false;
    }
    return true;
}

} // namespace

QString SupabaseProject::ref(const QString &text)
{
    const QString trimmed = Text::trimmedWhitespaceAndNewlines(text);
    if (trimmed.isEmpty())
        throw SupabaseError::invalid(u"Paste the project's ref or its dashboard address, like https://"_s
                                     + SupabaseNames::webHost() + u"/dashboard/project/abcdefghijklmnopqrst."_s);
    if (supabaseRefLetters(trimmed))
        return trimmed;
    // Without a scheme, QUrl would read "supabase.com/dashboard" as a bare path with no host, so
    // https is put in front.
    const QUrl url(trimmed.contains(u"://"_s) ? trimmed : u"https://"_s + trimmed, QUrl::StrictMode);
    if (url.isValid()) {
        const QString host = url.host().toLower();
        // The leading dot makes the match stop at a label boundary:
        // "abcdefghijklmnopqrst.supabase.co" yields its first label, while a host like
        // "mysupabase.co" does not match.
        if (!host.isEmpty() && host.endsWith(u'.' + SupabaseNames::projectDomain())) {
            const QStringList labels = host.split(u'.', Qt::SkipEmptyParts);
            if (!labels.isEmpty() && supabaseRefLetters(labels.first()))
                return labels.first();
        }
        // For "/dashboard/project/abcdefghijklmnopqrst/editor" the pieces hold "project" at 1, so
        // the ref is piece 2. The host is not compared here, as only the ref is kept from the
        // address.
        const QStringList pieces = url.path().split(u'/', Qt::SkipEmptyParts);
        const qsizetype at = pieces.indexOf(u"project"_s);
        if (at >= 0 && at + 1 < pieces.size() && supabaseRefLetters(pieces[at + 1]))
            return pieces[at + 1];
    }
    throw SupabaseError::invalid(trimmed
                                 + u" has no project ref in it: 20 lower-case letters, after /project/ in the "_s
                                   u"dashboard's address."_s);
}

QString SupabaseProject::page(const QString &ref, const QString &sub)
{
    return u"https://"_s + SupabaseNames::webHost() + u"/dashboard/project/"_s + ref
           + (sub.isEmpty() ? QString() : u"/"_s + sub);
}

// Depth 1 is the array and depth 2 its first object; keyNext says that the next string at depth 2
// is a key. For [{"b":1,"a":{"x":2}}] the opening brace expects a key and takes b, the comma
// expects another and takes a, x is passed over at depth 3, and the closing brace at depth 2
// returns b, a. The scan does not validate, so table checks the body's shape first.
QStringList JSONObjectKeys::first(QByteArrayView body)
{
    QStringList keys;
    int depth = 0;
    bool keyNext = false;
    const qsizetype n = body.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = body[i];
        if (c == '"') {
            qsizetype end = i + 1;
            // A backslash skips the character after it, so an escaped quote does not end the
            // string. This can step past the end, hence the end < n test below.
            while (end < n && body[end] != '"')
                end += body[end] == '\\' ? 2 : 1;
            if (depth == 2 && keyNext && end < n) {
                // Parsing the quoted piece decodes its escapes, so the name matches the one
                // member() looks up in table.
                const auto key = JSONValue::parse(body.sliced(i, end - i + 1));
                if (key && key->isString()) {
                    keys.append(key->stringValue());
                    keyNext = false;
                }
            }
            // Jumping to the closing quote keeps braces and commas inside strings from being
            // counted.
            i = end;
            continue;
        }
        if (c == ',') {
            if (depth == 2)
                keyNext = true;
        } else if (c == '{' || c == '[') {
            keyNext = c == '{' && depth == 1;
            ++depth;
        } else if (c == '}' || c == ']') {
            if (depth == 2 && c == '}')
                return keys;
            --depth;
        }
    }
    return keys;
}

// ---------------------------------------------------------------- the client

SupabaseClient::SupabaseClient(QString project, const QString &token, std::shared_ptr<HTTPFetching> http)
    : m_project(std::move(project)),
      m_rest(QUrl(SupabaseNames::apiBase()), {{u"Authorization"_s, u"Bearer "_s + token}}, {token}, std::move(http))
{
}

QString SupabaseClient::description() const { return u"SupabaseClient("_s + m_project + u")"_s; }

// A path starting with "v1/" is used as it stands; any other is placed under the project, and an
// empty one addresses the project itself.
QUrl SupabaseClient::url(const QString &path, const QList<URLEncoding::QueryItem> &query) const
{
    if (path.startsWith(u"v1/"_s))
        return m_rest.url(path, query);
    return m_rest.url(u"v1/projects/"_s + m_project + (path.isEmpty() ? QString() : u"/"_s + path), query);
}

ResultSet SupabaseClient::table(const QByteArray &body, qsizetype cap)
{
    // Numbers keep their written text, so a long integer is not rounded on its way into a cell.
    const std::optional<JSONValue> root = JSONValue::parseKeepingNumberText(body);
    if (!root)
        throw HTTPFetchError::unreadable(u"Supabase's answer is not JSON"_s);
    if (!root->isArray())
        throw HTTPFetchError::unreadable(u"Supabase's answer has an unexpected whole"_s);
    const auto &objects = root->arrayValue();
    // Rows beyond the cap are checked too, so one element that is not an object fails the whole
    // answer.
    for (qsizetype i = 0; i < objects.size(); ++i) {
        if (!objects[i].isObject())
            throw HTTPFetchError::unreadable(u"Supabase's answer has an unexpected ["_s + QString::number(i) + u"]"_s);
    }
    QList<ResultColumn> columns;
    // The first row alone decides the columns: a key that appears only in later rows is not shown,
    // and an empty array gives a table without columns.
    const QStringList names = objects.isEmpty() ? QStringList() : JSONObjectKeys::first(body);
    for (const QString &name : names)
        columns.append({name, u"text"_s});
    QList<ResultRow> rows;
    const qsizetype kept = std::min(objects.size(), cap);
    rows.reserve(kept);
    for (qsizetype i = 0; i < kept; ++i) {
        ResultRow row;
        row.reserve(names.size());
        for (const QString &name : names) {
            // A missing member and a JSON null both become an empty cell. Nested arrays and
            // objects are kept as compact JSON text.
            const JSONValue *value = objects[i].member(name);
            if (!value || value->isNull())
                row.append(std::nullopt);
            else if (value->isBool())
                row.append(value->boolValue() ? u"true"_s : u"false"_s);
            else if (value->isNumber())
                row.append(value->numberValue());
            else if (value->isString())
                row.append(value->stringValue());
            else
                row.append(value->serialized(JSONFormat::compact));
        }
        rows.append(std::move(row));
    }
    // With a cap of 10000, 10001 objects keep 10000 rows and mark the table truncated; exactly
    // 10000 do not.
    return ResultSet(std::move(columns), std::move(rows), objects.size() > cap);
}

ResultSet SupabaseClient::readOnly(const QString &sql) const
{
    JSONObject body;
    body.insert(u"query"_s, JSONValue::fromString(sql));
    // Building the body as a JSON value escapes quotes and line breaks in the SQL.
    const QByteArray json = JSONValue::fromObject(std::move(body)).data();
    try {
        return table(m_rest.post(url(u"database/query/read-only"_s), json, m_project).body);
    } catch (const SupabaseError &error) {
        // On this path a 404 need not mean the project is gone, so the error is renamed. The query
        // is not retried on another endpoint, which might not be read-only.
        if (error.kind() == SupabaseErrorKind::projectGone)
            throw SupabaseError::noReadOnlyPath(m_project);
        throw;
    }
}
