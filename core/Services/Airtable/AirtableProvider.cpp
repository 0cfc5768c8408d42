#include "Services/Airtable/AirtableProvider.h"

#include "Services/Airtable/AirtableItems.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

#include <QtCore/QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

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

QList<ItemDetailFact> airtableCard(const KindWords &kind, const CardContext &context)
{
    const AirtableQuery query = AirtableQuery::checked(kind, context.body);
    QStringList place;
    if (const auto base = context.find(query.base, airtableBaseThing))
        place.append(*base);
    place.append(context(query.table, airtableTableThing));
    if (query.view)
        place.append(context(*query.view, airtableViewThing));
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

// The entry of a kind: its run, card and items (a changed record's or a matching one's).
ServiceKind<AirtableSession> airtableKind(const KindWords &words, MonitorKind kind)
{
    const bool changed = words.keys.contains(u"within"_s); // the changed records are read within a window
    kind.id = words.kind;
    kind.noun = {u"record"_s, u"records"_s};
    kind.rowLine = u"{TITLE}"_s;
    return {std::move(kind),
            [&words](const QString &text, const QDateTime &now) -> std::unique_ptr<ServiceMonitor<AirtableSession>> {
                return std::make_unique<AirtableRun>(AirtableQuery::checked(words, text), now);
            },
            [&words](const QString &, const CardContext &context) { return airtableCard(words, context); },
            [changed](const SavedFields &row) { return AirtableItems::record(row, changed); },
            [changed](const SavedFields &row, const std::function<AirtableSession()> &signIn) {
                return AirtableItems::live(row, changed, signIn);
            }};
}

QList<ConnectorField> airtableFields()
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

ServiceConnector airtableConnector()
{
    ServiceConnector shape = ServiceConnector::fixedHost({}, AirtableNames::webHost(), u"personal access token"_s);
    shape.tokenRefusal = [](const QString &token) -> std::optional<QString> {
        if (!token.startsWith(u"key"_s))
            return std::nullopt;
        return u"That is a legacy API key, which Airtable no longer accepts. Create a personal access token at "_s
               + AirtableNames::tokenPage() + u"."_s;
    };
    return shape;
}

} // namespace

AirtableProvider::AirtableProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NameCache *names,
                                   NowFunction now)
    : ListingServiceProvider(std::move(store), {.id = u"airtable"_s,
                                                .name = u"Airtable"_s,
                                                .queryLanguage = u"Airtable formula"_s,
                                                .suggestedName = u"airtable"_s,
                                                .connector = airtableConnector(),
                                                .fields = airtableFields(),
                                                .kinds = &kinds,
                                                .unwritten = u"Not written yet"_s,
                                                .pickers = AirtableChoices::pickers(),
                                                .names = names,
                                                .now = std::move(now)}),
      m_http(std::move(http)), m_names(names)
{
}

const KindTable<AirtableSession> &AirtableProvider::kinds()
{
    static const KindTable<AirtableSession> table(
        {
            airtableKind(AirtableQuery::records(),
                         {.title = u"Records"_s,
                          .subtitle = u"Know when records start matching a formula."_s,
                          .symbol = u"tablecells"_s,
                          .identityColumns = {u"ID"_s},
                          .queryPlaceholder = u"base:appXXXXXXXXXXXXXX table:tblXXXXXXXXXXXXXX\n{Status} = 'Blocked'"_s,
                          .queryHint = u"First line: base:, table: and optionally view: (IDs, picked in the form). "_s
                                       u"Then a formula, as filterByFormula takes it; none matches every record. "_s
                                       u"1,000 records at most are read."_s}),
            airtableKind(AirtableQuery::changed(),
                         {.title = u"Changed records"_s,
                          .subtitle = u"Records created or edited, optionally matching a formula."_s,
                          .symbol = u"pencil.and.list.clipboard"_s,
                          .identityColumns = {u"ID"_s, u"VERSION"_s},
                          .queryPlaceholder = u"base:appXXXXXXXXXXXXXX table:tblXXXXXXXXXXXXXX"_s,
                          .queryHint = u"First line: base:, table:, optionally view: and within:1h, 6h, 24h or 7d "_s
                                       u"(24h unless given). Then an optional formula. Each edit of a field alerts; "_s
                                       u"formulas recomputing do not."_s}),
        },
        KindErrors<AirtableError>{u"Airtable record"_s});
    return table;
}

AirtableSession AirtableProvider::session(const SignIn &signIn) const
{
    return AirtableSession{AirtableAPI::client(signIn.token, m_http), signIn.connector.name, m_names};
}

ConnectorIdentity AirtableProvider::identity(const AirtableSession &session) const
{
    const auto me = session.client.get<AirtableWhoAmI>(QStringList{u"meta"_s, u"whoami"_s}, {}, u"The token"_s);
    QStringList summary{me.email.value_or(u"User "_s + me.id)};
    AirtableAPI::Pages<AirtableBasePage> bases;
    try {
        bases = AirtableAPI::pages<AirtableBasePage>(session.client, {u"meta"_s, u"bases"_s}, {}, u"Bases"_s);
    } catch (const AirtableError &error) {
        if (error.kind() != AirtableErrorKind::notAllowed)
            throw;
        throw AirtableError::invalid(u"The token cannot list its bases: add the scope schema.bases:read at "_s + AirtableNames::tokenPage()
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
