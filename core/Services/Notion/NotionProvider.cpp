#include "Services/Notion/NotionProvider.h"

#include "Connectors/WatchDefinition.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

using namespace Qt::StringLiterals;

namespace {

MonitorKind notionKind(const QString &id, const QString &title, const QString &subtitle, const QString &symbol,
                       QStringList identity, std::optional<QString> freshness, MonitorKind::Noun noun,
                       const QString &rowLine, const QString &placeholder, const QString &hint)
{
    MonitorKind k;
    k.provider = u"notion"_s;
    k.id = id;
    k.title = title;
    k.subtitle = subtitle;
    k.symbol = symbol;
    k.identityColumns = std::move(identity);
    k.freshnessColumn = std::move(freshness);
    k.noun = std::move(noun);
    k.rowLine = rowLine;
    k.queryPlaceholder = placeholder;
    k.queryHint = hint;
    k.defaultAlert = AlertRule::newRows();
    return k;
}

const NameCache::Thing notionSourceThing{u"notion.source"_s};
const NameCache::Thing notionPageThing{u"notion.page"_s};
const NameCache::Thing notionPropertyThing{u"notion.property"_s};

class NotionRun final : public ServiceMonitor<NotionSession> {
public:
    NotionRun(NotionQuery query, QDateTime now) : m_query(std::move(query)), m_now(std::move(now)) {}
    ResultSet run(const NotionSession &session) const override { return answer(session).result; }
    QueryAnswer answer(const NotionSession &session) const override
    {
        if (m_query.kind == NotionQuery::Kind::comments)
            return NotionChecks::comments(session.client, m_query);
        NotionChecks::Rows rows = NotionChecks::rows(session.client, m_query, m_now);
        if (session.names) {
            if (!m_query.source.isEmpty())
                session.names->remember(rows.source.name(), m_query.source, notionSourceThing, session.connector);
            if (m_query.person && rows.source.properties) {
                for (const auto &[key, column] : rows.source.properties->entries) {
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

struct NotionSearchHit : Wire::Record<NotionSearchHit> {
    QString object, id;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"object", &NotionSearchHit::object), Wire::field(u"id", &NotionSearchHit::id));
    }
};

} // namespace

NotionProvider::NotionProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NameCache *names,
                               NowFunction now)
    : TokenConnectorProvider(std::move(store)), m_http(std::move(http)), m_names(names), m_now(std::move(now))
{
}

const MonitorKind &NotionProvider::rows()
{
    static const MonitorKind kind = notionKind(
        u"notion.rows"_s, u"Database rows"_s, u"Know when rows of a database start matching a filter."_s,
        u"tablecells"_s, {u"ID"_s}, std::nullopt, {u"row"_s, u"rows"_s}, u"{TITLE}"_s,
        u"source:1f2e3d4c5b6a47988796a5b4c3d2e1f0\n{\"property\":\"Status\",\"status\":{\"does_not_equal\":\"Done\"}}"_s,
        u"First line: source: (the database, picked in the form) and optionally person: a people property that "_s
        u"must hold you. Then Notion's filter as JSON, as its API takes it; none matches every row."_s);
    return kind;
}

const MonitorKind &NotionProvider::edited()
{
    static const MonitorKind kind = notionKind(
        u"notion.edited"_s, u"Edited pages"_s, u"Pages of a database edited recently, optionally not by you."_s,
        u"pencil.line"_s, {u"ID"_s, u"EDITED"_s}, u"EDITED"_s, {u"edit"_s, u"edits"_s}, u"{TITLE}"_s,
        u"source:1f2e3d4c5b6a47988796a5b4c3d2e1f0 by:others"_s,
        u"First line: source:, optionally person:, within:1h, 6h, 24h or 7d (24h unless given) and by:others to "_s
        u"leave out your own edits. Then an optional filter as JSON."_s);
    return kind;
}

const MonitorKind &NotionProvider::comments()
{
    static const MonitorKind kind = notionKind(
        u"notion.comments"_s, u"Comments"_s, u"New comments on pages you pick."_s, u"text.bubble"_s,
        {u"COMMENT_ID"_s}, u"CREATED"_s, {u"comment"_s, u"comments"_s}, u"{PAGE}: {BODY}"_s,
        u"page:1f2e3d4c5b6a47988796a5b4c3d2e1f0 by:others"_s,
        u"page: one to ten pages (picked in the form, or the ID ending the page's link); by:others leaves out your "_s
        u"own comments. Notion lists open comments only."_s);
    return kind;
}

const KindTable<NotionSession> &NotionProvider::kinds()
{
    const auto parser = [](const QString &id) {
        return [id](const QString &text, const QDateTime &now) -> std::unique_ptr<ServiceMonitor<NotionSession>> {
            return std::make_unique<NotionRun>(NotionQuery::checked(id, text), now);
        };
    };
    static const KindTable<NotionSession> table(
        {
            {&rows, parser(u"notion.rows"_s), {}, {}, {}},
            {&edited, parser(u"notion.edited"_s), {}, {}, {}},
            {&comments, parser(u"notion.comments"_s), {}, {}, {}},
        },
        [](const QString &kind) { throw NotionError::unknownKind(kind); });
    return table;
}

QString NotionProvider::id() const { return u"notion"_s; }
QString NotionProvider::name() const { return u"Notion"_s; }
QString NotionProvider::queryLanguage() const { return u"Notion filter"_s; }
QList<MonitorKind> NotionProvider::monitorKinds() const { return kinds().monitorKinds(); }

QList<ConnectorField> NotionProvider::fields() const
{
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

QString NotionProvider::suggestedName(const FormValues &) const { return u"notion"_s; }
QMap<QString, QString> NotionProvider::address(const FormValues &) const { return {}; }
QStringList NotionProvider::destinationFields() const { return {}; }
QString NotionProvider::tokenName() const { return u"token"_s; }
void NotionProvider::refuse(const QString &sentence) const { throw NotionError::invalid(sentence); }
void NotionProvider::noConnector(const std::optional<QString> &name, const QStringList &available) const
{
    throw NotionError::noConnector(name, available);
}
std::optional<QString> NotionProvider::detail(const StoredConnector &) const { return NotionNames::webHost(); }

NotionSession NotionProvider::session(const std::optional<QString> &connector) const
{
    const SignIn signedIn = signIn(connector);
    return NotionSession{NotionAPI::client(signedIn.token, m_http), signedIn.connector.name, m_names};
}

ConnectorIdentity NotionProvider::test(const FormValues &values) const
{
    const QString token = checkedToken(values);
    CheckScope check;
    const NotionClient client = NotionAPI::client(token, m_http);
    const NotionUser user = client.get<NotionUser>(u"users/me"_s, {}, u"The token's user"_s);
    const auto acting = user.actingPerson();
    QStringList summary;
    if (acting) {
        QStringList parts;
        if (acting->name)
            parts.append(*acting->name);
        if (acting->email)
            parts.append(*acting->email);
        summary.append(parts.join(u" \u00B7 "_s));
    } else {
        summary.append(Text::trimmedSpacesAndTabs(QString(u"Internal integration "_s + user.name.value_or(QString()))));
    }
    if (user.bot && user.bot->workspaceName)
        summary.append(u"Workspace "_s + *user.bot->workspaceName);
    if (!acting)
        summary.append(u"As an integration it is not you: \"assigned to me\" and \"not by me\" do not apply."_s);
    const JSONObject body{
        {u"filter"_s, JSONValue::fromObject({{u"property"_s, JSONValue::fromString(u"object"_s)},
                                             {u"value"_s, JSONValue::fromString(u"data_source"_s)}})},
        {u"page_size"_s, JSONValue::fromInteger(100)}};
    const auto hits = client.post<NotionList<NotionSearchHit>>(u"search"_s, NotionAPI::body(body), u"Search"_s);
    const qsizetype n = hits.results.size();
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

QueryAnswer NotionProvider::run(const WatchDefinition &definition, const QString &) const
{
    return kinds().answer(definition.kind, definition.body, m_now(), [&] { return session(definition.connection); });
}

std::optional<QString> NotionProvider::queryProblem(const QString &kind, const QString &query) const
{
    return kinds().problem(kind, query, m_now());
}

QList<ItemDetailFact> NotionProvider::context(const WatchDefinition &definition) const
{
    NotionQuery query;
    try {
        query = NotionQuery::checked(definition.kind, definition.body);
    } catch (const QuenlarkError &) {
        QStringList lines;
        for (const QString &line : definition.body.split(u'\n')) {
            if (!line.trimmed().isEmpty())
                lines.append(line);
        }
        const QString text = Text::trimmedSpacesAndTabs(lines.join(u' '));
        return {{u"Query"_s, text.isEmpty() ? u"Not written yet"_s : text}};
    }
    QString owner;
    if (const auto stored = store().connector(id(), definition.connection))
        owner = stored->name;
    const auto cached = [&](const QString &key, const NameCache::Thing &thing) {
        return m_names ? m_names->name(key, thing, owner) : std::nullopt;
    };
    if (query.kind == NotionQuery::Kind::comments) {
        QStringList names;
        for (const QString &page : query.pages)
            names.append(cached(page, notionPageThing).value_or(page));
        return {{query.pages.size() == 1 ? u"Page"_s : u"Pages"_s, names.join(u", "_s)},
                {u"Comments"_s, query.othersOnly ? u"Open, by others"_s : u"Open"_s}};
    }
    QStringList watching;
    if (query.within)
        watching.append(u"Edited within "_s + TimeWindow::words(*query.within));
    if (query.othersOnly)
        watching.append(u"not by you"_s);
    if (query.person)
        watching.append(cached(*query.person, notionPropertyThing).value_or(*query.person) + u" is you"_s);
    if (!Text::trimmedWhitespaceAndNewlines(query.filter).isEmpty())
        watching.append(u"filtered"_s);
    return {{u"Database"_s, cached(query.source, notionSourceThing).value_or(u"database "_s + query.source)},
            {u"Watching"_s, watching.isEmpty() ? u"Every row"_s : watching.join(u" \u00B7 "_s)}};
}
