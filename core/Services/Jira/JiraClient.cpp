/*
 * Runs JQL searches against Jira Cloud and Data Center and reads the answers into issues, comments
 * and sprints. JiraClient::search builds the query once and fetches page after page through
 * page(), which parses the body and leaves the records to JiraSearchPage::read. The two
 * deployments differ in path, in how the next page is named and in how a complete result is
 * recognised. The Sprint field has a different id on each site, so sprintFieldID looks it up, and
 * the id is then passed through search to the page reader.
 */
#include "Services/Jira/JiraClient.h"

#include "Support/Times.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------- the error

JiraError JiraError::refused(QStringList reasons)
{
    JiraError e(Kind::refused);
    e.m_reasons = std::move(reasons);
    return e;
}

const JiraError::Rows &JiraError::rows()
{
    static const Rows table{
        invalidRow(),
        {Kind::noConnector, CheckErrorCategory::configuration, namedNoConnectorSentence},
        {Kind::refused, CheckErrorCategory::query,
         [](const JiraError &e) -> QString {
             return e.m_reasons.isEmpty() ? u"Jira refused the query."_s
                                          : u"Jira refused the query: "_s + e.m_reasons.join(u' ');
         }},
        {Kind::unknownKind, CheckErrorCategory::configuration, unknownTypeSentence},
        {Kind::noSprintField, CheckErrorCategory::configuration,
         [](const JiraError &) -> QString {
             return u"This site has no Sprint field: sprint monitors need Jira Software."_s;
         }},
    };
    return table;
}

// ---------------------------------------------------------------- small readers

std::optional<JiraDeployment> JiraDeployments::read(const QString &text)
{
    // The match is exact, case included: any text other than the two that text() writes gives no
    // deployment, not a default.
    if (text == u"cloud"_s)
        return JiraDeployment::cloud;
    if (text == u"datacenter"_s)
        return JiraDeployment::dataCenter;
    return std::nullopt;
}

QString JiraDeployments::text(JiraDeployment deployment)
{
    return deployment == JiraDeployment::cloud ? u"cloud"_s : u"datacenter"_s;
}

std::optional<QDateTime> JiraTime::date(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    // "+0000" as "+00:00", the form the shared reader takes.
    static const QRegularExpression compactZone(u"([+-])(\\d\\d)(\\d\\d)$"_s);
    QString value = text->trimmed();
    // A date and time to the second, such as 2024-05-06T07:08:09, is 19 characters long, so only a
    // text with something after the seconds is rewritten. With .000+0200 at its end it comes out
    // ending in .000+02:00; a zone that already has its colon does not match.
    if (value.size() > 19)
        value.replace(compactZone, u"\\1\\2:\\3"_s);
    return ISOTime::date(value);
}

std::optional<QString> JiraTime::epoch(const std::optional<QString> &text) { return ISOTime::epoch(date(text)); }

// ---------------------------------------------------------------- records

JiraComment JiraComment::decode(const JsonReader &reader)
{
    reader.requireKind(JSONValue::Kind::object, u"an object");
    JiraComment comment;
    comment.id = reader.member(u"id").string();
    comment.author = reader.member(u"author").decodeIfPresent<JiraUser>();
    const JsonReader body = reader.member(u"body");
    // A body that is absent, null or not plain text is passed over without an error, so one odd
    // comment does not make the whole page unreadable.
    if (body.isPresent() && !body.isNull() && body.value().isString())
        comment.body = body.value().stringValue();
    comment.created = reader.member(u"created").optionalString();
    return comment;
}

bool JiraCommentPage::dropsComments() const
{
    const qint64 start = startAt.value_or(0);
    const qint64 count = comments.size();
    // True when the server holds comments past the end of this page. With a start of 0, 20
    // comments and a total of 35, 20 < 35 gives true; with a start of 15, 35 < 35 gives false. An
    // empty page or a missing total also gives false.
    return count > 0 && total && start + count < *total;
}

// Reads a sprint sent as text, a bracketed list of key=value pairs in which a value may itself
// hold commas. From [name=Plan, phase 2,goal=<null>] comes one entry, name with the value "Plan,
// phase 2". Text without a proper pair of brackets gives an empty map.
QMap<QString, QString> JiraSprint::values(const QString &text)
{
    QMap<QString, QString> out;
    const qsizetype open = text.indexOf(u'[');
    // The last bracket is taken as the end, so a sprint name with a ] in it is not cut short.
    const qsizetype close = text.lastIndexOf(u']');
    if (open < 0 || close < 0 || open >= close)
        return out;
    std::optional<QString> key;
    QString value;
    for (const QString &piece : text.mid(open + 1, close - open - 1).split(u',')) {
        const qsizetype equals = piece.indexOf(u'=');
        // A piece opens a new pair only if everything before its first = is letters. " phase 2"
        // has no =, and " a=b" starts with a space, so both carry on the value before them.
        bool startsPair = equals > 0;
        for (qsizetype i = 0; startsPair && i < equals; ++i)
            startsPair = piece[i].isLetter();
        if (startsPair) {
            if (key)
                out.insert(*key, value);
            key = piece.left(equals);
            value = piece.mid(equals + 1);
        } else if (key) {
            // Puts back the comma that the split removed. Pieces that come before the first key
            // belong to nothing and are dropped.
            value += u',' + piece;
        }
    }
    // A pair is stored when the next one begins, so the last one has to be stored after the loop.
    if (key)
        out.insert(*key, value);
    for (auto it = out.begin(); it != out.end();) {
        // A value written as <null> is removed, so callers see the key as absent and do not show
        // that word as a name or state.
        if (*it == u"<null>"_s)
            it = out.erase(it);
        else
            ++it;
    }
    return out;
}

JiraSprint JiraSprint::decode(const JsonReader &reader)
{
    const JSONValue &value = reader.value();
    JiraSprint sprint;
    // A sprint arrives either as the bracketed text that values() reads or as a JSON object;
    // anything else is a type mismatch.
    if (value.isString()) {
        const QMap<QString, QString> pairs = values(value.stringValue());
        if (pairs.contains(u"name"_s))
            sprint.name = pairs.value(u"name"_s);
        if (pairs.contains(u"state"_s))
            sprint.state = pairs.value(u"state"_s);
        return sprint;
    }
    if (!value.isObject())
        reader.typeMismatch(u"an object or a text");
    sprint.name = reader.member(u"name").optionalString();
    sprint.state = reader.member(u"state").optionalString();
    return sprint;
}

namespace {

// One shape for both deployments: the Data Center search relies on total, the Cloud search on
// nextPageToken and isLast, so these are optional.
struct JiraPageWire : Wire::Record<JiraPageWire> {
    QList<JiraIssue> issues;
    std::optional<QString> nextPageToken;
    std::optional<bool> isLast;
    std::optional<qint64> total;
    std::optional<QStringList> warningMessages;
    static constexpr auto wire()
    {
        using P = JiraPageWire;
        return Wire::fields(Wire::field(u"issues", &P::issues), Wire::field(u"nextPageToken", &P::nextPageToken),
                            Wire::field(u"isLast", &P::isLast), Wire::field(u"total", &P::total),
                            Wire::field(u"warningMessages", &P::warningMessages));
    }
};

struct JiraParseAnswer : Wire::Record<JiraParseAnswer> {
    struct Query : Wire::Record<Query> {
        std::optional<QStringList> errors;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"errors", &Query::errors)); }
    };
    QList<Query> queries;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"queries", &JiraParseAnswer::queries)); }
};

struct JiraFieldInfo : Wire::Record<JiraFieldInfo> {
    struct Schema : Wire::Record<Schema> {
        std::optional<QString> custom;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"custom", &Schema::custom)); }
    };
    QString id;
    std::optional<Schema> schema;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &JiraFieldInfo::id), Wire::field(u"schema", &JiraFieldInfo::schema));
    }
};

} // namespace

JiraSearchPage JiraSearchPage::read(const JSONValue &root, const std::optional<QString> &sprintField)
{
    const JsonReader reader(root);
    JiraPageWire wire = Wire::decode<JiraPageWire>(reader);
    JiraSearchPage page;
    page.nextPageToken = std::move(wire.nextPageToken);
    page.isLast = wire.isLast;
    page.total = wire.total;
    page.warningMessages = std::move(wire.warningMessages);
    page.issues = std::move(wire.issues);
    // The Sprint field's name is known only at run time, so it cannot be among the fixed wire
    // fields and is read in a second pass over the same JSON.
    if (sprintField) {
        const JsonReader issues = reader.member(u"issues");
        // Pairs decoded issue i with JSON element i, so page.issues must not be filtered or sorted
        // before this loop.
        for (qsizetype i = 0; i < page.issues.size(); ++i) {
            const JsonReader sprints = issues.element(i).member(u"fields").member(*sprintField);
            if (!sprints.isNull())
                page.issues[i].fields.sprints = sprints.decodeList<JiraSprint>();
        }
    }
    return page;
}

// ---------------------------------------------------------------- the client

JiraSearchPage JiraClient::page(const QString &path, const QList<URLEncoding::QueryItem> &query,
                                const std::optional<QString> &sprintField) const
{
    const HTTPReply reply = m_atlassian.fetch(path, query);
    const JSONValue root = JSONBody::parsed(reply.body, JiraError::service());
    // Only a decoding failure is reworded here; errors from the fetch itself pass through as they
    // are.
    try {
        return JiraSearchPage::read(root, sprintField);
    } catch (const JSONDecodingError &error) {
        throw JSONBody::unreadable(error, JiraError::service());
    }
}

JiraClient::Search JiraClient::search(const QString &jql, const QStringList &fields,
                                      const std::optional<QString> &expand, JiraDeployment deployment, int pageSize,
                                      const std::optional<QString> &sprintField) const
{
    QList<URLEncoding::QueryItem> common{
        {u"jql"_s, jql}, {u"fields"_s, fields.join(u',')}, {u"maxResults"_s, QString::number(pageSize)}};
    if (expand)
        common.append({u"expand"_s, *expand});
    Search result;
    // Redacts before comparing, so a warning repeated on several pages is kept once, in the form
    // that may be shown.
    const auto warn = [&](const QString &text) {
        const QString redacted = m_atlassian.redact(text);
        if (!result.warnings.contains(redacted))
            result.warnings.append(redacted);
    };
    // Pages are read at a position: the issue offset on Data Center, the page
    // token on Cloud; each issue id is kept once.
    const auto pages = [&](const QString &path, const QString &parameter, const std::optional<QString> &first,
                           const std::function<std::optional<QString>(const JiraSearchPage &)> &next,
                           const std::function<bool(const JiraSearchPage &)> &more) {
        return Paging::collectByPosition<JiraIssue, JiraSearchPage>(
            [&](const std::optional<QString> &position) {
                QList<URLEncoding::QueryItem> query = common;
                // The first request has no position yet and uses first: startAt=0 on Data Center,
                // and no token parameter at all on Cloud.
                if (const std::optional<QString> at = position ? position : first)
                    query.append({parameter, *at});
                JiraSearchPage page = this->page(path, query, sprintField);
                for (const QString &warning : page.warningMessages.value_or(QStringList()))
                    warn(warning);
                return page;
            },
            [](const JiraSearchPage &page) { return page.issues; }, next, more, pageCap);
    };

    if (deployment == JiraDeployment::dataCenter) {
        // The page's offset and what it says the whole list holds.
        qint64 offset = 0, end = 0, expected = 0;
        // Collects the different totals the pages report. More than one means that the list
        // changed while it was being read.
        QSet<qint64> totals;
        const Paging::Pages<JiraIssue> read = pages(
            u"rest/api/2/search"_s, u"startAt"_s, u"0"_s,
            [&](const JiraSearchPage &page) -> std::optional<QString> {
                // With a total of 120 and pages of 50, 50 and 20, end goes 50, 100, 120, and
                // reading stops at 120. The test for more pages uses end and expected, which are
                // set here, so this function has to run first for each page.
                end = offset + page.issues.size();
                // Without a total, the page is taken to be the last: expected equals end, and no
                // further page is asked for.
                expected = page.total.value_or(end);
                totals.insert(expected);
                offset = end;
                return QString::number(end);
            },
            [&](const JiraSearchPage &page) { return end < expected && !page.issues.isEmpty(); });
        result.issues = read.items;
        // Complete only if the total stayed the same and as many distinct issues were kept. If an
        // issue moves between pages and is read twice, it is kept once, the count falls short of
        // the total and the result is marked incomplete.
        result.isComplete = read.complete && totals.size() == 1 && expected == result.issues.size();
        return result;
    }

    // Cloud gives no offset, so reading goes on while a page carries a token and does not say it
    // is the last; a missing isLast counts as not last.
    const Paging::Pages<JiraIssue> read = pages(
        u"rest/api/2/search/jql"_s, u"nextPageToken"_s, std::nullopt,
        [](const JiraSearchPage &page) { return page.nextPageToken; },
        [](const JiraSearchPage &page) { return page.nextPageToken && !page.isLast.value_or(false); });
    result.issues = read.items;
    result.isComplete = read.complete;
    if (!read.complete)
        return result;
    // Issues came back, so Jira was able to run the query and the extra request below is not
    // needed.
    if (!result.issues.isEmpty())
        return result;
    // Nothing matched: a JQL Jira cannot run would otherwise pass as an empty
    // answer and be saved as the baseline.
    JSONObject body{{u"queries"_s, JSONValue::fromArray({JSONValue::fromString(jql)})}};
    const auto answer = m_atlassian.post<JiraParseAnswer>(u"rest/api/2/jql/parse"_s, {{u"validation"_s, u"strict"_s}},
                                                          JSONValue::fromObject(body).data());
    // Gathers the errors of the parsed query, redacted and without repeats. If there are none, the
    // query is valid and the empty result stands.
    QStringList errors;
    for (const JiraParseAnswer::Query &each : answer.queries) {
        for (const QString &error : each.errors.value_or(QStringList())) {
            const QString redacted = m_atlassian.redact(error);
            if (!errors.contains(redacted))
                errors.append(redacted);
        }
    }
    if (!errors.isEmpty())
        throw JiraError::refused(errors);
    return result;
}

QString JiraClient::sprintFieldID() const
{
    for (const JiraFieldInfo &field : m_atlassian.get<QList<JiraFieldInfo>>(u"rest/api/2/field"_s)) {
        // The field is recognised by its type key, since its id differs between sites and its name
        // can be changed. The first match wins; a field without a schema is passed over.
        if (field.schema && field.schema->custom == u"com.pyxis.greenhopper.jira:gh-sprint"_s)
            return field.id;
    }
    throw JiraError::noSprintField();
}
