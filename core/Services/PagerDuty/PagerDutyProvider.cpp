#include "Services/PagerDuty/PagerDutyProvider.h"

#include "Connectors/NameCache.h"
#include "Connectors/WatchDefinition.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"
#include "Support/Whitespaces.h"

#include <QtCore/QCryptographicHash>

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------- memory

QString PagerDutyMemory::digest(const QString &token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

std::optional<PagerDutyAccount> PagerDutyMemory::tested(const QString &token) const
{
    if (token.isEmpty())
        return std::nullopt;
    const std::lock_guard lock(m_lock);
    const auto found = m_accounts.constFind(digest(token));
    return found == m_accounts.cend() ? std::nullopt : std::optional(*found);
}

void PagerDutyMemory::rememberTested(const PagerDutyAccount &account, const QString &token)
{
    const std::lock_guard lock(m_lock);
    m_accounts.insert(digest(token), account);
}

std::optional<PagerDutyUser> PagerDutyMemory::user(const QString &key, const QDateTime &now) const
{
    const std::lock_guard lock(m_lock);
    const auto found = m_users.constFind(key);
    if (found == m_users.cend() || found->second.secsTo(now) >= 600)
        return std::nullopt;
    return found->first;
}

void PagerDutyMemory::setUser(const QString &key, const PagerDutyUser &user, const QDateTime &read)
{
    const std::lock_guard lock(m_lock);
    m_users.insert(key, {user, read});
}

std::optional<PagerDutyRegion> PagerDutyMemory::region(const QString &key) const
{
    const std::lock_guard lock(m_lock);
    const auto found = m_regions.constFind(key);
    return found == m_regions.cend() ? std::nullopt : std::optional(*found);
}

void PagerDutyMemory::setRegion(const QString &key, PagerDutyRegion region)
{
    const std::lock_guard lock(m_lock);
    m_regions.insert(key, region);
}

// ---------------------------------------------------------------- kinds

namespace {

MonitorKind pagerDutyKind(PagerDutyKind which, const QString &title, const QString &subtitle, const QString &symbol,
                          QStringList identity, const QString &placeholder, const QString &hint,
                          std::optional<QString> freshness, MonitorKind::Noun noun, const QString &rowLine)
{
    MonitorKind k;
    k.provider = u"pagerduty"_s;
    k.id = PagerDutyKinds::rawValue(which);
    k.title = title;
    k.subtitle = subtitle;
    k.symbol = symbol;
    k.identityColumns = std::move(identity);
    k.queryPlaceholder = placeholder;
    k.queryHint = hint;
    k.freshnessColumn = std::move(freshness);
    k.noun = std::move(noun);
    k.defaultAlert = AlertRule::newRows();
    k.defaultInterval = 60;
    k.rowLine = rowLine;
    // The empty query means the kind's defaults where its filters allow it.
    try {
        (void)PagerDutyQuery(which, QString());
        k.emptyQueryAllowed = true;
    } catch (const QuenlarkError &) {
    }
    return k;
}

QString pagerDutyTrimmed(const QString &text) { return Text::trimmedWhitespaceAndNewlines(text); }

const NameCache::Thing pagerDutyService{u"service"_s};
const NameCache::Thing pagerDutyTeam{u"team"_s};
const NameCache::Thing pagerDutySchedule{u"schedule"_s};
const NameCache::Thing pagerDutyPolicy{u"policy"_s};

} // namespace

const MonitorKind &PagerDutyProvider::assigned()
{
    static const MonitorKind k = pagerDutyKind(
        PagerDutyKind::assigned, u"Assigned to me"_s, u"Incidents assigned to you, and escalated back to you."_s,
        u"person.crop.circle.badge.exclamationmark"_s, {u"ID"_s, u"ASSIGNED_AT"_s}, u"status:triggered,acknowledged"_s,
        u"status:triggered,acknowledged (the default), optionally urgency:high or low and service:PABC123."_s,
        std::nullopt, {u"incident"_s, u"incidents"_s}, u"#{NUMBER} {TITLE}"_s);
    return k;
}

const MonitorKind &PagerDutyProvider::incidents()
{
    static const MonitorKind k = pagerDutyKind(
        PagerDutyKind::incidents, u"Incidents"_s, u"Open incidents on your services or teams."_s, u"flame"_s, {u"ID"_s},
        u"team:mine status:triggered"_s,
        u"service:PABC123 or team:PABC123 (repeatable; team:mine for your teams), or scope:all; optionally "
        u"status:triggered,acknowledged,resolved and urgency:high or low. Resolved ones of the last 24 hours."_s,
        std::nullopt, {u"incident"_s, u"incidents"_s}, u"#{NUMBER} {TITLE}"_s);
    return k;
}

const MonitorKind &PagerDutyProvider::statusChanges()
{
    static const MonitorKind k = pagerDutyKind(
        PagerDutyKind::status, u"Status changes"_s, u"Triggered, acknowledged, resolved: each move alerts once."_s,
        u"arrow.triangle.swap"_s, {u"ID"_s, u"STATUS"_s}, u"team:mine"_s,
        u"service:, team: (team:mine) or scope:all; optionally status: and urgency:. Incidents of the last 24 hours."_s,
        u"CHANGED_AT"_s, {u"status change"_s, u"status changes"_s}, u"#{NUMBER} {TITLE}"_s);
    return k;
}

const MonitorKind &PagerDutyProvider::staleAcks()
{
    static const MonitorKind k = pagerDutyKind(
        PagerDutyKind::staleAcks, u"Acknowledged too long"_s, u"Acknowledged incidents nobody resolved."_s,
        u"hourglass"_s, {u"ID"_s, u"CHANGED_AT"_s}, u"older:30m team:mine"_s,
        u"older:30m (5m to 24h), and service:, team: (team:mine) or scope:all; optionally urgency:."_s, std::nullopt,
        {u"incident"_s, u"incidents"_s}, u"#{NUMBER} {TITLE}"_s);
    return k;
}

const MonitorKind &PagerDutyProvider::onCallNow()
{
    static const MonitorKind k = pagerDutyKind(
        PagerDutyKind::onCallNow, u"On call now"_s, u"Know when your shift starts, or ends."_s,
        u"phone.badge.waveform"_s, {u"POLICY_ID"_s, u"LEVEL"_s, u"START"_s}, u"user:me"_s,
        u"user:me; optionally policy:PABC123 or schedule:PABC123 to narrow it."_s, std::nullopt,
        {u"shift"_s, u"shifts"_s}, u"{POLICY} level {LEVEL}"_s);
    return k;
}

const MonitorKind &PagerDutyProvider::onCallNext()
{
    static const MonitorKind k = pagerDutyKind(
        PagerDutyKind::onCallNext, u"Shift starting soon"_s, u"A heads-up before you go on call."_s,
        u"calendar.badge.clock"_s, {u"POLICY_ID"_s, u"LEVEL"_s, u"START"_s}, u"within:1h"_s,
        u"within:1h (5m to 7d, longer than the check interval); optionally policy: or schedule:."_s, std::nullopt,
        {u"shift"_s, u"shifts"_s}, u"{POLICY} level {LEVEL}"_s);
    return k;
}

const MonitorKind &PagerDutyProvider::kind(PagerDutyKind which)
{
    switch (which) {
    case PagerDutyKind::assigned:
        return assigned();
    case PagerDutyKind::incidents:
        return incidents();
    case PagerDutyKind::status:
        return statusChanges();
    case PagerDutyKind::staleAcks:
        return staleAcks();
    case PagerDutyKind::onCallNow:
        return onCallNow();
    case PagerDutyKind::onCallNext:
        return onCallNext();
    }
    return assigned();
}

PagerDutyProvider::PagerDutyProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http,
                                     std::shared_ptr<PagerDutyMemory> memory, NowFunction now, QTimeZone timeZone)
    : m_store(std::move(store)), m_http(std::move(http)), m_memory(std::move(memory)), m_now(std::move(now)),
      m_timeZone(std::move(timeZone))
{
}

QString PagerDutyProvider::id() const { return u"pagerduty"_s; }
QString PagerDutyProvider::name() const { return u"PagerDuty"_s; }
QString PagerDutyProvider::queryLanguage() const { return u"PagerDuty filters"_s; }

QList<MonitorKind> PagerDutyProvider::monitorKinds() const
{
    QList<MonitorKind> list;
    for (const PagerDutyKind which : PagerDutyKinds::allCases())
        list.append(kind(which));
    return list;
}

QList<ConnectorField> PagerDutyProvider::fields() const
{
    return {ConnectorField(u"name"_s, u"Connector name"_s, u"pagerduty"_s, u"What monitors call it."_s,
                           ConnectorField::Kind::identifier(), true, std::nullopt, u"Account"_s),
            ConnectorField(u"token"_s, u"User API token"_s, u"Paste the token"_s,
                           u"Create a user API token in PagerDuty: your avatar \u203A My Profile \u203A User Settings "
                           u"\u203A Create API User Token.\nThe token acts as you, with your permissions: monitors see "
                           u"the incidents, services, teams and on-call schedules you can see."_s,
                           ConnectorField::Kind::secret(), true, std::nullopt, u"Access"_s)};
}

QList<Connector> PagerDutyProvider::connectors() const
{
    QList<Connector> list;
    for (const StoredConnector &stored : m_store.connectors(id())) {
        std::optional<QString> problem;
        if (stored.settings.contains(u"api"_s) && !PagerDutyRegions::fromAPI(stored.settings.value(u"api"_s)))
            problem = u"Its API address is not PagerDuty's. Add it again."_s;
        const std::optional<QString> web =
            stored.settings.contains(u"web"_s) ? std::optional(stored.settings.value(u"web"_s)) : std::nullopt;
        list.append(Connector{id(), stored.name, web, stored.isDefault, problem});
    }
    return list;
}

QString PagerDutyProvider::suggestedName(const FormValues &values) const
{
    const auto account = m_memory->tested(pagerDutyTrimmed(values.value(u"token"_s)));
    if (account && account->web) {
        const QStringList pieces = account->web->split(u'.', Qt::SkipEmptyParts);
        if (!pieces.isEmpty()) {
            QString name = pieces.first();
            for (QChar &c : name) {
                if (!c.isLetterOrNumber() && c != u'-')
                    c = u'_';
            }
            return name;
        }
    }
    return u"pagerduty"_s;
}

ConnectorDraft PagerDutyProvider::draft(const FormValues &values, const QList<StoredConnector> &others) const
{
    const QString token = pagerDutyTrimmed(values.value(u"token"_s));
    if (auto problem = FormValueChecks::secretProblem(token, u"User API token"_s))
        throw PagerDutyError::invalid(*problem);
    const QString name = pagerDutyTrimmed(values.value(u"name"_s));
    if (auto problem = LocalConnectorStore::nameProblem(name, others))
        throw PagerDutyError::invalid(*problem);
    ConnectorDraft draft;
    draft.connector.provider = id();
    draft.connector.name = name;
    if (const auto account = m_memory->tested(token)) {
        draft.connector.settings.insert(u"api"_s, PagerDutyRegions::apiText(account->region));
        draft.connector.settings.insert(u"region"_s, PagerDutyRegions::rawValue(account->region));
        if (account->web)
            draft.connector.settings.insert(u"web"_s, *account->web);
    }
    draft.secret = token;
    return draft;
}

std::pair<PagerDutyRegion, PagerDutyMe> PagerDutyProvider::whoAmI(const QString &token,
                                                                   std::shared_ptr<HTTPFetching> http)
{
    try {
        return {PagerDutyRegion::us, PagerDutyAPI::me(PagerDutyAPI::client(token, PagerDutyRegion::us, http))};
    } catch (const PagerDutyError &error) {
        if (error.kind() != PagerDutyError::Kind::unauthorized)
            throw;
    }
    return {PagerDutyRegion::eu, PagerDutyAPI::me(PagerDutyAPI::client(token, PagerDutyRegion::eu, http))};
}

ConnectorIdentity PagerDutyProvider::test(const FormValues &values) const
{
    const QString token = pagerDutyTrimmed(values.value(u"token"_s));
    if (auto problem = FormValueChecks::secretProblem(token, u"User API token"_s))
        throw PagerDutyError::invalid(*problem);
    CheckScope check;
    const auto [probed, me] = whoAmI(token, m_http);
    std::optional<QString> web;
    if (me.user.htmlUrl) {
        const QUrl link(*me.user.htmlUrl, QUrl::StrictMode);
        if (link.isValid() && !link.host().isEmpty())
            web = link.host().toLower();
    }
    // The token was accepted by the probed region's API: that is the region
    // every check must use. A web address that says otherwise is only noted,
    // never saved in its place (the other region would refuse the token).
    std::optional<QString> mismatch;
    if (web) {
        const PagerDutyRegion fromWeb =
            web->endsWith(u'.' + PagerDutyRegions::euWebDomain()) ? PagerDutyRegion::eu : PagerDutyRegion::us;
        if (fromWeb != probed)
            mismatch = u"The web address "_s + *web + u" reads as the "_s
                       + (fromWeb == PagerDutyRegion::eu ? u"EU"_s : u"US"_s) + u" region, but the token was accepted in the "_s
                       + (probed == PagerDutyRegion::eu ? u"EU"_s : u"US"_s) + u" region, which monitors use."_s;
    }
    m_memory->rememberTested(PagerDutyAccount{probed, web}, token);
    QStringList summary;
    for (const std::optional<QString> &line : {me.user.name, me.user.email, web}) {
        if (line && !line->isEmpty())
            summary.append(*line);
    }
    summary.append(probed == PagerDutyRegion::eu ? u"EU region"_s : u"US region"_s);
    if (me.user.role && !me.user.role->isEmpty())
        summary.append(u"role: "_s + *me.user.role);
    if (mismatch)
        summary.append(*mismatch);
    return ConnectorIdentity{summary, std::nullopt};
}

PagerDutyProvider::Connection PagerDutyProvider::connection(const std::optional<QString> &connectorName) const
{
    const auto stored = m_store.connector(id(), connectorName);
    if (!stored) {
        QStringList names;
        for (const StoredConnector &each : m_store.connectors(id()))
            names.append(each.name);
        throw PagerDutyError::noConnector(connectorName, names);
    }
    const QString token = m_store.secret(*stored);
    const QString key = PagerDutyMemory::digest(token);
    const QString place = stored->settings.contains(u"web"_s) ? stored->settings.value(u"web"_s) : stored->name;
    PagerDutyRegion region = PagerDutyRegion::us;
    if (stored->settings.contains(u"api"_s)) {
        const auto saved = PagerDutyRegions::fromAPI(stored->settings.value(u"api"_s));
        if (!saved)
            throw PagerDutyError::invalid(u"PagerDuty connector \""_s + stored->name
                                          + u"\": its API address is not PagerDuty's. Add it again."_s);
        region = *saved;
    } else if (const auto remembered = m_memory->region(key)) {
        region = *remembered;
    } else {
        region = whoAmI(token, m_http).first;
        m_memory->setRegion(key, region);
    }
    return Connection{key, place, PagerDutyAPI::client(token, region, m_http)};
}

namespace {

struct PagerDutyAbilities : Wire::Record<PagerDutyAbilities> {
    QStringList abilities;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"abilities", &PagerDutyAbilities::abilities)); }
};

} // namespace

PagerDutyUser PagerDutyProvider::user(const Connection &connection) const
{
    const QDateTime now = m_now();
    if (const auto known = m_memory->user(connection.key, now))
        return *known;
    // In turn: who the token is, then what the plan offers (that second
    // answer is optional).
    const PagerDutyMe me = PagerDutyAPI::me(connection.client);
    std::optional<QSet<QString>> abilities;
    try {
        const auto read = connection.client.get<PagerDutyAbilities>(u"abilities"_s, {}, std::nullopt);
        abilities = QSet<QString>(read.abilities.cbegin(), read.abilities.cend());
    } catch (const std::exception &) {
    }
    PagerDutyUser user{me.user.id, {}, abilities};
    for (const PagerDutyReference &team : me.user.teams.value_or(QList<PagerDutyReference>())) {
        if (team.id)
            user.teams.append(*team.id);
    }
    m_memory->setUser(connection.key, user, now);
    return user;
}

QueryAnswer PagerDutyProvider::run(const WatchDefinition &definition, const QString &) const
{
    const auto which = PagerDutyKinds::fromRawValue(definition.kind);
    if (!which)
        throw PagerDutyError::unknownKind(definition.kind);
    const PagerDutyQuery query(*which, definition.body);
    if (*which == PagerDutyKind::onCallNext && query.within <= definition.interval)
        throw PagerDutyError::invalid(
            u"within: must be longer than the check interval, or a shift can start unseen."_s);
    CheckScope check;
    const Connection connection = this->connection(definition.connection);
    const PagerDutyUser me = user(connection);
    QueryAnswer answer;
    answer.result = query.run(connection.client, me, m_now());
    rememberNames(answer.result, connection.place);
    return answer;
}

std::optional<QString> PagerDutyProvider::queryProblem(const QString &kind, const QString &query) const
{
    const auto which = PagerDutyKinds::fromRawValue(kind);
    if (!which)
        return PagerDutyError::unknownKind(kind).message();
    try {
        (void)PagerDutyQuery(*which, query);
    } catch (const QuenlarkError &error) {
        return error.message();
    }
    return std::nullopt;
}

void PagerDutyProvider::rememberNames(const ResultSet &rows, const QString &place)
{
    const QList<std::tuple<QString, QString, NameCache::Thing>> pairs{
        {u"SERVICE_ID"_s, u"SERVICE"_s, pagerDutyService},
        {u"POLICY_ID"_s, u"POLICY"_s, pagerDutyPolicy},
        {u"SCHEDULE_ID"_s, u"SCHEDULE"_s, pagerDutySchedule}};
    const auto column = [&](const QString &name) -> qsizetype {
        for (qsizetype i = 0; i < rows.columns.size(); ++i) {
            if (rows.columns[i].name == name)
                return i;
        }
        return -1;
    };
    QList<std::tuple<qsizetype, qsizetype, NameCache::Thing>> kept;
    for (const auto &[idColumn, nameColumn, thing] : pairs) {
        const qsizetype idAt = column(idColumn);
        const qsizetype nameAt = column(nameColumn);
        if (idAt >= 0 && nameAt >= 0)
            kept.append({idAt, nameAt, thing});
    }
    for (qsizetype r = 0; r < rows.rows.size(); ++r) {
        const ResultRow row = rows.rows[r];
        for (const auto &[idAt, nameAt, thing] : kept)
            NameCache::shared().remember(row.value(nameAt), row.value(idAt), thing, place);
    }
}

// ---------------------------------------------------------------- choices and context

namespace {

struct PagerDutyNamed : Wire::Record<PagerDutyNamed> {
    QString id;
    std::optional<QString> name, summary;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &PagerDutyNamed::id), Wire::field(u"name", &PagerDutyNamed::name),
                            Wire::field(u"summary", &PagerDutyNamed::summary));
    }
};

struct PagerDutyNamedPage : Wire::Record<PagerDutyNamedPage> {
    std::optional<QList<PagerDutyNamed>> services, teams, schedules, escalationPolicies;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"services", &PagerDutyNamedPage::services),
                            Wire::field(u"teams", &PagerDutyNamedPage::teams),
                            Wire::field(u"schedules", &PagerDutyNamedPage::schedules),
                            Wire::field(u"escalation_policies", &PagerDutyNamedPage::escalationPolicies));
    }
};

} // namespace

QList<Choice> PagerDutyProvider::choices(const ChoiceList &list, const std::optional<QString> &connector) const
{
    CheckScope check;
    const Connection connection = this->connection(connector);
    QList<Choice> choices;
    if (list.name == u"abilities"_s) {
        for (const QString &ability : connection.client.get<PagerDutyAbilities>(u"abilities"_s, {}, std::nullopt).abilities)
            choices.append(Choice{ability, ability, std::nullopt});
        return choices;
    }
    const QHash<QString, std::pair<QString, NameCache::Thing>> paths{
        {u"services"_s, {u"services"_s, pagerDutyService}},
        {u"teams"_s, {u"teams"_s, pagerDutyTeam}},
        {u"schedules"_s, {u"schedules"_s, pagerDutySchedule}},
        {u"policies"_s, {u"escalation_policies"_s, pagerDutyPolicy}}};
    const auto path = paths.constFind(list.name);
    if (path == paths.cend())
        throw PagerDutyError::invalid(u"PagerDuty has no list named "_s + list.name + u"."_s);
    QList<URLEncoding::QueryItem> query{{u"limit"_s, u"100"_s}};
    const QString search = Text::trimmedWhitespaces(list.search);
    if (!search.isEmpty())
        query.append({u"query"_s, search});
    const auto page = connection.client.get<PagerDutyNamedPage>(path->first, query, std::nullopt);
    QList<PagerDutyNamed> entries;
    for (const auto &each : {page.services, page.teams, page.schedules, page.escalationPolicies}) {
        if (each) {
            entries = *each;
            break;
        }
    }
    for (const PagerDutyNamed &entry : entries) {
        const QString title = entry.name ? *entry.name : entry.summary ? *entry.summary : entry.id;
        choices.append(Choice{entry.id, title, std::nullopt});
        if (!entry.id.isEmpty() && !title.isEmpty())
            NameCache::shared().remember(title, entry.id, path->second, connection.place);
    }
    return choices;
}

namespace {

QString pagerDutyReadable(QString text)
{
    text.replace(u'_', u' ').replace(u'-', u' ');
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

struct PagerDutyLinePart {
    QString singular, plural;
    QStringList names;
};

std::optional<ItemDetailFact> pagerDutyLine(const QList<PagerDutyLinePart> &parts)
{
    QList<PagerDutyLinePart> kept;
    qsizetype total = 0;
    for (const PagerDutyLinePart &part : parts) {
        if (!part.names.isEmpty()) {
            kept.append(part);
            total += part.names.size();
        }
    }
    if (kept.isEmpty())
        return std::nullopt;
    QString label;
    if (kept.size() == 1) {
        label = total == 1 ? kept.first().singular : kept.first().plural;
    } else {
        label = kept.first().plural;
        for (qsizetype i = 1; i < kept.size(); ++i)
            label += u" and "_s + kept[i].plural.toLower();
    }
    QStringList names;
    for (const PagerDutyLinePart &part : kept)
        names += part.names;
    return ItemDetailFact{label, names.join(u", "_s)};
}

std::optional<ItemDetailFact> pagerDutyFilter(const QString &label, const QList<std::optional<QString>> &texts)
{
    QStringList present;
    for (const auto &text : texts) {
        if (text && !text->isEmpty())
            present.append(*text);
    }
    if (present.isEmpty())
        return std::nullopt;
    return ItemDetailFact{label, present.join(u" \u00B7 "_s)};
}

} // namespace

QList<ItemDetailFact> PagerDutyProvider::context(const WatchDefinition &definition) const
{
    QList<ItemDetailFact> facts;
    QString place;
    if (const auto stored = m_store.connector(id(), definition.connection)) {
        const QString web = stored->settings.value(u"web"_s);
        if (!web.isEmpty())
            facts.append({u"Account"_s, web});
        place = stored->settings.contains(u"web"_s) ? web : stored->name;
    }
    const auto which = PagerDutyKinds::fromRawValue(definition.kind);
    std::optional<PagerDutyQuery> query;
    if (which) {
        try {
            query.emplace(*which, definition.body);
        } catch (const QuenlarkError &) {
        }
    }
    if (!query) {
        QStringList lines;
        for (const QString &line : Text::splitLines(definition.body)) {
            if (!line.isEmpty())
                lines.append(line);
        }
        const QString text = Text::trimmedWhitespaces(lines.join(u' '));
        if (!text.isEmpty())
            facts.append({u"Query"_s, text});
        return facts;
    }
    QStringList statuses;
    for (const QString &status : query->statuses)
        statuses.append(pagerDutyReadable(status));
    const std::optional<QString> urgency =
        query->urgency ? std::optional(pagerDutyReadable(*query->urgency) + u" urgency"_s) : std::nullopt;
    const auto names = [&](const QStringList &ids, const NameCache::Thing &thing) {
        QStringList out;
        for (const QString &id : ids) {
            if (id == u"mine"_s && thing == pagerDutyTeam)
                out.append(u"My teams"_s);
            else
                out.append(NameCache::shared().name(id, thing, place).value_or(id));
        }
        return out;
    };
    const PagerDutyLinePart services{u"Service"_s, u"Services"_s, names(query->services, pagerDutyService)};
    const PagerDutyLinePart teams{u"Team"_s, u"Teams"_s, names(query->teams, pagerDutyTeam)};
    const PagerDutyLinePart policies{u"Policy"_s, u"Policies"_s, names(query->policies, pagerDutyPolicy)};
    const PagerDutyLinePart schedules{u"Schedule"_s, u"Schedules"_s, names(query->schedules, pagerDutySchedule)};
    std::optional<ItemDetailFact> first, second;
    const auto scope = [&]() -> std::optional<ItemDetailFact> {
        if (query->everyIncident)
            return ItemDetailFact{u"Scope"_s, u"All incidents"_s};
        return pagerDutyLine({services, teams});
    };
    switch (*which) {
    case PagerDutyKind::assigned:
        first = pagerDutyLine({services});
        if (!first)
            first = ItemDetailFact{u"Assigned to"_s, u"you"_s};
        second = pagerDutyFilter(u"Status"_s, {statuses.join(u", "_s), urgency});
        break;
    case PagerDutyKind::incidents:
        first = scope();
        second = pagerDutyFilter(u"Status"_s, {statuses.join(u", "_s), urgency});
        break;
    case PagerDutyKind::status:
        first = scope();
        second = pagerDutyFilter(u"Status"_s, {statuses.join(u", "_s), urgency, u"Last 24 hours"_s});
        break;
    case PagerDutyKind::staleAcks:
        first = scope();
        second = pagerDutyFilter(u"Older than"_s, {PagerDutyQuery::length(query->older), urgency});
        break;
    case PagerDutyKind::onCallNow:
    case PagerDutyKind::onCallNext:
        first = pagerDutyLine({policies, schedules});
        if (!first)
            first = ItemDetailFact{u"User"_s, u"you"_s};
        if (*which == PagerDutyKind::onCallNext)
            second = ItemDetailFact{u"Within"_s, PagerDutyQuery::length(query->within)};
        break;
    }
    if (first)
        facts.append(*first);
    if (second)
        facts.append(*second);
    return facts;
}
