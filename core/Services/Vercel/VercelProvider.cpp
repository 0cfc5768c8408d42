/*
 * Registers Vercel as a service: its connector fields, its pickers, its three monitor kinds and
 * the notes about its access token. Each kind's table entry parses the query text into
 * VercelFilters, both to build the monitor that runs and to describe it on a card, and leads from
 * a saved row to an item's details. After a run, afterRun adds warnings about the token, kept per
 * connector for an hour so that not every check asks for them. Testing a connector goes through
 * identity, which asks for the token's details afresh and falls back to a project lookup when the
 * user may not be read.
 */
#include "Services/Vercel/VercelProvider.h"

#include "Connectors/KeyValueFilters.h"
#include "Connectors/WatchDefinition.h"
#include "Services/Vercel/VercelItems.h"
#include "Services/Vercel/VercelMonitors.h"
#include "Support/Text.h"

#include <QtCore/QLocale>

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------- token notes

std::optional<QStringList> VercelTokenNotes::notes(const QString &connector, const QDateTime &now) const
{
    // Held until the returned list has been copied, because found points into the map that store
    // may change.
    std::lock_guard lock(m_lock);
    const auto found = m_kept.constFind(connector);
    // Notes an hour old or more count as missing: at 3,599,999 ms they are still used, at
    // 3,600,000 ms they are not.
    if (found == m_kept.cend() || found->first.msecsTo(now) >= 3600 * 1000)
        return std::nullopt;
    // May be an empty list, which means the token was looked at and there was nothing to say. That
    // differs from nullopt, which tells the caller to ask again.
    return found->second;
}

void VercelTokenNotes::store(const QString &connector, const QDateTime &at, const QStringList &notes)
{
    // Inserting replaces the connector's earlier entry and restarts its hour.
    std::lock_guard lock(m_lock);
    m_kept.insert(connector, {at, notes});
}

namespace {

// An absent TEAM cell, or one that KeyValueFilters does not accept as a name, gives no team, and
// the item is then loaded without one.
std::optional<QString> vercelRowTeam(const SavedFields &row)
{
    const auto team = row[u"TEAM"_s];
    return team && KeyValueFilters::isName(*team) ? team : std::nullopt;
}

// Lowers everything first, so "PRODUCTION" becomes "Production". It splits on spaces only, so
// "pre-production" becomes "Pre-production", and doubled spaces survive because empty words are
// joined back.
QString vercelTitleCase(const QString &text)
{
    QStringList words = text.toLower().split(u' ');
    for (QString &word : words) {
        if (!word.isEmpty())
            word = word.left(1).toUpper() + word.mid(1);
    }
    return words.join(u' ');
}

struct VercelTokenWire : Wire::Record<VercelTokenWire> {
    struct Scope : Wire::Record<Scope> {
        std::optional<QString> type, teamId;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"type", &Scope::type), Wire::field(u"teamId", &Scope::teamId)); }
    };
    std::optional<double> expiresAt;
    // Kept as a raw JSON value because metadata only asks whether it is there, so its form does
    // not matter.
    std::optional<JSONValue> leakedAt;
    std::optional<QList<Scope>> scopes;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"expiresAt", &VercelTokenWire::expiresAt),
                            Wire::field(u"leakedAt", &VercelTokenWire::leakedAt),
                            Wire::field(u"scopes", &VercelTokenWire::scopes));
    }
};

struct VercelTokenReply : Wire::Record<VercelTokenReply> {
    VercelTokenWire token;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"token", &VercelTokenReply::token)); }
};

// Used both for the entries of the team list and for the single team that identity looks up. Only
// the id is required, so readers need a fallback for slug and name.
struct VercelTeam : Wire::Record<VercelTeam> {
    QString id;
    std::optional<QString> slug, name;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &VercelTeam::id), Wire::field(u"slug", &VercelTeam::slug),
                            Wire::field(u"name", &VercelTeam::name));
    }
};

// Carries pagination and items() because teams are read across pages with VercelAPI::pages.
// VercelProjectPage has neither, since projects are read with a single request.
struct VercelTeamPage : Wire::Record<VercelTeamPage> {
    QList<VercelTeam> teams;
    std::optional<VercelPagination> pagination;
    const QList<VercelTeam> &items() const { return teams; }
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"teams", &VercelTeamPage::teams), Wire::field(u"pagination", &VercelTeamPage::pagination));
    }
};

struct VercelProject : Wire::Record<VercelProject> {
    QString id, name;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"id", &VercelProject::id), Wire::field(u"name", &VercelProject::name)); }
};

struct VercelProjectPage : Wire::Record<VercelProjectPage> {
    QList<VercelProject> projects;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"projects", &VercelProjectPage::projects)); }
};

// Makes one request and follows no further pages, so the caller's limit bounds the result. The
// team given here only goes into the "team …" text handed to the client; the caller has to put it
// in the query too, as vercelProjectChoices does.
QList<VercelProject> vercelProjects(const VercelClient &client, const QList<URLEncoding::QueryItem> &query,
                                    const std::optional<QString> &team)
{
    return client.get<VercelProjectPage>(u"v10/projects"_s, query, team ? std::optional(u"team "_s + *team) : std::nullopt)
        .projects;
}


// The projects fact and the watching fact of a monitor's filters.
QList<ItemDetailFact> vercelCard(const VercelFilters &filters, const QStringList &watching)
{
    // With team acme and no projects this reads "acme / all projects"; with web and api it reads
    // "acme / web, api". Without a team it is "web, api" or, with nothing chosen, "All projects"
    // with a capital because it then starts the text.
    QString projects = filters.projects.isEmpty() ? u"all projects"_s : filters.projects.join(u", "_s);
    if (filters.team)
        projects = *filters.team + u" / "_s + projects;
    else if (filters.projects.isEmpty())
        projects = u"All projects"_s;
    // The label is singular for exactly one project. An empty list means all projects and so takes
    // the plural.
    return {{filters.projects.size() == 1 ? u"Project"_s : u"Projects"_s, projects},
            {u"Watching"_s, watching.join(u" \u00B7 "_s)}};
}

// Parses the text again, so the card follows the same defaults as the monitor. "target:production
// branch:main" gives "Failed · Production · main", the state coming from the default.
QList<ItemDetailFact> vercelDeploymentsCard(const QString &text)
{
    const VercelFilters filters(VercelQueries::deployments(), text);
    QStringList states;
    // The error state is shown as "Failed" whatever its letter case; the other states go through
    // the shared readable names.
    for (const QString &state : filters.states)
        states.append(state.toLower() == u"error"_s ? u"Failed"_s : VercelNames::readable(state));
    QStringList watching{states.join(u", "_s)};
    if (filters.target)
        watching.append(vercelTitleCase(*filters.target));
    if (filters.branch)
        watching.append(*filters.branch);
    if (filters.checksFailed)
        watching.append(u"Checks failed"_s);
    return vercelCard(filters, watching);
}

// Speaks of the threshold in minutes, as the filters hold it, while the monitor itself is given
// seconds.
QList<ItemDetailFact> vercelStuckCard(const QString &text)
{
    const VercelFilters filters(VercelQueries::stuck(), text);
    QStringList watching{u"Stuck over "_s + Durations::spoken(filters.stuckMinutes)};
    if (filters.target)
        watching.append(vercelTitleCase(*filters.target));
    return vercelCard(filters, watching);
}

// An empty query gives "Misconfigured · Unverified", and "cert:14d" adds "certs under 14 days" to
// the end.
QList<ItemDetailFact> vercelDomainsCard(const QString &text)
{
    const VercelFilters filters(VercelQueries::domains(), text);
    QStringList watching;
    for (const QString &problem : filters.problems)
        watching.append(vercelTitleCase(problem));
    if (filters.certDays)
        watching.append(u"certs under "_s + QString::number(*filters.certDays) + u" days"_s);
    return vercelCard(filters, watching);
}

QList<Choice> vercelTeams(const VercelClient &client, const ChoiceList &, const QString &)
{
    QList<Choice> choices;
    // The limit of 100 is per page, and the further pages are gathered by VercelAPI::pages.
    for (const VercelTeam &team :
         VercelAPI::pages<VercelTeamPage>(client, u"v2/teams"_s, {{u"limit"_s, u"100"_s}}, std::nullopt).items) {
        // The slug is preferred as the chosen value, and the id stands in when there is none. The
        // label falls back the same way, so a team with neither slug nor name shows its id.
        const QString id = team.slug.value_or(team.id);
        choices.append({id, team.name.value_or(id), team.slug});
    }
    return choices;
}

QList<Choice> vercelProjectChoices(const VercelClient &client, const ChoiceList &list, const QString &)
{
    // The picker's surroundings hold the team field as text, where empty means not chosen. It
    // becomes nullopt so that an empty team name is not sent.
    const QString teamValue = list.within.value(u"team"_s);
    const std::optional<QString> team = teamValue.isEmpty() ? std::nullopt : std::optional(teamValue);
    // Only the first 20 projects are offered. A project beyond them is reached by typing, which
    // sends the search text to the service.
    QList<URLEncoding::QueryItem> query{{u"limit"_s, u"20"_s}};
    query.append(VercelAPI::team(team));
    if (!list.search.isEmpty())
        query.append({u"search"_s, list.search});
    QList<Choice> choices;
    // The name serves as both value and label, because that is what the project word in a query
    // holds.
    for (const VercelProject &project : vercelProjects(client, query, team))
        choices.append({project.name, project.name, std::nullopt});
    return choices;
}

QList<ConnectorField> vercelFields()
{
    // Built from webHost, as is the link of the token field below, so the written directions and
    // the link lead to the same site.
    const QString hint = u"Create a token at "_s + VercelNames::webHost()
                         + u" \u203A Account Settings \u203A Tokens.\n"_s
                           u"- Scope: Full Account, a team, or one project: whichever holds the projects you monitor.\n"_s
                           u"- Expiration: pick one.\n"_s
                           u"Quenlark only reads deployments and domains with it."_s;
    return {
        ConnectorField(u"name"_s, u"Connector name"_s, u"vercel"_s, u"What monitors call it."_s,
                       ConnectorField::Kind::identifier(), true, std::nullopt, u"Account"_s),
        ConnectorField(u"token"_s, u"Access token"_s, u"vcp_\u2026"_s, hint, ConnectorField::Kind::secret(), true,
                       QUrl(u"https://"_s + VercelNames::webHost() + u"/account/settings/tokens"_s), u"Access"_s),
    };
}

} // namespace

// The clock goes to the base class and is read back through now(). The token notes sit behind a
// shared pointer, which lets the const afterRun store into them. The kinds are handed over as a
// function, not as a finished table.
VercelProvider::VercelProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NowFunction now)
    : ListingServiceProvider(std::move(store),
                             {.id = u"vercel"_s,
                              .name = u"Vercel"_s,
                              .queryLanguage = u"Vercel filters"_s,
                              .suggestedName = u"vercel"_s,
                              .connector = ServiceConnector::fixedHost(VercelNames::apiBase(), VercelNames::webHost(),
                                                                       u"access token"_s),
                              .fields = vercelFields(),
                              .kinds = &kinds,
                              .pickers = {{u"teams"_s, vercelTeams}, {u"projects"_s, vercelProjectChoices}},
                              .now = std::move(now)}),
      m_http(std::move(http)), m_tokenNotes(std::make_shared<VercelTokenNotes>())
{
}

const KindTable<VercelClient> &VercelProvider::kinds()
{
    using SignIn = std::function<VercelClient()>;
    // Built once, on the first call, and shared by reference afterwards. Each entry holds, in
    // order, the kind's description, the maker of its monitor, its card, the item made from a
    // saved row alone, the item loaded with a client, and the columns that loader dereferences.
    // Keep that last list in step with the loader.
    static const KindTable<VercelClient> table(
        {
            {MonitorKind{
                 .id = VercelKindIDs::deployments(),
                 .title = u"Deployments"_s,
                 .subtitle = u"A deployment fails, goes live or is canceled."_s,
                 .symbol = u"arrowtriangle.up"_s,
                 .identityColumns = {u"ID"_s},
                 .queryPlaceholder = u"project:web target:production"_s,
                 .queryHint = u"Optionally team:, project: (one or more), target:production or preview, state: (error "_s
                              u"unless given; also canceled, ready, building, queued, initializing, blocked), branch: "_s
                              u"and checks:failed. Deployments of the last 7 days."_s,
                 .noun = {u"deployment"_s, u"deployments"_s},
                 .rowLine = u"{PROJECT} {STATE} on {BRANCH}"_s},
             [](const QString &text, const QDateTime &now) -> std::unique_ptr<VercelMonitor> {
                 // No threshold is passed, which is what sets this kind apart from stuck builds;
                 // both run the same class.
                 return std::make_unique<VercelDeployments>(VercelFilters(VercelQueries::deployments(), text),
                                                            std::nullopt, now);
             },
             vercelDeploymentsCard, [](const SavedFields &row) { return VercelItems::deployment(row, false); },
             [](const SavedFields &row, const SignIn &signIn) {
                 // The client is made only when this loader runs, by calling signIn. The age is
                 // measured against the system clock at that moment, not against the time of the
                 // check that saved the row.
                 return VercelItems::deployment(*row[u"ID"_s], vercelRowTeam(row), false, signIn(),
                                                QDateTime::currentDateTimeUtc());
             },
             {u"ID"_s}},
            {MonitorKind{.id = VercelKindIDs::stuck(),
                         .title = u"Stuck builds"_s,
                         .subtitle = u"A deployment queued or building for too long."_s,
                         .symbol = u"hourglass"_s,
                         .identityColumns = {u"ID"_s},
                         .queryPlaceholder = u"project:web for:20m"_s,
                         .queryHint = u"Optionally team:, project: (one or more), target:production or preview, and "_s
                                      u"for: from 5m to 12h (20m unless given)."_s,
                         .noun = {u"stuck build"_s, u"stuck builds"_s},
                         .rowLine = u"{PROJECT} {STATE} on {BRANCH}"_s},
             [](const QString &text, const QDateTime &now) -> std::unique_ptr<VercelMonitor> {
                 VercelFilters filters(VercelQueries::stuck(), text);
                 // Has to be worked out before the filters are moved into the monitor on the next
                 // statement. The default 20 minutes gives 1200.0 seconds.
                 const double threshold = double(filters.stuckMinutes) * 60.0;
                 return std::make_unique<VercelDeployments>(std::move(filters), threshold, now);
             },
             vercelStuckCard, [](const SavedFields &row) { return VercelItems::deployment(row, true); },
             [](const SavedFields &row, const SignIn &signIn) {
                 // The same loader as for deployments, with the flag set to mark the item as a
                 // stuck build.
                 return VercelItems::deployment(*row[u"ID"_s], vercelRowTeam(row), true, signIn(),
                                                QDateTime::currentDateTimeUtc());
             },
             {u"ID"_s}},
            {MonitorKind{.id = VercelKindIDs::domains(),
                         .title = u"Domain problems"_s,
                         .subtitle = u"A project domain misconfigured, unverified or with a certificate expiring."_s,
                         .symbol = u"globe.badge.chevron.backward"_s,
                         .identityColumns = {u"DOMAIN"_s, u"PROBLEM"_s},
                         .queryPlaceholder = u"project:web"_s,
                         .queryHint = u"project:, one or more; optionally team:, problem:misconfigured,unverified "_s
                                      u"(both unless given) and cert:14d for certificates expiring within that many "_s
                                      u"days."_s,
                         .noun = {u"domain problem"_s, u"domain problems"_s},
                         .rowLine = u"{DOMAIN} {PROBLEM}"_s},
             [](const QString &text, const QDateTime &now) -> std::unique_ptr<VercelMonitor> {
                 // The monitor parses the text in its constructor, so a query it refuses fails
                 // here, before run is called.
                 return std::make_unique<VercelDomains>(text, now);
             },
             vercelDomainsCard, [](const SavedFields &row) { return VercelItems::domain(row); },
             [](const SavedFields &row, const SignIn &signIn) {
                 // The whole saved row goes along with the domain, project and team. PROJECT is
                 // needed here although it is not among the identity columns, so it is listed with
                 // DOMAIN at the end of the entry.
                 return VercelItems::domain(*row[u"DOMAIN"_s], *row[u"PROJECT"_s], vercelRowTeam(row), row, signIn());
             },
             {u"PROJECT"_s, u"DOMAIN"_s}},
        },
        KindErrors<VercelError>{u"Vercel item"_s});
    return table;
}

VercelClient VercelProvider::session(const SignIn &signIn) const
{
    // Makes a new client for each sign-in, while the HTTP layer underneath is the provider's own
    // and is shared by all of them.
    return VercelAPI::client(signIn.token, m_http);
}

// Gives nullopt in one case only, when the service does not allow the token to read its own
// description. Any other failure is passed on, and the callers differ: afterRun swallows it,
// identity lets it fail the test.
std::optional<VercelProvider::TokenMetadata> VercelProvider::metadata(const VercelClient &client)
{
    try {
        const auto reply = client.get<VercelTokenReply>(u"v5/user/tokens/current"_s, {}, std::nullopt);
        TokenMetadata metadata;
        metadata.expiresAt = reply.token.expiresAt;
        // The presence of the field is the whole answer; its value is not read.
        metadata.leaked = reply.token.leakedAt.has_value();
        // A reply without scopes is treated as an empty list, which identity later shows as a full
        // account.
        for (const auto &scope : reply.token.scopes.value_or(QList<VercelTokenWire::Scope>()))
            metadata.scopes.append({scope.type, scope.teamId});
        return metadata;
    } catch (const VercelError &error) {
        if (error.kind() == VercelErrorKind::notAllowed)
            return std::nullopt;
        throw;
    }
}

// One set of facts, two tones. A connector test always states the expiry, while a check speaks up
// only when it is near; the leak warning appears in both.
QStringList VercelProvider::notes(const TokenMetadata &metadata, const QDateTime &now, bool forTest)
{
    QStringList notes;
    // The value is in milliseconds since the epoch. The bounds keep the conversion to qint64
    // within range, and an absent, zero or out-of-bounds value is handled as no expiration.
    if (metadata.expiresAt && *metadata.expiresAt > 0 && *metadata.expiresAt < 1e17) {
        const QDateTime expiry = QDateTime::fromMSecsSinceEpoch(qint64(*metadata.expiresAt), QTimeZone::utc());
        // The conversion drops the fraction: 6 days 23 hours gives 6 and warns, while exactly 7
        // days gives 7 and stays quiet.
        const qint64 days = qint64(double(now.msecsTo(expiry)) / 1000.0 / 86400.0);
        if (forTest) {
            notes.append(u"expires "_s + QLocale().toString(expiry.toLocalTime().date(), QLocale::ShortFormat));
        } else if (days <= 6) {
            // A token already past its expiry has a zero or negative count, shown as "0 days".
            const qint64 shown = std::max<qint64>(days, 0);
            notes.append(u"Token expires in "_s + QString::number(shown) + (shown == 1 ? u" day"_s : u" days"_s)
                         + u": create a new one at "_s + VercelNames::tokenPage() + u"."_s);
        }
    } else if (forTest) {
        notes.append(u"never expires: set an expiration when you next create one"_s);
    }
    if (metadata.leaked)
        notes.append(u"Vercel marked this token as leaked: revoke it at "_s + VercelNames::tokenPage() + u"."_s);
    return notes;
}

// Adds the token's notes to an answer that is already complete. Kept notes are used as they are;
// otherwise the token is asked about once and the outcome is kept.
void VercelProvider::afterRun(QueryAnswer &answer, const VercelClient &client, const QString &connector) const
{
    // The local names now and notes hide the methods of the same name, hence the this-> in the
    // calls.
    const QDateTime now = this->now();
    if (const auto kept = m_tokenNotes->notes(connector, now)) {
        answer.warnings.append(*kept);
        return;
    }
    QStringList notes;
    try {
        if (const auto described = metadata(client))
            notes = this->notes(*described, now, false);
    } catch (const std::exception &) {
        // A check never fails over its token's description; the hour's wait stands.
    }
    // Runs after a failure or a missing description too, storing an empty list. The lookup above
    // then finds an entry, so a token that cannot be described does not cost a request on every
    // check.
    m_tokenNotes->store(connector, now, notes);
    answer.warnings.append(notes);
}

// Builds the lines shown for a connector test: who the token belongs to, what it reaches, then its
// expiry and leak notes. The token's description is fetched outside the try below, so a failure
// other than notAllowed ends the test at once.
ConnectorIdentity VercelProvider::identity(const VercelClient &client) const
{
    const std::optional<TokenMetadata> described = metadata(client);
    struct SoftBlock : Wire::Record<SoftBlock> {
        std::optional<QString> reason;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"reason", &SoftBlock::reason)); }
    };
    struct User : Wire::Record<User> {
        std::optional<QString> username, email;
        std::optional<SoftBlock> softBlock;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"username", &User::username), Wire::field(u"email", &User::email),
                                Wire::field(u"softBlock", &User::softBlock));
        }
    };
    struct UserReply : Wire::Record<UserReply> {
        User user;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"user", &UserReply::user)); }
    };
    QStringList lines;
    try {
        const User user = client.get<UserReply>(u"v2/user"_s, {}, std::nullopt).user;
        QStringList who;
        // Username and email are joined when both are there, and one alone appears without the
        // separator.
        for (const auto &part : {user.username, user.email}) {
            if (part)
                who.append(*part);
        }
        lines.append(who.join(u" \u00B7 "_s));
        // Stands unless a team scope with an id is found, which includes the case where the token
        // could not be described.
        QString scopeLine = u"Scope: Full Account"_s;
        if (described) {
            for (const TokenMetadata::Scope &scope : described->scopes) {
                // A scope without a type compares unequal to "team" and is skipped as well. The
                // first team scope settles the matter, since the loop ends after it even when it
                // carries no id.
                if (scope.type != u"team"_s)
                    continue;
                if (scope.teamId) {
                    // The id is the fallback name. Looking up the slug is only for readability, so
                    // a failure there is swallowed and the line shows the id.
                    QString name = *scope.teamId;
                    try {
                        const auto team = client.get<VercelTeam>(QStringList{u"v2"_s, u"teams"_s, *scope.teamId}, {},
                                                                 std::nullopt);
                        if (team.slug)
                            name = *team.slug;
                    } catch (const std::exception &) {
                    }
                    scopeLine = u"Scope: team "_s + name;
                }
                break;
            }
        }
        lines.append(scopeLine);
        // A block without a reason adds no line.
        if (user.softBlock && user.softBlock->reason)
            lines.append(u"Vercel has paused this account: "_s + VercelNames::readable(*user.softBlock->reason) + u"."_s);
    } catch (const VercelError &error) {
        // Only a refusal to read the user leads to the project fallback; other errors fail the
        // test. The user request comes before the first append, so a refusal there leaves lines
        // empty.
        if (error.kind() != VercelErrorKind::notAllowed)
            throw;
        // One project is enough, as only its name is shown. If this request fails too, the error
        // leaves identity and the test fails. An empty list still passes, with the project given
        // as "unknown".
        const QList<VercelProject> projects = vercelProjects(client, {{u"limit"_s, u"1"_s}}, std::nullopt);
        lines.append(u"Project-scoped token"_s);
        lines.append(u"Scope: project "_s + (projects.isEmpty() ? u"unknown"_s : projects.first().name));
    }
    // Asks for the test wording, so the expiry date or the advice to set one is always part of the
    // answer when the token could be described.
    if (described)
        lines.append(notes(*described, now(), true));
    return ConnectorIdentity{lines, std::nullopt};
}

