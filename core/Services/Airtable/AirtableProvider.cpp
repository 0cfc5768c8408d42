#include "Services/Airtable/AirtableProvider.h"

#include "Connectors/WatchDefinition.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

#include <QtCore/QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

MonitorKind airtableKind(const QString &id, const QString &title, const QString &subtitle, const QString &symbol,
                         QStringList identity, const QString &placeholder, const QString &hint)
{
    MonitorKind k;
    k.provider = u"airtable"_s;
    k.id = id;
    k.title = title;
    k.subtitle = subtitle;
    k.symbol = symbol;
    k.identityColumns = std::move(identity);
    k.queryPlaceholder = placeholder;
    k.queryHint = hint;
    k.noun = {u"record"_s, u"records"_s};
    k.rowLine = u"{TITLE}"_s;
    k.defaultAlert = AlertRule::newRows();
    return k;
}

const NameCache::Thing airtableBaseThing{u"airtable.base"_s};
const NameCache::Thing airtableTableThing{u"airtable.table"_s};
const NameCache::Thing airtableViewThing{u"airtable.view"_s};

class AirtableRun final : public ServiceMonitor<AirtableSession> {
public:
    AirtableRun(AirtableQuery query, QDateTime now) : m_query(std::move(query)), m_now(std::move(now)) {}
    ResultSet run(const AirtableSession &session) const override
    {
        AirtableChecks::Records records = AirtableChecks::records(session.client, m_query, m_now);
        if (session.names) {
            if (!records.table.name.isEmpty() && !m_query.table.isEmpty())
                session.names->remember(records.table.name, m_query.table, airtableTableThing, session.connector);
            if (m_query.view) {
                if (const auto view = records.table.view(*m_query.view); view && !view->name.isEmpty())
                    session.names->remember(view->name, *m_query.view, airtableViewThing, session.connector);
            }
        }
        return std::move(records.result);
    }

private:
    AirtableQuery m_query;
    QDateTime m_now;
};

struct AirtableWhoAmI : Wire::Record<AirtableWhoAmI> {
    QString id;
    std::optional<QString> email;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &AirtableWhoAmI::id), Wire::field(u"email", &AirtableWhoAmI::email));
    }
};

QString airtableOneLine(const QString &text)
{
    static const QRegularExpression breaks(u"\\r\\n|[\\n\\v\\f\\r\\x{0085}\\x{2028}\\x{2029}]"_s);
    QStringList kept;
    for (const QString &piece : text.split(breaks)) {
        if (!piece.isEmpty())
            kept.append(piece);
    }
    return Text::trimmedWhitespaceAndNewlines(kept.join(u' '));
}

} // namespace

AirtableProvider::AirtableProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NameCache *names,
                                   NowFunction now)
    : TokenConnectorProvider(std::move(store)), m_http(std::move(http)), m_names(names), m_now(std::move(now))
{
}

const MonitorKind &AirtableProvider::records()
{
    static const MonitorKind kind = airtableKind(
        u"airtable.records"_s, u"Records"_s, u"Know when records start matching a formula."_s, u"tablecells"_s,
        {u"ID"_s}, u"base:appXXXXXXXXXXXXXX table:tblXXXXXXXXXXXXXX\n{Status} = 'Blocked'"_s,
        u"First line: base:, table: and optionally view: (IDs, picked in the form). Then a formula, as "_s
        u"filterByFormula takes it; none matches every record. 1,000 records at most are read."_s);
    return kind;
}

const MonitorKind &AirtableProvider::changes()
{
    static const MonitorKind kind = airtableKind(
        u"airtable.changed"_s, u"Changed records"_s, u"Records created or edited, optionally matching a formula."_s,
        u"pencil.and.list.clipboard"_s, {u"ID"_s, u"VERSION"_s}, u"base:appXXXXXXXXXXXXXX table:tblXXXXXXXXXXXXXX"_s,
        u"First line: base:, table:, optionally view: and within:1h, 6h, 24h or 7d (24h unless given). Then an "_s
        u"optional formula. Each edit of a field alerts; formulas recomputing do not."_s);
    return kind;
}

const KindTable<AirtableSession> &AirtableProvider::kinds()
{
    const auto parser = [](const QString &id) {
        return [id](const QString &text, const QDateTime &now) -> std::unique_ptr<ServiceMonitor<AirtableSession>> {
            return std::make_unique<AirtableRun>(AirtableQuery::checked(id, text), now);
        };
    };
    static const KindTable<AirtableSession> table(
        {
            {&records, parser(u"airtable.records"_s), {}, {}, {}},
            {&changes, parser(u"airtable.changed"_s), {}, {}, {}},
        },
        [](const QString &kind) { throw AirtableError::unknownKind(kind); });
    return table;
}

QString AirtableProvider::id() const { return u"airtable"_s; }
QString AirtableProvider::name() const { return u"Airtable"_s; }
QString AirtableProvider::queryLanguage() const { return u"Airtable formula"_s; }
QList<MonitorKind> AirtableProvider::monitorKinds() const { return kinds().monitorKinds(); }

QList<ConnectorField> AirtableProvider::fields() const
{
    return {
        ConnectorField(u"name"_s, u"Connector name"_s, u"airtable"_s, u"What monitors call it."_s,
                       ConnectorField::Kind::identifier(), true, std::nullopt, u"Account"_s),
        ConnectorField(u"token"_s, u"Personal access token"_s, u"pat\u2026"_s,
                       AirtableNames::tokenPage()
                           + u" \u203A Create new token. Scopes: data.records:read and schema.bases:read. Access: "_s
                             u"only the bases to watch. Quenlark only reads."_s,
                       ConnectorField::Kind::secret(), true, std::nullopt, u"Access"_s),
    };
}

QString AirtableProvider::suggestedName(const FormValues &) const { return u"airtable"_s; }
QMap<QString, QString> AirtableProvider::address(const FormValues &) const { return {}; }
QStringList AirtableProvider::destinationFields() const { return {}; }
QString AirtableProvider::tokenName() const { return u"personal access token"_s; }
void AirtableProvider::refuse(const QString &sentence) const { throw AirtableError::invalid(sentence); }
void AirtableProvider::noConnector(const std::optional<QString> &name, const QStringList &available) const
{
    throw AirtableError::noConnector(name, available);
}
std::optional<QString> AirtableProvider::detail(const StoredConnector &) const { return AirtableNames::webHost(); }

QString AirtableProvider::checkedAirtableToken(const FormValues &values) const
{
    const QString token = checkedToken(values);
    if (token.startsWith(u"key"_s))
        refuse(u"That is a legacy API key, which Airtable no longer accepts. Create a personal access token at "_s
               + AirtableNames::tokenPage() + u"."_s);
    return token;
}

ConnectorDraft AirtableProvider::draft(const FormValues &values, const QList<StoredConnector> &others) const
{
    const QString token = checkedAirtableToken(values);
    const QString name = Text::trimmedSpacesAndTabs(values.value(u"name"_s));
    if (auto problem = LocalConnectorStore::nameProblem(name, others))
        refuse(*problem);
    ConnectorDraft draft;
    draft.connector.provider = id();
    draft.connector.name = name;
    draft.secret = token;
    return draft;
}

AirtableSession AirtableProvider::session(const std::optional<QString> &connector) const
{
    const SignIn signedIn = signIn(connector);
    return AirtableSession{AirtableAPI::client(signedIn.token, m_http), signedIn.connector.name, m_names};
}

ConnectorIdentity AirtableProvider::test(const FormValues &values) const
{
    const QString token = checkedAirtableToken(values);
    CheckScope check;
    const AirtableClient client = AirtableAPI::client(token, m_http);
    const auto me = client.get<AirtableWhoAmI>(QStringList{u"meta"_s, u"whoami"_s}, {}, u"The token"_s);
    QStringList summary{me.email.value_or(u"User "_s + me.id)};
    AirtableAPI::Pages<AirtableBasePage> bases;
    try {
        bases = AirtableAPI::pages<AirtableBasePage>(client, {u"meta"_s, u"bases"_s}, {}, u"Bases"_s);
    } catch (const AirtableError &error) {
        if (error.kind() != AirtableErrorKind::notAllowed)
            throw;
        refuse(u"The token cannot list its bases: add the scope schema.bases:read at "_s + AirtableNames::tokenPage()
               + u"."_s);
    }
    const qsizetype n = bases.items.size();
    if (n == 0) {
        summary.append(u"Reaches no base yet: add the bases to watch to the token's access."_s);
    } else {
        QStringList names;
        for (qsizetype i = 0; i < std::min<qsizetype>(3, n); ++i)
            names.append(bases.items[i].name);
        summary.append(u"Reaches "_s + QString::number(n) + (n == 1 ? u" base"_s : u" bases"_s)
                       + (bases.complete ? u""_s : u"+"_s) + u": "_s + names.join(u", "_s)
                       + (n > 3 ? u"\u2026"_s : u""_s));
    }
    return ConnectorIdentity{summary, std::nullopt};
}

QueryAnswer AirtableProvider::run(const WatchDefinition &definition, const QString &) const
{
    return kinds().answer(definition.kind, definition.body, m_now(), [&] { return session(definition.connection); });
}

std::optional<QString> AirtableProvider::queryProblem(const QString &kind, const QString &query) const
{
    return kinds().problem(kind, query, m_now());
}

QList<ItemDetailFact> AirtableProvider::context(const WatchDefinition &definition) const
{
    AirtableQuery query;
    try {
        query = AirtableQuery::checked(definition.kind, definition.body);
    } catch (const QuenlarkError &) {
        const QString text = airtableOneLine(definition.body);
        return {{u"Query"_s, text.isEmpty() ? u"Not written yet"_s : text}};
    }
    QString owner;
    if (const auto stored = store().connector(id(), definition.connection))
        owner = stored->name;
    const auto cached = [&](const QString &key, const NameCache::Thing &thing) {
        return m_names ? m_names->name(key, thing, owner) : std::nullopt;
    };
    QStringList place;
    if (const auto base = cached(query.base, airtableBaseThing))
        place.append(*base);
    place.append(cached(query.table, airtableTableThing).value_or(query.table));
    if (query.view)
        place.append(cached(*query.view, airtableViewThing).value_or(*query.view));
    QStringList watching;
    if (query.within)
        watching.append(u"Edited within "_s + TimeWindow::words(*query.within));
    const QString formula = airtableOneLine(query.formula);
    watching.append(!formula.isEmpty() ? formula
                    : query.view       ? u"Every record in the view"_s
                                       : u"Every record"_s);
    return {{u"Table"_s, place.join(u" \u203A "_s)},
            {formula.isEmpty() ? u"Watching"_s : u"Formula"_s, watching.join(u" \u00B7 "_s)}};
}
