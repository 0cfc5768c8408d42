/*
 * Reads the text of a Notion monitor, runs it against the API and lays the answers out as rows. A
 * text goes through checked(), which parses it with reading() and then demands a usable ID;
 * NotionChecks::rows and comments expect such a query. rows() asks for the database, sends the
 * filter that notionFilter() puts together and turns pages into rows, while comments() goes page
 * by page. NotionRows holds the columns and cells, whose order has to match, and picks status and
 * summary for the live items too.
 */
#include "Services/Notion/NotionMonitors.h"

#include "Connectors/KeyValueFilters.h"
#include "REST/KindQueries.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

#include <QtCore/QTextBoundaryFinder>

using namespace Qt::StringLiterals;

// The accepted words for within:, in the order the error message lists them; reading() compares in
// lower case, so they must stay so.
const QStringList &NotionQuery::windows()
{
    static const QStringList list{u"1h"_s, u"6h"_s, u"24h"_s, u"7d"_s};
    return list;
}

// Ties the monitor's kind name to what it reads and to the keys its first line may use. The kind
// rows has no within, so its filter never gets a time window.
const NotionQuery::Words &NotionQuery::rows()
{
    static const Words words{u"notion.rows"_s, Kind::rows, {u"source"_s, u"person"_s}};
    return words;
}

const NotionQuery::Words &NotionQuery::edited()
{
    static const Words words{u"notion.edited"_s, Kind::edited, {u"source"_s, u"person"_s, u"within"_s, u"by"_s}};
    return words;
}

const NotionQuery::Words &NotionQuery::comments()
{
    static const Words words{u"notion.comments"_s, Kind::comments, {u"page"_s, u"by"_s}};
    return words;
}

// Splits the text at the first line feed: the line before it holds the key words, the rest is
// Notion's filter, which may span several lines. It does not ask for a source or page, so a text
// that is still incomplete can be read; checked() is the strict one.
NotionQuery NotionQuery::reading(const QString &text, const Words &kind)
{
    NotionQuery query;
    query.kind = kind.reads;
    const qsizetype feed = text.indexOf(u'\n');
    const QString first = feed < 0 ? text : text.left(feed);
    query.filter = feed < 0 ? QString() : text.mid(feed + 1);
    const KeyValueFilters words = KeyValueFilters::parse<NotionError>(
        first, kind.keys, {u"page"_s}, {}, u"source:1f2e3d4c5b6a47988796a5b4c3d2e1f0"_s);
    // Blank lines after the key words are no filter and pass; anything else is refused instead of
    // being ignored.
    if (query.kind == Kind::comments && !Text::trimmedWhitespaceAndNewlines(query.filter).isEmpty())
        throw NotionError::invalid(u"Comments take no filter: only page: and by:others."_s);
    if (const auto source = words.first(u"source"_s)) {
        // A first, general test of the word. Whether it has the exact form of an ID is decided by
        // isID() in checked().
        if (!KeyValueFilters::isName(*source))
            throw NotionError::invalid(u"source:"_s + *source
                                       + u" is not a data source ID: 32 letters and digits, with or without dashes. "_s
                                         u"Pick the database in the form."_s);
        query.source = *source;
    }
    for (const QString &page : words.values.value(u"page"_s)) {
        if (!KeyValueFilters::isName(page))
            throw NotionError::invalid(u"page:"_s + page
                                       + u" is not a page ID: the 32 letters and digits that end its link."_s);
        query.pages.append(page);
    }
    query.person = words.first(u"person"_s);
    if (query.kind == Kind::edited) {
        // A missing within: means 24h. Lower-casing lets "24H" pass and ensures that the stored
        // word is one from windows().
        const QString within = words.first(u"within"_s).value_or(u"24h"_s).toLower();
        if (!windows().contains(within))
            throw NotionError::invalid(u"within:"_s + within + u" is not one of "_s + KeyValueFilters::list(windows())
                                       + u"."_s);
        query.within = within;
    }
    if (const auto by = words.first(u"by"_s)) {
        if (by->toLower() != u"others"_s)
            throw NotionError::invalid(u"by:"_s + *by + u": only by:others is known."_s);
        query.othersOnly = true;
    }
    return query;
}

NotionQuery NotionQuery::checked(const QString &kind, const QString &body)
{
    return checked(KindQueries::of<NotionError>({&rows(), &edited(), &comments()}, kind), body);
}

// The form that a query must pass before it is run: the filter parses, and the ID or IDs it needs
// are there and well formed.
NotionQuery NotionQuery::checked(const Words &kind, const QString &body)
{
    NotionQuery query = reading(body, kind);
    // Called for its exception alone, so that a bad filter is reported here and not first when the
    // monitor runs; the object is parsed again in notionFilter().
    if (!Text::trimmedWhitespaceAndNewlines(query.filter).isEmpty())
        (void)object(query.filter);
    if (query.kind == Kind::comments) {
        if (query.pages.isEmpty())
            throw NotionError::invalid(
                u"Add a page: page: and its ID, like page:1f2e3d4c5b6a47988796a5b4c3d2e1f0."_s);
        for (const QString &page : query.pages) {
            if (!isID(page))
                throw NotionError::invalid(u"page:"_s + page
                                           + u" is not a page ID: the 32 letters and digits that end its link."_s);
        }
        if (query.pages.size() > 10)
            throw NotionError::invalid(u"Watch 10 pages at most: each is its own request."_s);
    } else {
        if (query.source.isEmpty())
            throw NotionError::invalid(u"Pick a database: source: and its data source ID on the first line, like "_s
                                       u"source:1f2e3d4c5b6a47988796a5b4c3d2e1f0."_s);
        // The source later goes into a request path as plain text, so nothing but hex digits and
        // dashes may get through.
        if (!isID(query.source))
            throw NotionError::invalid(u"source:"_s + query.source
                                       + u" is not a data source ID: 32 letters and digits, with or without dashes. "_s
                                         u"Pick the database in the form."_s);
    }
    return query;
}

// Parses a filter and throws unless it is an object with at least one member; "[]", "{}" and
// broken JSON get the same message.
JSONObject NotionQuery::object(const QString &text)
{
    const auto parsed = JSONValue::parse(text.toUtf8());
    if (!parsed || !parsed->isObject() || parsed->objectValue().isEmpty())
        throw NotionError::invalid(u"The filter is not a JSON object like "_s
                                   u"{\"property\":\"Status\",\"status\":{\"equals\":\"Done\"}}: Notion's filter, as "_s
                                   u"its API takes it."_s);
    return parsed->objectValue();
}

// Accepts a Notion ID in its two spellings, in either letter case: 32 hex digits, or the same with
// dashes as 8-4-4-4-12, which makes 32 + 4 = 36 characters.
bool NotionQuery::isID(const QString &text)
{
    const auto hex = [](QStringView part) {
        for (const QChar c : part) {
            const char16_t u = c.unicode();
            if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')))
                return false;
        }
        return true;
    };
    if (text.size() == 32)
        return hex(text);
    if (text.size() != 36)
        return false;
    // The group sizes pin the dashes to their places; 36 hex digits without a dash give one group
    // and fail.
    const QStringList groups = text.split(u'-');
    const QList<qsizetype> sizes{8, 4, 4, 4, 12};
    if (groups.size() != 5)
        return false;
    for (int i = 0; i < 5; ++i) {
        if (groups[i].size() != sizes[i] || !hex(groups[i]))
            return false;
    }
    return true;
}

// Joins the written filter, the person and the time window into one Notion filter, or gives none
// when there is no condition. With {"and":[A,B]} and a person P the result is {"and":[A,B,P]};
// with {"or":[A,B]} it is an "and" of that whole object and P.
std::optional<JSONObject> NotionQuery::notionFilter(const QDateTime &now) const
{
    JSONValue::Array conditions;
    if (!Text::trimmedWhitespaceAndNewlines(filter).isEmpty()) {
        const JSONObject written = object(filter);
        // An "and" beside other members is not taken apart, since the other members would be lost.
        const JSONValue *all = written.size() == 1 ? written.find(u"and") : nullptr;
        bool merged = false;
        if (all && all->isArray()) {
            merged = true;
            // Each member has to be an object, because a lone condition is returned through
            // objectValue() further down. Otherwise the filter is kept whole as it was written.
            for (const JSONValue &each : all->arrayValue())
                merged = merged && each.isObject();
        }
        // The user's own "and" takes the conditions below as more members,
        // so the filter is never nested a level deeper than written.
        if (merged)
            conditions = all->arrayValue();
        else
            conditions.append(JSONValue::fromObject(written));
    }
    // The person word is the name of a people property, not of a person; the condition asks
    // whether that property contains "me".
    if (person)
        conditions.append(JSONValue::fromObject(
            {{u"property"_s, JSONValue::fromString(*person)},
             {u"people"_s, JSONValue::fromObject({{u"contains"_s, JSONValue::fromString(u"me"_s)}})}}));
    if (within) {
        // Counted back from the time passed in, so the window moves with each check: at 12:00 a
        // window of 6h starts at 06:00. The factor 1000 turns seconds into the milliseconds
        // addMSecs takes.
        const QDateTime since = now.addMSecs(-qint64(TimeWindow::seconds(*within) * 1000));
        conditions.append(JSONValue::fromObject(
            {{u"timestamp"_s, JSONValue::fromString(u"last_edited_time"_s)},
             {u"last_edited_time"_s,
              JSONValue::fromObject({{u"on_or_after"_s, JSONValue::fromString(ISOTime::text(since, true))}})}}));
    }
    if (conditions.isEmpty())
        return std::nullopt;
    // A single condition goes out bare, without an "and" around it.
    if (conditions.size() == 1)
        return conditions.first().objectValue();
    return JSONObject{{u"and"_s, JSONValue::fromArray(conditions)}};
}

// ---------------------------------------------------------------- rows

const QList<ResultColumn> &NotionRows::rowColumns()
{
    // row() fills its cells by position, so a column added or moved here needs the same change
    // there. NotionItems finds the cells by these names in saved rows.
    static const QList<ResultColumn> columns{
        {u"ID"_s, u"text"_s},         {u"SOURCE"_s, u"text"_s},  {u"SOURCE_NAME"_s, u"text"_s},
        {u"TITLE"_s, u"text"_s},      {u"KEY"_s, u"text"_s},     {u"STATUS"_s, u"text"_s},
        {u"SUMMARY"_s, u"text"_s},    {u"PEOPLE"_s, u"text"_s},  {u"CREATED"_s, u"timestamp_ltz"_s},
        {u"EDITED"_s, u"timestamp_ltz"_s}, {u"EDITED_BY"_s, u"text"_s}, {u"URL"_s, u"text"_s}};
    return columns;
}

const QList<ResultColumn> &NotionRows::commentColumns()
{
    // The same pact with the cells that NotionChecks::comments appends: eight names here, eight
    // values there, in one order.
    static const QList<ResultColumn> columns{
        {u"COMMENT_ID"_s, u"text"_s}, {u"PAGE_ID"_s, u"text"_s}, {u"PAGE"_s, u"text"_s},
        {u"DISCUSSION"_s, u"text"_s}, {u"AUTHOR"_s, u"text"_s},  {u"BODY"_s, u"text"_s},
        {u"CREATED"_s, u"timestamp_ltz"_s}, {u"URL"_s, u"text"_s}};
    return columns;
}

// Gives the name and text of the property that serves as the page's status. A property of type
// status wins; without one, a select named status, state or stage in any letter case is taken. The
// name is returned so that callers can leave that property out of summary and facts.
std::optional<std::pair<QString, QString>> NotionRows::status(const NotionPage &page)
{
    // Kept in a local because chosen points into it; a temporary list would be gone after the
    // loop.
    const auto sorted = page.properties.sorted();
    const std::pair<QString, NotionProperty> *chosen = nullptr;
    for (const auto &entry : sorted) {
        if (entry.second.value.type == u"status"_s) {
            chosen = &entry;
            break;
        }
    }
    if (!chosen) {
        for (const auto &entry : sorted) {
            const QString lower = entry.first.toLower();
            if (entry.second.value.type == u"select"_s
                && (lower == u"status"_s || lower == u"state"_s || lower == u"stage"_s)) {
                chosen = &entry;
                break;
            }
        }
    }
    // Only the chosen property counts: if its text is blank the page has no status, and no further
    // property is tried.
    if (!chosen || Text::trimmedWhitespaceAndNewlines(chosen->second.value.text).isEmpty())
        return std::nullopt;
    return std::pair{chosen->first, chosen->second.value.text};
}

namespace {

// Counts characters as a reader sees them, so an emoji built from several code points is one. The
// finder starts at position 0 and stops at the end of each character until it returns -1; an empty
// text gives 0.
qsizetype notionGraphemes(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

} // namespace

// Up to three short properties in name order as "name: value", joined by a dot. NotionItems splits
// this text again, so its form is shared between the two.
std::optional<QString> NotionRows::summary(const NotionPage &page, const std::optional<QString> &leaving)
{
    // Types left out of the summary; among them are those that have a column of their own in the
    // row, such as the title, the key, the times and the people.
    static const QStringList skipped{u"title"_s,     u"unique_id"_s, u"created_time"_s, u"last_edited_time"_s,
                                     u"created_by"_s, u"last_edited_by"_s, u"rich_text"_s, u"relation"_s,
                                     u"files"_s,      u"formula"_s,   u"rollup"_s,       u"button"_s,
                                     u"people"_s};
    QStringList shown;
    for (const auto &[name, property] : page.properties.sorted()) {
        // A value of exactly 40 characters stays and one of 41 is dropped whole, not cut. If
        // leaving is empty it equals no name, so nothing is left out on its account.
        if (skipped.contains(property.value.type) || name == leaving || property.value.text.isEmpty()
            || notionGraphemes(property.value.text) > 40)
            continue;
        shown.append(name + u": "_s + property.value.text);
        if (shown.size() == 3)
            break;
    }
    if (shown.isEmpty())
        return std::nullopt;
    return shown.join(u" \u00B7 "_s);
}

// One page as the cells of rowColumns(), in that order. Missing values become empty cells, except
// the title, which reads "Untitled".
ResultRow NotionRows::row(const NotionPage &page, const NotionDataSource &source)
{
    ResultCell key;
    QStringList people;
    for (const auto &[name, property] : page.properties.sorted()) {
        // The first key with a text stays; the people, in contrast, are gathered from all people
        // properties of the page.
        if (!key && property.value.type == u"unique_id"_s
            && !Text::trimmedWhitespaceAndNewlines(property.value.text).isEmpty())
            key = property.value.text;
        if (property.value.type == u"people"_s)
            people.append(property.value.people);
    }
    const auto stat = status(page);
    const auto sum = summary(page, stat ? std::optional<QString>(stat->first) : std::nullopt);
    return {
        page.id,
        source.id,
        source.name(),
        page.title().value_or(u"Untitled"_s),
        key,
        stat ? ResultCell(stat->second) : std::nullopt,
        sum,
        people.isEmpty() ? ResultCell() : ResultCell(people.join(u", "_s)),
        Cells::time(page.createdTime),
        Cells::time(page.lastEditedTime),
        page.lastEditedBy ? ResultCell(page.lastEditedBy->id) : std::nullopt,
        page.url,
    };
}

// ---------------------------------------------------------------- checks

namespace {

// Whose entries are to be left out; without an id nobody's are.
struct NotionMe {
    std::optional<QString> id;
    QStringList warnings;
};

// Asks who the token belongs to, and only for by:others, so other queries save the request.
NotionMe notionMe(const NotionClient &client, const NotionQuery &query)
{
    if (!query.othersOnly)
        return {};
    const NotionUser user = client.get<NotionUser>(u"users/me"_s, {}, u"The token's user"_s);
    if (const auto acting = user.actingPerson())
        return {acting->id, {}};
    // No person behind the token: its own user id is used, and the warning tells the reader that
    // the token does not stand for them.
    return {user.id,
            {u"This connector's token is an integration, not you: \"not by me\" leaves nothing out. Use a personal "_s
             u"access token."_s}};
}

} // namespace

// Runs a rows or edited query; the two differ in the filter that notionFilter() gives for them.
// The query must have passed checked().
NotionChecks::Rows NotionChecks::rows(const NotionClient &client, const NotionQuery &query, const QDateTime &now)
{
    // Fetched before the query, as the source's name goes into the subject of the next request and
    // into each row.
    const NotionDataSource source =
        client.get<NotionDataSource>(QStringList{u"data_sources"_s, query.source}, {}, u"This database"_s);
    JSONObject body{
        {u"result_type"_s, JSONValue::fromString(u"page"_s)},
        {u"sorts"_s, JSONValue::fromArray({JSONValue::fromObject(
                         {{u"timestamp"_s, JSONValue::fromString(u"last_edited_time"_s)},
                          {u"direction"_s, JSONValue::fromString(u"descending"_s)}})})},
    };
    if (const auto filter = query.notionFilter(now))
        body.insert(u"filter"_s, JSONValue::fromObject(*filter));
    const auto pages = NotionAPI::pagesPost<NotionPage>(client, u"data_sources/"_s + query.source + u"/query"_s,
                                                        body, u"Database "_s + source.name());
    const NotionMe me = notionMe(client, query);
    QList<ResultRow> rows;
    for (const NotionPage &page : pages.items) {
        if (page.inTrash.value_or(false))
            continue;
        // A page whose last editor is unknown is kept: better one row too many than a change
        // nobody hears of.
        if (me.id && page.lastEditedBy && page.lastEditedBy->id == *me.id)
            continue;
        rows.append(NotionRows::row(page, source));
    }
    // The result is marked when pages were left unread, as a page missing from a partial list need
    // not have left the database.
    return Rows{ResultSet(NotionRows::rowColumns(), ResultRows(rows), !pages.complete), source, me.warnings};
}

// Reads the comments of each page in the query and puts them into one result. An error on one page
// is not caught, so it ends the whole check rather than passing for a page without comments.
QueryAnswer NotionChecks::comments(const NotionClient &client, const NotionQuery &query)
{
    const NotionMe me = notionMe(client, query);
    QStringList warnings = me.warnings;
    QList<ResultRow> rows;
    for (const QString &id : query.pages) {
        // Comments do not bring the title and link of their page, so the page itself is read
        // first.
        const NotionPage page = client.get<NotionPage>(QStringList{u"pages"_s, id}, {}, u"Page "_s + id);
        // Warnings and errors name an untitled page by its ID, which tells several such pages
        // apart; the row's PAGE cell says "Untitled" instead.
        const QString named = page.title().value_or(id);
        const auto comments = NotionAPI::pagesGet<NotionComment>(client, u"comments"_s, {{u"block_id"_s, id}},
                                                                 u"Page "_s + named);
        // A page with more comments than are read is partial on its own;
        // the other pages' lists are whole and still compared.
        if (!comments.complete)
            warnings.append(u"Page "_s + named
                            + u" has more open comments than the 1,000 read: newer ones on it may be missed."_s);
        for (const NotionComment &comment : comments.items) {
            if (me.id && comment.createdBy && comment.createdBy->id == *me.id)
                continue;
            // Cells in the order of commentColumns(). The author stays empty when Notion resolved
            // no name.
            rows.append({
                comment.id,
                page.id,
                page.title().value_or(u"Untitled"_s),
                comment.discussionId,
                comment.displayName ? comment.displayName->resolvedName : std::nullopt,
                NotionRichText::text(comment.richText),
                Cells::time(comment.createdTime),
                page.url,
            });
        }
    }
    QueryAnswer answer;
    // Not marked as partial even if one page was cut short; the warnings above say so for that
    // page alone.
    answer.result = ResultSet(NotionRows::commentColumns(), ResultRows(rows), false);
    answer.warnings = warnings;
    return answer;
}
