#include "Services/Supabase/SupabaseProvider.h"

#include "Connectors/WatchDefinition.h"
#include "Services/Supabase/SupabaseItems.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

using namespace Qt::StringLiterals;

namespace {

const NameCache::Thing supabaseProjectThing{u"supabase.project"_s};

MonitorKind supabaseKind(const QString &id, const QString &title, const QString &subtitle, const QString &symbol,
                         QStringList identity, const QString &placeholder, const QString &hint,
                         MonitorKind::Noun noun, std::optional<qint64> interval, const QString &rowLine)
{
    MonitorKind k;
    k.provider = u"supabase"_s;
    k.id = id;
    k.title = title;
    k.subtitle = subtitle;
    k.symbol = symbol;
    k.identityColumns = std::move(identity);
    k.queryPlaceholder = placeholder;
    k.queryHint = hint;
    k.noun = std::move(noun);
    k.defaultAlert = AlertRule::newRows();
    k.defaultInterval = interval;
    k.rowLine = rowLine;
    return k;
}

QString supabaseLevelWord(const QString &level)
{
    if (level == u"warn"_s)
        return u"Warning"_s;
    QString text = level;
    text.replace(u'_', u' ').replace(u'-', u' ');
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

} // namespace

SupabaseProvider::SupabaseProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NameCache &names)
    : TokenConnectorProvider(std::move(store)), m_http(std::move(http)), m_names(&names)
{
}

const MonitorKind &SupabaseProvider::sql()
{
    static const MonitorKind kind = supabaseKind(
        SupabaseKindIDs::sql(), u"Read-only SQL"_s,
        u"Any SQL, run as the project's read-only role: each new row, or a count crossing a number."_s,
        u"tablecells"_s, {}, u"SELECT id, email FROM auth.users WHERE created_at > now() - interval '1 hour'"_s,
        u"Postgres SQL, run as supabase_read_only_user: a write is refused. Qualify every name with its schema, "_s
        u"like public.orders."_s,
        {u"row"_s, u"rows"_s}, 900, u"{ID} {EMAIL}"_s);
    return kind;
}

const MonitorKind &SupabaseProvider::health()
{
    static const MonitorKind kind = supabaseKind(
        SupabaseKindIDs::health(), u"Project health"_s, u"The project paused or down, or one of its services unhealthy."_s,
        u"heart.text.square"_s, {u"SERVICE"_s, u"STATUS"_s}, u"services:db,auth,rest,realtime,storage"_s,
        u"services: any of db, auth, rest, realtime, storage and pooler (all but pooler unless given). The "_s
        u"project's own status is always watched."_s,
        {u"health problem"_s, u"health problems"_s}, std::nullopt, u"{SERVICE} {STATUS}"_s);
    return kind;
}

const MonitorKind &SupabaseProvider::advisors()
{
    static const MonitorKind kind = supabaseKind(
        SupabaseKindIDs::advisors(), u"Advisor lints"_s, u"The security or performance advisor finds a new problem."_s,
        u"checkmark.shield"_s, {u"CACHE_KEY"_s}, u"type:security level:error,warn"_s,
        u"type: security, performance or both (security unless given); level: error, warn, info (error and warn "_s
        u"unless given)."_s,
        {u"lint"_s, u"lints"_s}, 3600, u"{TITLE} {ENTITY}"_s);
    return kind;
}

const KindTable<SupabaseClient> &SupabaseProvider::kinds()
{
    static const KindTable<SupabaseClient> table(
        {
            {&sql,
             [](const QString &text, const QDateTime &) -> std::unique_ptr<SupabaseMonitor> {
                 return std::make_unique<SupabaseSQL>(text);
             },
             {}, {}, {}},
            {&health,
             [](const QString &text, const QDateTime &) -> std::unique_ptr<SupabaseMonitor> {
                 return std::make_unique<SupabaseHealth>(text);
             },
             {}, SupabaseItems::problem, {}},
            {&advisors,
             [](const QString &text, const QDateTime &) -> std::unique_ptr<SupabaseMonitor> {
                 return std::make_unique<SupabaseAdvisors>(text);
             },
             {}, SupabaseItems::lint, {}},
        },
        [](const QString &kind) { throw SupabaseError::unknownKind(kind); });
    return table;
}

QString SupabaseProvider::serviceName(const QString &id)
{
    if (id == u"db"_s || id == u"db_postgres_user"_s)
        return u"Database"_s;
    if (id == u"rest"_s)
        return u"Data API"_s;
    if (id == u"pooler"_s || id == u"pg_bouncer"_s)
        return u"Pooler"_s;
    if (id == u"project"_s)
        return u"Project"_s;
    QString text = id;
    text.replace(u'_', u' ').replace(u'-', u' ');
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

std::optional<QString> SupabaseProvider::tokenProblem(const QString &token)
{
    if (auto problem = FormValueChecks::secretProblem(token, u"access token"_s))
        return problem;
    if (token.startsWith(u"sb_publishable_"_s) || token.startsWith(u"sb_secret_"_s) || token.startsWith(u"eyJ"_s))
        return u"That is a project API key. Paste a personal access token ("_s + SupabaseNames::tokenPrefix()
               + u"\u2026) from Account \u203A Access Tokens."_s;
    return std::nullopt;
}

QString SupabaseProvider::id() const { return u"supabase"_s; }
QString SupabaseProvider::name() const { return u"Supabase"_s; }
QString SupabaseProvider::queryLanguage() const { return u"SQL"_s; }
QList<MonitorKind> SupabaseProvider::monitorKinds() const { return kinds().monitorKinds(); }

QList<ConnectorField> SupabaseProvider::fields() const
{
    return {
        ConnectorField(u"project"_s, u"Project"_s,
                       u"https://"_s + SupabaseNames::webHost() + u"/dashboard/project/abcdefghijklmnopqrst"_s,
                       u"The project's dashboard address, or its ref: Project Settings \u203A General \u203A Project ID."_s,
                       ConnectorField::Kind::identifier(), true, std::nullopt, u"Project"_s),
        ConnectorField(u"name"_s, u"Connector name"_s, u"supabase"_s, u"What monitors call it."_s,
                       ConnectorField::Kind::identifier(), true, std::nullopt, u"Project"_s),
        ConnectorField(u"token"_s, u"Access token"_s, SupabaseNames::tokenPrefix() + u"\u2026"_s,
                       SupabaseNames::webHost()
                           + u" \u203A Account \u203A Access Tokens \u203A Generate new token. It acts as you; "_s
                             u"Quenlark only reads."_s,
                       ConnectorField::Kind::secret(), true, std::nullopt, u"Access"_s),
    };
}

QString SupabaseProvider::suggestedName(const FormValues &values) const
{
    try {
        return u"supabase-"_s + SupabaseProject::ref(values.value(u"project"_s)).left(6);
    } catch (const QuenlarkError &) {
        return u"supabase"_s;
    }
}

ConnectorDraft SupabaseProvider::draft(const FormValues &values, const QList<StoredConnector> &others) const
{
    const QMap<QString, QString> settings = address(values);
    const QString token = Text::trimmedWhitespaceAndNewlines(values.value(u"token"_s));
    if (auto problem = tokenProblem(token))
        refuse(*problem);
    const QString name = Text::trimmedSpacesAndTabs(values.value(u"name"_s));
    if (auto problem = LocalConnectorStore::nameProblem(name, others))
        refuse(*problem);
    ConnectorDraft draft;
    draft.connector.provider = id();
    draft.connector.name = name;
    draft.connector.settings = settings;
    draft.secret = token;
    return draft;
}

QMap<QString, QString> SupabaseProvider::address(const FormValues &values) const
{
    return {{u"project"_s, SupabaseProject::ref(values.value(u"project"_s))}};
}

QStringList SupabaseProvider::destinationFields() const { return {u"project"_s}; }
QString SupabaseProvider::tokenName() const { return u"access token"_s; }
void SupabaseProvider::refuse(const QString &sentence) const { throw SupabaseError::invalid(sentence); }

void SupabaseProvider::noConnector(const std::optional<QString> &name, const QStringList &available) const
{
    throw SupabaseError::noConnector(name, available);
}

std::optional<QString> SupabaseProvider::savedProblem(const StoredConnector &connector) const
{
    if (!connector.settings.contains(u"project"_s))
        return u"Its project is missing; edit the connector."_s;
    return std::nullopt;
}

std::optional<QString> SupabaseProvider::detail(const StoredConnector &connector) const
{
    if (!connector.settings.contains(u"project"_s))
        return std::nullopt;
    const QString project = connector.settings.value(u"project"_s);
    return m_names->name(project, supabaseProjectThing, u"supabase"_s).value_or(project);
}

SupabaseClient SupabaseProvider::client(const std::optional<QString> &connector) const
{
    const SignIn signedIn = signIn(connector);
    // The saved project is read again: only a real reference enters a path.
    const QString project = SupabaseProject::ref(signedIn.connector.settings.value(u"project"_s));
    const QString token = Text::trimmedWhitespaceAndNewlines(signedIn.token);
    if (auto problem = tokenProblem(token))
        refuse(u"Supabase connector \""_s + signedIn.connector.name + u"\": "_s + *problem);
    return SupabaseClient(project, token, m_http);
}

ConnectorIdentity SupabaseProvider::test(const FormValues &values) const
{
    const QString project = SupabaseProject::ref(values.value(u"project"_s));
    const QString token = Text::trimmedWhitespaceAndNewlines(values.value(u"token"_s));
    if (auto problem = tokenProblem(token))
        refuse(*problem);
    CheckScope check;
    const SupabaseClient client(project, token, m_http);
    const auto read = client.get<SupabaseProjectRecord>(QString());
    if (read.name && !read.name->isEmpty())
        m_names->remember(read.name, project, supabaseProjectThing, u"supabase"_s);
    struct Profile : Wire::Record<Profile> {
        std::optional<QString> username, primaryEmail;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"username", &Profile::username),
                                Wire::field(u"primary_email", &Profile::primaryEmail));
        }
    };
    QStringList lines;
    try {
        const Profile profile = client.get<Profile>(u"v1/profile"_s);
        QStringList who;
        for (const auto &part : {profile.username, profile.primaryEmail}) {
            if (part && !Text::trimmedWhitespaceAndNewlines(*part).isEmpty())
                who.append(*part);
        }
        if (!who.isEmpty())
            lines.append(who.join(u" \u00B7 "_s));
    } catch (const QuenlarkError &) {
        // The profile is a courtesy: the project answered, so the test stands.
    }
    QStringList about{read.name && !read.name->isEmpty() ? *read.name : project};
    if (read.region)
        about.append(*read.region);
    if (read.status)
        about.append(SupabaseNames::words(*read.status));
    lines.append(about.join(u" \u00B7 "_s));
    return ConnectorIdentity{lines, std::nullopt};
}

QueryAnswer SupabaseProvider::run(const WatchDefinition &definition, const QString &) const
{
    QString project;
    QueryAnswer answer;
    answer.result = kinds().run(definition.kind, definition.body, QDateTime::currentDateTimeUtc(), [&] {
        SupabaseClient client = this->client(definition.connection);
        project = client.project();
        return client;
    });
    if (definition.kind == SupabaseKindIDs::health() && !project.isEmpty() && !answer.result.rows.isEmpty()) {
        const ResultCell name = answer.result.rows.cell(0, 0);
        if (name && !name->isEmpty())
            m_names->remember(name, project, supabaseProjectThing, u"supabase"_s);
    }
    return answer;
}

std::optional<QString> SupabaseProvider::queryProblem(const QString &kind, const QString &query) const
{
    return kinds().problem(kind, query, QDateTime::currentDateTimeUtc());
}

QList<ItemDetailFact> SupabaseProvider::context(const WatchDefinition &definition) const
{
    const QString line = Text::bodyOnOneLine(definition.body);
    QList<ItemDetailFact> facts;
    if (const auto stored = store().connector(id(), definition.connection)) {
        if (auto shown = detail(*stored))
            facts.append({u"Project"_s, *shown});
    }
    if (definition.kind == SupabaseKindIDs::health() || definition.kind == SupabaseKindIDs::advisors()) {
        SupabaseFilters filters;
        try {
            filters = SupabaseFilters(definition.kind, line);
        } catch (const QuenlarkError &) {
        }
        QStringList shown;
        if (definition.kind == SupabaseKindIDs::health()) {
            for (const QString &service : filters.services)
                shown.append(serviceName(service));
            facts.append({u"Watching"_s, u"Status \u00B7 "_s + shown.join(u", "_s)});
        } else {
            QStringList levels;
            for (const QString &type : filters.types)
                shown.append(serviceName(type));
            for (const QString &level : filters.levels)
                levels.append(supabaseLevelWord(level));
            facts.append({u"Advisors"_s, shown.join(u", "_s) + u" \u00B7 "_s + levels.join(u", "_s)});
        }
        return facts;
    }
    if (!line.isEmpty())
        facts.append({u"SQL"_s, line});
    else if (facts.isEmpty())
        facts.append({u"Connector"_s, definition.connection.value_or(u"default"_s)});
    return facts;
}

bool SupabaseProvider::hasItems(const QString &kind) const { return kind != SupabaseKindIDs::sql(); }

std::optional<ItemDetail> SupabaseProvider::item(const SavedFieldValues &fields, const QString &kind) const
{
    return kinds().item(SavedFields(fields), kind);
}

ItemDetail SupabaseProvider::detail(const SavedFieldValues &fields, const QString &kind,
                                    const std::optional<QString> &connector) const
{
    const SavedFields row(fields);
    CheckScope check;
    if (kind == SupabaseKindIDs::health())
        return SupabaseItems::liveProblem(row, client(connector));
    if (kind == SupabaseKindIDs::advisors()) {
        const auto type = row[u"TYPE"_s];
        if (!row[u"CACHE_KEY"_s] || !type || !SupabaseFilters::allTypes().contains(*type))
            throw SupabaseError::invalid(u"This alert's row does not say which Supabase lint it is."_s);
        return SupabaseItems::liveLint(*type, row, client(connector));
    }
    throw SupabaseError::unknownKind(kind);
}
