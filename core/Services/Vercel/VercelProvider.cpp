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
    std::lock_guard lock(m_lock);
    const auto found = m_kept.constFind(connector);
    if (found == m_kept.cend() || found->first.msecsTo(now) >= 3600 * 1000)
        return std::nullopt;
    return found->second;
}

void VercelTokenNotes::store(const QString &connector, const QDateTime &at, const QStringList &notes)
{
    std::lock_guard lock(m_lock);
    m_kept.insert(connector, {at, notes});
}

namespace {

MonitorKind vercelKind(const QString &id, const QString &title, const QString &subtitle, const QString &symbol,
                       QStringList identity, const QString &placeholder, const QString &hint, MonitorKind::Noun noun,
                       const QString &rowLine)
{
    MonitorKind k;
    k.provider = u"vercel"_s;
    k.id = id;
    k.title = title;
    k.subtitle = subtitle;
    k.symbol = symbol;
    k.identityColumns = std::move(identity);
    k.queryPlaceholder = placeholder;
    k.queryHint = hint;
    k.noun = std::move(noun);
    k.defaultAlert = AlertRule::newRows();
    k.rowLine = rowLine;
    return k;
}

[[noreturn]] void vercelUnknownRow()
{
    throw VercelError::invalid(u"This alert's row does not say which Vercel item it is."_s);
}

std::optional<QString> vercelRowTeam(const SavedFields &row)
{
    const auto team = row[u"TEAM"_s];
    return team && KeyValueFilters::isName(*team) ? team : std::nullopt;
}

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

struct VercelTeam : Wire::Record<VercelTeam> {
    QString id;
    std::optional<QString> slug, name;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &VercelTeam::id), Wire::field(u"slug", &VercelTeam::slug),
                            Wire::field(u"name", &VercelTeam::name));
    }
};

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

QList<VercelProject> vercelProjects(const VercelClient &client, const QList<URLEncoding::QueryItem> &query,
                                    const std::optional<QString> &team)
{
    return client.get<VercelProjectPage>(u"v10/projects"_s, query, team ? std::optional(u"team "_s + *team) : std::nullopt)
        .projects;
}

} // namespace

VercelProvider::VercelProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NowFunction now)
    : TokenConnectorProvider(std::move(store)), m_http(std::move(http)), m_now(std::move(now)),
      m_tokenNotes(std::make_shared<VercelTokenNotes>())
{
}

const MonitorKind &VercelProvider::deployments()
{
    static const MonitorKind kind = vercelKind(
        VercelKindIDs::deployments(), u"Deployments"_s, u"A deployment fails, goes live or is canceled."_s,
        u"arrowtriangle.up"_s, {u"ID"_s}, u"project:web target:production"_s,
        u"Optionally team:, project: (one or more), target:production or preview, state: (error unless given; also "_s
        u"canceled, ready, building, queued, initializing, blocked), branch: and checks:failed. Deployments of the "_s
        u"last 7 days."_s,
        {u"deployment"_s, u"deployments"_s}, u"{PROJECT} {STATE} on {BRANCH}"_s);
    return kind;
}

const MonitorKind &VercelProvider::stuck()
{
    static const MonitorKind kind = vercelKind(
        VercelKindIDs::stuck(), u"Stuck builds"_s, u"A deployment queued or building for too long."_s, u"hourglass"_s,
        {u"ID"_s}, u"project:web for:20m"_s,
        u"Optionally team:, project: (one or more), target:production or preview, and for: from 5m to 12h (20m "_s
        u"unless given)."_s,
        {u"stuck build"_s, u"stuck builds"_s}, u"{PROJECT} {STATE} on {BRANCH}"_s);
    return kind;
}

const MonitorKind &VercelProvider::domains()
{
    static const MonitorKind kind = vercelKind(
        VercelKindIDs::domains(), u"Domain problems"_s,
        u"A project domain misconfigured, unverified or with a certificate expiring."_s,
        u"globe.badge.chevron.backward"_s, {u"DOMAIN"_s, u"PROBLEM"_s}, u"project:web"_s,
        u"project:, one or more; optionally team:, problem:misconfigured,unverified (both unless given) and cert:14d "_s
        u"for certificates expiring within that many days."_s,
        {u"domain problem"_s, u"domain problems"_s}, u"{DOMAIN} {PROBLEM}"_s);
    return kind;
}

const KindTable<VercelClient> &VercelProvider::kinds()
{
    using Maker = std::function<VercelClient()>;
    static const KindTable<VercelClient> table(
        {
            {&deployments,
             [](const QString &text, const QDateTime &now) -> std::unique_ptr<VercelMonitor> {
                 return std::make_unique<VercelDeployments>(VercelFilters(VercelKindIDs::deployments(), text),
                                                            std::nullopt, now);
             },
             {}, [](const SavedFields &row) { return VercelItems::deployment(row, false); },
             [](const SavedFields &row, const Maker &signIn) {
                 const auto id = row[u"ID"_s];
                 if (!id || !KeyValueFilters::isName(*id))
                     vercelUnknownRow();
                 return VercelItems::deployment(*id, vercelRowTeam(row), false, signIn(),
                                                QDateTime::currentDateTimeUtc());
             }},
            {&stuck,
             [](const QString &text, const QDateTime &now) -> std::unique_ptr<VercelMonitor> {
                 VercelFilters filters(VercelKindIDs::stuck(), text);
                 const double threshold = double(filters.stuckMinutes) * 60.0;
                 return std::make_unique<VercelDeployments>(std::move(filters), threshold, now);
             },
             {}, [](const SavedFields &row) { return VercelItems::deployment(row, true); },
             [](const SavedFields &row, const Maker &signIn) {
                 const auto id = row[u"ID"_s];
                 if (!id || !KeyValueFilters::isName(*id))
                     vercelUnknownRow();
                 return VercelItems::deployment(*id, vercelRowTeam(row), true, signIn(),
                                                QDateTime::currentDateTimeUtc());
             }},
            {&domains,
             [](const QString &text, const QDateTime &now) -> std::unique_ptr<VercelMonitor> {
                 return std::make_unique<VercelDomains>(text, now);
             },
             {}, [](const SavedFields &row) { return VercelItems::domain(row); },
             [](const SavedFields &row, const Maker &signIn) {
                 const auto project = row[u"PROJECT"_s];
                 const auto domain = row[u"DOMAIN"_s];
                 if (!project || !KeyValueFilters::isName(*project) || !domain || !KeyValueFilters::isName(*domain))
                     vercelUnknownRow();
                 return VercelItems::domain(*domain, *project, vercelRowTeam(row), row, signIn());
             }},
        },
        [](const QString &kind) { throw VercelError::unknownKind(kind); });
    return table;
}

QString VercelProvider::id() const { return u"vercel"_s; }
QString VercelProvider::name() const { return u"Vercel"_s; }
QString VercelProvider::queryLanguage() const { return u"Vercel filters"_s; }
QList<MonitorKind> VercelProvider::monitorKinds() const { return kinds().monitorKinds(); }

QList<ConnectorField> VercelProvider::fields() const
{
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

QString VercelProvider::suggestedName(const FormValues &) const { return u"vercel"_s; }
QMap<QString, QString> VercelProvider::address(const FormValues &) const { return {{u"api"_s, VercelNames::apiBase()}}; }
QStringList VercelProvider::destinationFields() const { return {}; }
QString VercelProvider::tokenName() const { return u"access token"_s; }
void VercelProvider::refuse(const QString &sentence) const { throw VercelError::invalid(sentence); }

void VercelProvider::noConnector(const std::optional<QString> &name, const QStringList &available) const
{
    throw VercelError::noConnector(name, available);
}

std::optional<QString> VercelProvider::detail(const StoredConnector &) const { return VercelNames::webHost(); }

std::pair<VercelClient, QString> VercelProvider::client(const std::optional<QString> &connector) const
{
    const SignIn signedIn = signIn(connector);
    // Always the service's own address, whatever a connectors file says.
    return {VercelAPI::client(signedIn.token, m_http), signedIn.connector.name};
}

std::optional<VercelProvider::TokenMetadata> VercelProvider::metadata(const VercelClient &client)
{
    try {
        const auto reply = client.get<VercelTokenReply>(u"v5/user/tokens/current"_s, {}, std::nullopt);
        TokenMetadata metadata;
        metadata.expiresAt = reply.token.expiresAt;
        metadata.leaked = reply.token.leakedAt.has_value();
        for (const auto &scope : reply.token.scopes.value_or(QList<VercelTokenWire::Scope>()))
            metadata.scopes.append({scope.type, scope.teamId});
        return metadata;
    } catch (const VercelError &error) {
        if (error.kind() == VercelErrorKind::notAllowed)
            return std::nullopt;
        throw;
    }
}

QStringList VercelProvider::notes(const TokenMetadata &metadata, const QDateTime &now, bool forTest)
{
    QStringList notes;
    if (metadata.expiresAt && *metadata.expiresAt > 0 && *metadata.expiresAt < 1e17) {
        const QDateTime expiry = QDateTime::fromMSecsSinceEpoch(qint64(*metadata.expiresAt), QTimeZone::utc());
        const qint64 days = qint64(double(now.msecsTo(expiry)) / 1000.0 / 86400.0);
        if (forTest) {
            notes.append(u"expires "_s + QLocale().toString(expiry.toLocalTime().date(), QLocale::ShortFormat));
        } else if (days <= 6) {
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

QStringList VercelProvider::warnings(const QString &connector, const VercelClient &client) const
{
    const QDateTime now = m_now();
    if (const auto kept = m_tokenNotes->notes(connector, now))
        return *kept;
    QStringList notes;
    try {
        if (const auto described = metadata(client))
            notes = this->notes(*described, now, false);
    } catch (const std::exception &) {
        // A check never fails over its token's description; the hour's wait stands.
    }
    m_tokenNotes->store(connector, now, notes);
    return notes;
}

ConnectorIdentity VercelProvider::test(const FormValues &values) const
{
    const QString token = checkedToken(values);
    CheckScope check;
    const VercelClient client = VercelAPI::client(token, m_http);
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
        for (const auto &part : {user.username, user.email}) {
            if (part)
                who.append(*part);
        }
        lines.append(who.join(u" \u00B7 "_s));
        QString scopeLine = u"Scope: Full Account"_s;
        if (described) {
            for (const TokenMetadata::Scope &scope : described->scopes) {
                if (scope.type != u"team"_s)
                    continue;
                if (scope.teamId) {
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
        if (user.softBlock && user.softBlock->reason)
            lines.append(u"Vercel has paused this account: "_s + VercelNames::readable(*user.softBlock->reason) + u"."_s);
    } catch (const VercelError &error) {
        if (error.kind() != VercelErrorKind::notAllowed)
            throw;
        const QList<VercelProject> projects = vercelProjects(client, {{u"limit"_s, u"1"_s}}, std::nullopt);
        lines.append(u"Project-scoped token"_s);
        lines.append(u"Scope: project "_s + (projects.isEmpty() ? u"unknown"_s : projects.first().name));
    }
    if (described)
        lines.append(notes(*described, m_now(), true));
    return ConnectorIdentity{lines, std::nullopt};
}

QueryAnswer VercelProvider::run(const WatchDefinition &definition, const QString &) const
{
    std::optional<std::pair<VercelClient, QString>> made;
    QueryAnswer answer;
    answer.result = kinds().run(definition.kind, definition.body, m_now(), [&] {
        made.emplace(client(definition.connection));
        return made->first;
    });
    if (made)
        answer.warnings = warnings(made->second, made->first);
    return answer;
}

std::optional<QString> VercelProvider::queryProblem(const QString &kind, const QString &query) const
{
    return kinds().problem(kind, query, QDateTime::currentDateTimeUtc());
}

QList<ItemDetailFact> VercelProvider::context(const WatchDefinition &definition) const
{
    const QString line = Text::bodyOnOneLine(definition.body);
    std::optional<VercelFilters> filters;
    try {
        filters = VercelFilters(definition.kind, line);
    } catch (const QuenlarkError &) {
        if (line.isEmpty())
            return {};
        return {{u"Query"_s, line}};
    }
    QString projects = filters->projects.isEmpty() ? u"all projects"_s : filters->projects.join(u", "_s);
    if (filters->team)
        projects = *filters->team + u" / "_s + projects;
    else if (filters->projects.isEmpty())
        projects = u"All projects"_s;
    QStringList watching;
    if (definition.kind == VercelKindIDs::deployments()) {
        QStringList states;
        for (const QString &state : filters->states)
            states.append(state.toLower() == u"error"_s ? u"Failed"_s : VercelNames::readable(state));
        watching.append(states.join(u", "_s));
        if (filters->target)
            watching.append(vercelTitleCase(*filters->target));
        if (filters->branch)
            watching.append(*filters->branch);
        if (filters->checksFailed)
            watching.append(u"Checks failed"_s);
    } else if (definition.kind == VercelKindIDs::stuck()) {
        watching.append(u"Stuck over "_s + Durations::spoken(filters->stuckMinutes));
        if (filters->target)
            watching.append(vercelTitleCase(*filters->target));
    } else {
        for (const QString &problem : filters->problems)
            watching.append(vercelTitleCase(problem));
        if (filters->certDays)
            watching.append(u"certs under "_s + QString::number(*filters->certDays) + u" days"_s);
    }
    return {{filters->projects.size() == 1 ? u"Project"_s : u"Projects"_s, projects},
            {u"Watching"_s, watching.join(u" \u00B7 "_s)}};
}

QList<Choice> VercelProvider::choices(const ChoiceList &list, const std::optional<QString> &connector) const
{
    const auto [client, name] = this->client(connector);
    CheckScope check;
    QList<Choice> choices;
    if (list.name == u"teams"_s) {
        for (const VercelTeam &team : VercelAPI::pages<VercelTeamPage>(client, u"v2/teams"_s, {{u"limit"_s, u"100"_s}},
                                                                       std::nullopt).items) {
            const QString id = team.slug.value_or(team.id);
            choices.append({id, team.name.value_or(id), team.slug});
        }
        return choices;
    }
    if (list.name == u"projects"_s) {
        const QString teamValue = list.within.value(u"team"_s);
        const std::optional<QString> team = teamValue.isEmpty() ? std::nullopt : std::optional(teamValue);
        QList<URLEncoding::QueryItem> query{{u"limit"_s, u"20"_s}};
        query.append(VercelAPI::team(team));
        if (!list.search.isEmpty())
            query.append({u"search"_s, list.search});
        for (const VercelProject &project : vercelProjects(client, query, team))
            choices.append({project.name, project.name, std::nullopt});
        return choices;
    }
    throw VercelError::invalid(u"Vercel has no list named "_s + list.name + u"."_s);
}

std::optional<ItemDetail> VercelProvider::item(const SavedFieldValues &fields, const QString &kind) const
{
    return kinds().item(SavedFields(fields), kind);
}

ItemDetail VercelProvider::detail(const SavedFieldValues &fields, const QString &kind,
                                  const std::optional<QString> &connector) const
{
    return kinds().detail(SavedFields(fields), kind, [&] { return client(connector).first; });
}
