/*
 * Plugs Supabase into the app as a service: the connector's form fields and checks, the table of
 * monitor kinds, and the sign-in that yields a client. A connector stores its project as a bare
 * ref, and session combines that ref with the token into the SupabaseClient that monitors, live
 * details and the connection test use. Project names learned on the way go into the shared
 * NameCache, from which connectors are then labelled. The kind table is static, so its functions
 * get the client, names and rows as arguments and hold no provider state.
 */
#include "Services/Supabase/SupabaseProvider.h"

#include "Services/Supabase/SupabaseItems.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

using namespace Qt::StringLiterals;

namespace {

// This value and supabaseNamesOwner are passed both when a name is remembered and when it is
// looked up. The calls have to use the same pair, or a remembered name is not found again.
const NameCache::Thing supabaseProjectThing{u"supabase.project"_s};
// Project names are remembered for the service, not per connector.
const QString supabaseNamesOwner = u"supabase"_s;

// Spells warn as "Warning", the word supabaseLevel gives in the items, so a card and its alerts
// agree.
QString supabaseLevelWord(const QString &level)
{
    return level == u"warn"_s ? u"Warning"_s : Text::wordsOfIdentifier(level);
}

// The project's name when remembered, else its ref; none without a project.
std::optional<QString> supabaseProject(const NameCache &names, const StoredConnector &connector)
{
    if (!connector.settings.contains(u"project"_s))
        return std::nullopt;
    const QString project = connector.settings.value(u"project"_s);
    return names.name(project, supabaseProjectThing, supabaseNamesOwner).value_or(project);
}

// The query's filters; the defaults when it does not read.
SupabaseFilters supabaseFilters(const KindWords &kind, const QString &text)
{
    try {
        // The monitor makers in kinds() parse the same text without this catch, so a query that
        // shows the defaults on its card can still be refused when the monitor is built.
        return SupabaseFilters(kind, text);
    } catch (const QuenlarkError &) {
        return {};
    }
}

// For "services:db,auth" the card reads "Watching: Status · Database, Auth". A query that names no
// services lists the defaults, so pooler is absent.
QList<ItemDetailFact> supabaseHealthCard(const QString &text)
{
    QStringList shown;
    for (const QString &service : supabaseFilters(SupabaseQueries::health(), text).services)
        shown.append(SupabaseProvider::serviceName(service));
    return {{u"Watching"_s, u"Status \u00B7 "_s + shown.join(u", "_s)}};
}

// Types come first, then levels: "type:security" names no level, so the default levels error and
// warn follow the dot. serviceName also words the types, as it passes ids it does not know to the
// general wording.
QList<ItemDetailFact> supabaseAdvisorsCard(const QString &text)
{
    const SupabaseFilters filters = supabaseFilters(SupabaseQueries::advisors(), text);
    QStringList types, levels;
    for (const QString &type : filters.types)
        types.append(SupabaseProvider::serviceName(type));
    for (const QString &level : filters.levels)
        levels.append(supabaseLevelWord(level));
    return {{u"Advisors"_s, types.join(u", "_s) + u" \u00B7 "_s + levels.join(u", "_s)}};
}

// A SQL monitor shows its query; one not written yet shows its connector
// when no project is known.
std::optional<QList<ItemDetailFact>> supabaseSQLCard(const QString &text, const CardContext &context)
{
    // No value and an empty list are different answers: no value for a query that has been
    // written, an empty list for an unwritten one whose project is known.
    if (!text.isEmpty())
        return std::nullopt;
    if (context.settings.contains(u"project"_s))
        return QList<ItemDetailFact>();
    return QList<ItemDetailFact>{{u"Connector"_s, context.connector.isEmpty() ? u"default"_s : context.connector}};
}

// The first argument of a field is the key its value is read by elsewhere: project is looked up in
// the form values and in the saved settings under exactly this word.
QList<ConnectorField> supabaseFields()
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

ServiceConnector supabaseConnector(const NameCache &names)
{
    // The function turns the form's project value into the settings to keep. SupabaseProject::ref
    // reduces a pasted dashboard address or a plain ref to the ref, so both inputs give the same
    // setting.
    ServiceConnector shape = ServiceConnector::addressed(
        [](const FormValues &values) -> QMap<QString, QString> {
            return {{u"project"_s, SupabaseProject::ref(values.value(u"project"_s))}};
        },
        {u"project"_s}, u"access token"_s);
    // Holds names by reference, so the cache has to outlive the connector description and whoever
    // keeps a copy of it.
    shape.shown = [&names](const StoredConnector &connector) { return supabaseProject(names, connector); };
    // The same check runs again in session, so a token refused in the form is refused at sign-in
    // too.
    shape.tokenRefusal = SupabaseProvider::tokenProblem;
    return shape;
}

} // namespace

// names is kept as a pointer and captured by reference in two functions, so the NameCache must
// outlive the provider. The HTTP fetcher is shared, and session hands it to the clients it makes.
SupabaseProvider::SupabaseProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NameCache &names)
    : ServiceProvider(std::move(store),
                      {.id = u"supabase"_s,
                       .name = u"Supabase"_s,
                       .queryLanguage = u"SQL"_s,
                       .suggestedName = u"supabase"_s,
                       .connector = supabaseConnector(names),
                       .fields = supabaseFields(),
                       .kinds = &kinds,
                       .queryFact = u"SQL"_s,
                       .names = &names,
                       .connectorFacts = [&names](const StoredConnector &connector) -> QList<ItemDetailFact> {
                           // Falls back to the ref while no name has been remembered; the fact is
                           // missing when the connector has no project setting.
                           if (const auto project = supabaseProject(names, connector))
                               return {{u"Project"_s, *project}};
                           return {};
                       }}),
      m_http(std::move(http)), m_names(&names)
{
}

// An entry joins a kind's description to the function that builds its monitor and the one that
// fills its card. Health and advisors add functions for the saved and the live item; SQL rows have
// none. The column names in identityColumns and rowLine have to exist in the monitor's columns():
// with SERVICE and STATUS as identity, a service that moves to another status counts as a new
// problem.
const KindTable<SupabaseClient> &SupabaseProvider::kinds()
{
    static const KindTable<SupabaseClient> table(
        {
            {MonitorKind{.id = SupabaseKindIDs::sql(),
                         .title = u"Read-only SQL"_s,
                         .subtitle = u"Any SQL, run as the project's read-only role: each new row, or a count crossing "_s
                                     u"a number."_s,
                         .symbol = u"tablecells"_s,
                         .queryPlaceholder = u"SELECT id, email FROM auth.users WHERE created_at > now() - interval "_s
                                             u"'1 hour'"_s,
                         .queryHint = u"Postgres SQL, run as supabase_read_only_user: a write is refused. Qualify every "_s
                                      u"name with its schema, like public.orders."_s,
                         .noun = {u"row"_s, u"rows"_s},
                         .defaultInterval = 900,
                         .rowLine = u"{ID} {EMAIL}"_s},
             [](const QString &text, const QDateTime &) -> std::unique_ptr<SupabaseMonitor> {
                 // The time argument goes unused, as it does for the other two kinds. Building the
                 // monitor throws when the query is blank.
                 return std::make_unique<SupabaseSQL>(text);
             },
             supabaseSQLCard},
            {MonitorKind{.id = SupabaseKindIDs::health(),
                         .title = u"Project health"_s,
                         .subtitle = u"The project paused or down, or one of its services unhealthy."_s,
                         .symbol = u"heart.text.square"_s,
                         .identityColumns = {u"SERVICE"_s, u"STATUS"_s},
                         .queryPlaceholder = u"services:db,auth,rest,realtime,storage"_s,
                         .queryHint = u"services: any of db, auth, rest, realtime, storage and pooler (all but pooler "_s
                                      u"unless given). The project's own status is always watched."_s,
                         .noun = {u"health problem"_s, u"health problems"_s},
                         .rowLine = u"{SERVICE} {STATUS}"_s},
             [](const QString &text, const QDateTime &) -> std::unique_ptr<SupabaseMonitor> {
                 return std::make_unique<SupabaseHealth>(text);
             },
             supabaseHealthCard, SupabaseItems::problem,
             [](const SavedFields &row, const std::function<SupabaseClient()> &signIn) {
                 // Signing in happens here, when the live detail is asked for, and its failure
                 // reaches the caller before a request for the project is made.
                 return SupabaseItems::liveProblem(row, signIn());
             },
             {},
             true,
             // The project's name, as its first row says it.
             [](const QueryAnswer &answer, const SupabaseClient &client, NameCache &names, const QString &) {
                 if (answer.result.rows.isEmpty())
                     return;
                 // Column 0 is PROJECT in SupabaseHealth::columns(), so moving that column breaks
                 // this read. A healthy project returns no rows and teaches no name here; identity
                 // learns it in the connection test.
                 const ResultCell name = answer.result.rows.cell(0, 0);
                 // Both a missing and an empty name are skipped, so an earlier remembered name is
                 // not replaced by a blank.
                 if (name && !name->isEmpty())
                     names.remember(name, client.project(), supabaseProjectThing, supabaseNamesOwner);
             }},
            {MonitorKind{.id = SupabaseKindIDs::advisors(),
                         .title = u"Advisor lints"_s,
                         .subtitle = u"The security or performance advisor finds a new problem."_s,
                         .symbol = u"checkmark.shield"_s,
                         .identityColumns = {u"CACHE_KEY"_s},
                         .queryPlaceholder = u"type:security level:error,warn"_s,
                         .queryHint = u"type: security, performance or both (security unless given); level: error, "_s
                                      u"warn, info (error and warn unless given)."_s,
                         .noun = {u"lint"_s, u"lints"_s},
                         .defaultInterval = 3600,
                         .rowLine = u"{TITLE} {ENTITY}"_s},
             [](const QString &text, const QDateTime &) -> std::unique_ptr<SupabaseMonitor> {
                 return std::make_unique<SupabaseAdvisors>(text);
             },
             supabaseAdvisorsCard, SupabaseItems::lint,
             [](const SavedFields &row, const std::function<SupabaseClient()> &signIn) {
                 const auto type = row[u"TYPE"_s];
                 // The type becomes part of the request path in liveLint, so it has to be one of
                 // the known words, and without a cache key no lint could be matched. unknownRow
                 // must not return, because the type is dereferenced right after. The call to
                 // kinds() sits in the body of this function and so is not evaluated while the
                 // table is being built.
                 if (!row[u"CACHE_KEY"_s] || !type || !SupabaseFilters::allTypes().contains(*type))
                     kinds().unknownRow();
                 return SupabaseItems::liveLint(*type, row, signIn());
             }},
        },
        KindErrors<SupabaseError>{u"Supabase lint"_s});
    return table;
}

// Words ids from several places: query words, service names in answers, advisor types and the
// "project" id of a project row. Two spellings each lead to Database and to Pooler; an id not
// listed here gets the general wording.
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
    return Text::wordsOfIdentifier(id);
}

// Returns the reason a token is refused, or nothing when it passes. The general check for secrets
// comes first, so its message wins when both would apply.
std::optional<QString> SupabaseProvider::tokenProblem(const QString &token)
{
    if (auto problem = FormValueChecks::secretProblem(token, u"access token"_s))
        return problem;
    // These prefixes belong to a project's own keys, which are easily pasted in place of a
    // personal token; the message says which one is needed and where to find it.
    if (token.startsWith(u"sb_publishable_"_s) || token.startsWith(u"sb_secret_"_s) || token.startsWith(u"eyJ"_s))
        return u"That is a project API key. Paste a personal access token ("_s + SupabaseNames::tokenPrefix()
               + u"\u2026) from Account \u203A Access Tokens."_s;
    return std::nullopt;
}

QString SupabaseProvider::suggestedName(const FormValues &values) const
{
    try {
        // Six characters of the ref keep the name short: "abcdefghijklmnopqrst" gives
        // "supabase-abcdef". An input that is not a project yet makes ref throw, and the plain
        // name is used.
        return u"supabase-"_s + SupabaseProject::ref(values.value(u"project"_s)).left(6);
    } catch (const QuenlarkError &) {
        return u"supabase"_s;
    }
}

std::optional<QString> SupabaseProvider::savedProblem(const StoredConnector &connector) const
{
    // Tests that the key is there, not that its value is a well-formed ref; session does that
    // through SupabaseProject::ref.
    if (!connector.settings.contains(u"project"_s))
        return u"Its project is missing; edit the connector."_s;
    return std::nullopt;
}

// Checks the project before the token, so with both wrong the project's error is the one raised.
// Nothing is requested here; whether the token is accepted shows at the first call on the client.
SupabaseClient SupabaseProvider::session(const SignIn &signIn) const
{
    const QString project = SupabaseProject::ref(signIn.connector.settings.value(u"project"_s));
    // Trimmed before the check and before use, so a line break pasted along with the token does
    // not make it fail.
    const QString token = Text::trimmedWhitespaceAndNewlines(signIn.token);
    // refuse has to leave the method, as the client is built with this token right after it. The
    // connector's name goes into the message to tell several Supabase connectors apart.
    if (auto problem = tokenProblem(token))
        refuse(u"Supabase connector \""_s + signIn.connector.name + u"\": "_s + *problem);
    return SupabaseClient(project, token, m_http);
}

// The connection test: reads the project, remembers its name and returns lines to show. The first
// line says who the token belongs to, when that is known; the last gives the project, its region
// and its status.
ConnectorIdentity SupabaseProvider::identity(const SupabaseClient &client) const
{
    const QString project = client.project();
    // Not caught, so a project that cannot be read fails the test. The profile request below is
    // the one allowed to fail.
    const auto read = client.get<SupabaseProjectRecord>(QString());
    if (read.name && !read.name->isEmpty())
        m_names->remember(read.name, project, supabaseProjectThing, supabaseNamesOwner);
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
            // Blank parts are dropped before joining, so a profile with just a username shows no
            // stray separator, and one with neither part adds no line.
            if (part && !Text::trimmedWhitespaceAndNewlines(*part).isEmpty())
                who.append(*part);
        }
        if (!who.isEmpty())
            lines.append(who.join(u" \u00B7 "_s));
    } catch (const QuenlarkError &) {
        // The profile is a courtesy: the project answered, so the test stands.
    }
    // The ref replaces a missing or empty name, so this line has at least one part and the
    // identity at least one line.
    QStringList about{read.name && !read.name->isEmpty() ? *read.name : project};
    if (read.region)
        about.append(*read.region);
    if (read.status)
        about.append(SupabaseNames::words(*read.status));
    lines.append(about.join(u" \u00B7 "_s));
    return ConnectorIdentity{lines, std::nullopt};
}
