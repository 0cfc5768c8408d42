/*
 * Turns the text of a Notion query into checks, cards and live item pages, and tests a token. The
 * provider hands its base class the form fields, the pickers and the kind table, whose entries
 * build a NotionRun from checked query text. A run gets its client from a session, passes the work
 * to NotionChecks and, for database queries, stores display names in the session's name cache.
 * notionCard asks its context for names under the same Thing values, so a card can show a name
 * where the query holds an ID.
 */
#include "Services/Notion/NotionProvider.h"

#include "Services/Notion/NotionItems.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

using namespace Qt::StringLiterals;

namespace {

// These keep names of different sorts apart in the cache. A name is found again only under the
// Thing it was stored with, so the run and the card must use the same constants.
const NameCache::Thing notionSourceThing{u"notion.source"_s};
const NameCache::Thing notionPageThing{u"notion.page"_s};
const NameCache::Thing notionPropertyThing{u"notion.property"_s};

// Holds one checked query and the moment it was built for. The time is fixed in the constructor,
// so a time window is measured from that moment and not from when the request goes out.
class NotionRun final : public ServiceMonitor<NotionSession> {
public:
    NotionRun(NotionQuery query, QDateTime now) : m_query(std::move(query)), m_now(std::move(now)) {}
    ResultSet run(const NotionSession &session) const override { return answer(session).result; }
    QueryAnswer answer(const NotionSession &session) const override
    {
        // Comments take their own path and return before the name handling below, which needs the
        // data source that only the rows path brings back. Database rows and edited pages share
        // that second path.
        if (m_query.kind == NotionQuery::Kind::comments)
            return NotionChecks::comments(session.client, m_query);
        NotionChecks::Rows rows = NotionChecks::rows(session.client, m_query, m_now);
        // The cache is optional: with a null pointer the check gives the same answer and just
        // stores no names.
        if (session.names) {
            if (!m_query.source.isEmpty())
                session.names->remember(rows.source.name(), m_query.source, notionSourceThing, session.connector);
            if (m_query.person && rows.source.properties) {
                for (const auto &[key, column] : rows.source.properties->entries) {
                    // The query may hold the property's ID or its name, so both are compared. The
                    // name is stored under the query's own spelling, because the card looks it up
                    // by that text: with person:abc and a column whose id is abc and name is
                    // Owner, the card can say "Owner is you". The first match ends the search,
                    // even when its name is empty and nothing is stored.
                    if (column.id == *m_query.person || column.name == *m_query.person) {
                        if (!column.name.isEmpty() && !m_query.person->isEmpty())
                            session.names->remember(column.name, *m_query.person, notionPropertyThing,
                                                    session.connector);
                        break;
                    }
                }
            }
        }
        QueryAnswer answer;
        answer.result = std::move(rows.result);
        answer.warnings = rows.warnings;
        return answer;
    }

private:
    NotionQuery m_query;
    QDateTime m_now;
};

// One search result cut down to two fields. The sign-in test counts the hits and reads nothing
// else from them.
struct NotionSearchHit : Wire::Record<NotionSearchHit> {
    QString object, id;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"object", &NotionSearchHit::object), Wire::field(u"id", &NotionSearchHit::id));
    }
};

// Builds the facts beside a monitor from its query text, using the same checked reading as the
// run, so the card describes the query that is really sent. It makes no request of its own; names
// come from the context.
QList<ItemDetailFact> notionCard(const NotionQuery::Words &kind, const CardContext &context)
{
    const NotionQuery query = NotionQuery::checked(kind, context.body);
    if (query.kind == NotionQuery::Kind::comments) {
        QStringList names;
        for (const QString &page : query.pages)
            names.append(context(page, notionPageThing));
        return {{query.pages.size() == 1 ? u"Page"_s : u"Pages"_s, names.join(u", "_s)},
                {u"Comments"_s, query.othersOnly ? u"Open, by others"_s : u"Open"_s}};
    }
    // Each condition present adds one phrase, in a fixed order. A query with within:7d and
    // by:others gives "Edited within 7 days · not by you"; with no condition the list stays empty
    // and the card says "Every row".
    QStringList watching;
    if (query.within)
        watching.append(u"Edited within "_s + TimeWindow::words(*query.within));
    if (query.othersOnly)
        watching.append(u"not by you"_s);
    if (query.person)
        watching.append(context(*query.person, notionPropertyThing) + u" is you"_s);
    // A filter of blanks or line breaks counts as none, so it does not add "filtered".
    if (!Text::trimmedWhitespaceAndNewlines(query.filter).isEmpty())
        watching.append(u"filtered"_s);
    // Until a name is known for the source, the fact falls back to the word "database" and the raw
    // ID.
    return {{u"Database"_s, context.find(query.source, notionSourceThing).value_or(u"database "_s + query.source)},
            {u"Watching"_s, watching.isEmpty() ? u"Every row"_s : watching.join(u" \u00B7 "_s)}};
}

// The entry of a kind: its run, card, saved-row item and live page.
ServiceKind<NotionSession> notionKind(const NotionQuery::Words &words, MonitorKind kind,
                                      std::function<std::optional<ItemDetail>(const SavedFields &)> item)
{
    // The ID is taken from the query words, so the table and the query reader cannot disagree on
    // it. The lambdas below keep a reference to those words, which must therefore live as long as
    // the table does.
    kind.id = words.kind;
    return {std::move(kind),
            [&words](const QString &text, const QDateTime &now) -> std::unique_ptr<ServiceMonitor<NotionSession>> {
                // The text is checked while the run is being built, before a client is involved.
                return std::make_unique<NotionRun>(NotionQuery::checked(words, text), now);
            },
            [&words](const QString &, const CardContext &context) { return notionCard(words, context); },
            std::move(item), [&words](const SavedFields &row, const std::function<NotionSession()> &signIn) {
                return NotionItems::live(row, words.reads, signIn);
            }};
}

QList<ConnectorField> notionFields()
{
    // The "token" ID here must stay equal to the one the constructor passes to fixedHost.
    return {
        ConnectorField(u"name"_s, u"Connector name"_s, u"notion"_s, u"What monitors call it."_s,
                       ConnectorField::Kind::identifier(), true, std::nullopt, u"Workspace"_s),
        ConnectorField(
            u"token"_s, u"Token"_s, u"ntn_\u2026"_s,
            u"Best: a personal access token, which reads everything you can. Notion \u203A Developer portal \u203A "_s
            u"Personal access tokens \u203A New token, with the Notion API capability.\n"_s
            u"- On Free and Business plans only workspace owners can make one, unless an admin allows members to.\n"_s
            u"Otherwise, an internal integration's secret:\n"_s
            u"- Developer portal \u203A Internal connections: create one and copy its secret.\n"_s
            u"- Share each database your monitors read with it, under \u2022\u2022\u2022 \u203A Connections."_s,
            ConnectorField::Kind::secret(), true, std::nullopt, u"Access"_s),
    };
}


} // namespace

// The name cache is a plain pointer that this class does not own; it goes both to the base class
// and, through m_names, into each session, so it must outlive them. The base gets the kinds
// function rather than its table, which is built on first call.
NotionProvider::NotionProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NameCache *names,
                               NowFunction now)
    : ListingServiceProvider(std::move(store), {.id = u"notion"_s,
                                                .name = u"Notion"_s,
                                                .queryLanguage = u"Notion filter"_s,
                                                .suggestedName = u"notion"_s,
                                                .connector = ServiceConnector::fixedHost({}, NotionNames::webHost(),
                                                                                         u"token"_s),
                                                .fields = notionFields(),
                                                .kinds = &kinds,
                                                .unwritten = u"Not written yet"_s,
                                                .pickers = NotionChoices::pickers(),
                                                .names = names,
                                                .now = std::move(now)}),
      m_http(std::move(http)), m_names(names)
{
}

const KindTable<NotionSession> &NotionProvider::kinds()
{
    // Built once and shared by all callers. The identity columns decide when two rows are the
    // same: a database row is known by its ID alone, while an edited page is known by ID and
    // EDITED together, so a page edited again counts as a different row. Column names here and in
    // the rowLine templates must match those of the result sets.
    static const KindTable<NotionSession> table(
        {
            notionKind(NotionQuery::rows(),
                       {.title = u"Database rows"_s,
                        .subtitle = u"Know when rows of a database start matching a filter."_s,
                        .symbol = u"tablecells"_s,
                        .identityColumns = {u"ID"_s},
                        .queryPlaceholder = u"source:1f2e3d4c5b6a47988796a5b4c3d2e1f0\n{\"property\":\"Status\",\"status\":{\"does_not_equal\":\"Done\"}}"_s,
                        .queryHint = u"First line: source: (the database, picked in the form) and optionally person: "_s
                                     u"a people property that must hold you. Then Notion's filter as JSON, as its API "_s
                                     u"takes it; none matches every row."_s,
                        .noun = {u"row"_s, u"rows"_s},
                        .rowLine = u"{TITLE}"_s},
                       [](const SavedFields &row) { return NotionItems::page(row, false); }),
            notionKind(NotionQuery::edited(),
                       {.title = u"Edited pages"_s,
                        .subtitle = u"Pages of a database edited recently, optionally not by you."_s,
                        .symbol = u"pencil.line"_s,
                        .identityColumns = {u"ID"_s, u"EDITED"_s},
                        .queryPlaceholder = u"source:1f2e3d4c5b6a47988796a5b4c3d2e1f0 by:others"_s,
                        .queryHint = u"First line: source:, optionally person:, within:1h, 6h, 24h or 7d (24h unless "_s
                                     u"given) and by:others to leave out your own edits. Then an optional filter as "_s
                                     u"JSON."_s,
                        .freshnessColumn = u"EDITED"_s,
                        .noun = {u"edit"_s, u"edits"_s},
                        .rowLine = u"{TITLE}"_s},
                       [](const SavedFields &row) { return NotionItems::page(row, true); }),
            notionKind(NotionQuery::comments(),
                       {.title = u"Comments"_s,
                        .subtitle = u"New comments on pages you pick."_s,
                        .symbol = u"text.bubble"_s,
                        .identityColumns = {u"COMMENT_ID"_s},
                        .queryPlaceholder = u"page:1f2e3d4c5b6a47988796a5b4c3d2e1f0 by:others"_s,
                        .queryHint = u"page: one to ten pages (picked in the form, or the ID ending the page's "_s
                                     u"link); by:others leaves out your own comments. Notion lists open comments "_s
                                     u"only."_s,
                        .freshnessColumn = u"CREATED"_s,
                        .noun = {u"comment"_s, u"comments"_s},
                        .rowLine = u"{PAGE}: {BODY}"_s},
                       NotionItems::comment),
        },
        KindErrors<NotionError>{u"Notion page"_s});
    return table;
}

NotionSession NotionProvider::session(const SignIn &signIn) const
{
    // The connector's name travels with the session because the run stores names per connector.
    return NotionSession{NotionAPI::client(signIn.token, m_http), signIn.connector.name, m_names};
}

ConnectorIdentity NotionProvider::identity(const NotionSession &session) const
{
    // Asks first who the token belongs to, then what it can see. The first answer also picks the
    // wording of the later lines.
    const NotionUser user = session.client.get<NotionUser>(u"users/me"_s, {}, u"The token's user"_s);
    const auto acting = user.actingPerson();
    QStringList summary;
    // A token acting for a person is described by name and email, leaving out whichever is
    // missing.
    if (acting) {
        QStringList parts;
        if (acting->name)
            parts.append(*acting->name);
        if (acting->email)
            parts.append(*acting->email);
        summary.append(parts.join(u" \u00B7 "_s));
    } else {
        // Trimming removes the space left at the end when the integration has no name.
        summary.append(Text::trimmedSpacesAndTabs(QString(u"Internal integration "_s + user.name.value_or(QString()))));
    }
    if (user.bot && user.bot->workspaceName)
        summary.append(u"Workspace "_s + *user.bot->workspaceName);
    if (!acting)
        summary.append(u"As an integration it is not you: \"assigned to me\" and \"not by me\" do not apply."_s);
    // Limits the search to data sources and asks for one page of up to 100. No further page is
    // fetched, as the count is only meant to show that the token reaches something.
    const JSONObject body{
        {u"filter"_s, JSONValue::fromObject({{u"property"_s, JSONValue::fromString(u"object"_s)},
                                             {u"value"_s, JSONValue::fromString(u"data_source"_s)}})},
        {u"page_size"_s, JSONValue::fromInteger(100)}};
    const auto hits = session.client.post<NotionList<NotionSearchHit>>(u"search"_s, NotionAPI::body(body), u"Search"_s);
    const qsizetype n = hits.results.size();
    // A plus sign marks that more exist than were counted: 1 hit gives "Sees 1 database", and 100
    // hits with more to come give "Sees 100 databases+". A reply without the has-more flag is
    // taken as complete.
    if (n >= 1)
        summary.append(u"Sees "_s + QString::number(n) + u" database"_s + (n == 1 ? u""_s : u"s"_s)
                       + (hits.hasMore.value_or(false) ? u"+"_s : u""_s));
    else if (acting)
        summary.append(u"Sees no database yet."_s);
    else
        summary.append(u"Sees no database yet: share one with the integration under \u2022\u2022\u2022 \u203A "_s
                       u"Connections."_s);
    return ConnectorIdentity{summary, std::nullopt};
}
