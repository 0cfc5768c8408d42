/*
 * Connects PagerDuty to the app: accounts, sign-in, the table of monitor kinds, their cards, the
 * pickers and the connector form. session() turns a stored connector and its token into a
 * PagerDutySession with the right region, and a PagerDutyMonitor runs its query with that session.
 * PagerDutyMemory is shared by provider, connector form and sessions and guards its maps with one
 * lock; it spares repeated requests for region and user. Resource names found in rows and pickers
 * go into a name cache under the account's "place", where the cards look them up again, so each
 * side must work out that place the same way.
 */
#include "Services/PagerDuty/PagerDutyProvider.h"

#include "Services/PagerDuty/PagerDutyItems.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"
#include "Support/Whitespaces.h"

#include <QtCore/QCryptographicHash>

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------- memory

QString PagerDutyMemory::digest(const QString &token)
{
    // The maps are keyed by this SHA-256 text, 64 hex digits, so the token itself is not kept as a
    // key. session() uses the same digest as the key for users and regions.
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// What an earlier sign-in test found for this token. An empty token is answered before the lock,
// and the account is copied out while the lock is held.
std::optional<PagerDutyAccount> PagerDutyMemory::tested(const QString &token) const
{
    if (token.isEmpty())
        return std::nullopt;
    const std::lock_guard lock(m_lock);
    const auto found = m_accounts.constFind(digest(token));
    return found == m_accounts.cend() ? std::nullopt : std::optional(*found);
}

// Written by signInTest(), read when the connector's settings are built and when a name is
// suggested. A second test of the same token replaces the first result.
void PagerDutyMemory::rememberTested(const PagerDutyAccount &account, const QString &token)
{
    const std::lock_guard lock(m_lock);
    m_accounts.insert(digest(token), account);
}

std::optional<PagerDutyUser> PagerDutyMemory::user(const QString &key, const QDateTime &now) const
{
    const std::lock_guard lock(m_lock);
    const auto found = m_users.constFind(key);
    // A user is good for under 600 seconds: one read at 12:00:00 still serves at 12:09:59 but not
    // at 12:10:00. An expired entry stays in the map until setUser() overwrites it, so changes of
    // team show up after ten minutes at most.
    if (found == m_users.cend() || found->second.secsTo(now) >= 600)
        return std::nullopt;
    return found->first;
}

// `read` is the moment the age is counted from, which the session takes before it sends its
// requests.
void PagerDutyMemory::setUser(const QString &key, const PagerDutyUser &user, const QDateTime &read)
{
    const std::lock_guard lock(m_lock);
    m_users.insert(key, {user, read});
}

// Unlike users, regions do not expire; an entry lasts as long as this memory does.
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

// ---------------------------------------------------------------- the session

namespace {

struct PagerDutyAbilities : Wire::Record<PagerDutyAbilities> {
    QStringList abilities;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"abilities", &PagerDutyAbilities::abilities)); }
};

// Throws when the request fails. PagerDutySession::user() puts up with that, while the abilities
// picker lets it through to its caller.
PagerDutyAbilities pagerDutyAbilities(const PagerDutyClient &client)
{
    return client.get<PagerDutyAbilities>(u"abilities"_s, {}, std::nullopt);
}

} // namespace

// m_user points to an optional that starts empty. Through the pointer the const user() can fill
// it, and copies of a session share what one of them has read.
PagerDutySession::PagerDutySession(QString key, QString place, PagerDutyRegion region, PagerDutyClient client,
                                   std::shared_ptr<PagerDutyMemory> memory, NowFunction now)
    : key(std::move(key)), place(std::move(place)), region(region), client(std::move(client)),
      m_memory(std::move(memory)), m_now(std::move(now)), m_user(std::make_shared<std::optional<PagerDutyUser>>())
{
}

// Looks in three places, cheapest first: this session, the shared memory, then the service.
// Whatever is found further out is stored in the nearer places, so a session asks the service at
// most once when the calls succeed in turn.
PagerDutyUser PagerDutySession::user() const
{
    if (*m_user)
        return **m_user;
    // Taken before the requests, so a slow answer counts as older rather than fresher than it is.
    const QDateTime now = m_now();
    if (const auto known = m_memory->user(key, now)) {
        *m_user = known;
        return *known;
    }
    // In turn: who the token is, then what the plan offers (that second
    // answer is optional).
    const PagerDutyMe me = PagerDutyAPI::me(client);
    std::optional<QSet<QString>> abilities;
    // A failure here leaves `abilities` without a value, and the rows then show the urgency as
    // received. A failure of the request above is not caught, because nothing can run without the
    // user's id.
    try {
        const QStringList read = pagerDutyAbilities(client).abilities;
        abilities = QSet<QString>(read.cbegin(), read.cend());
    } catch (const std::exception &) {
    }
    PagerDutyUser user{me.user.id, {}, abilities};
    for (const PagerDutyReference &team : me.user.teams.value_or(QList<PagerDutyReference>())) {
        // The teams serve as request parameters, so one without an id is of no use.
        if (team.id)
            user.teams.append(*team.id);
    }
    // Kept under the token's digest for later sessions with the same token; the next line keeps it
    // for this one.
    m_memory->setUser(key, user, now);
    *m_user = user;
    return user;
}

// ---------------------------------------------------------------- kinds

namespace {

// Names are stored and found by these four labels. Row memory, pickers and cards must use the same
// one for a resource, or a stored name is not found.
const NameCache::Thing pagerDutyService{u"service"_s};
const NameCache::Thing pagerDutyTeam{u"team"_s};
const NameCache::Thing pagerDutySchedule{u"schedule"_s};
const NameCache::Thing pagerDutyPolicy{u"policy"_s};

using PagerDutySignIn = std::function<PagerDutySession()>;

// A query read, ready to run with the signed-in user. A kind that looks
// ahead refuses a check interval as long as its look-ahead: a shift could
// start between two checks unseen.
class PagerDutyMonitor final : public ServiceMonitor<PagerDutySession> {
public:
    // `lookAhead` is in seconds and has no value for kinds that do not look ahead, which then
    // accept any interval.
    PagerDutyMonitor(PagerDutyQuery query, QDateTime now, std::optional<double> lookAhead)
        : m_query(std::move(query)), m_now(std::move(now)), m_lookAhead(lookAhead)
    {
    }
    ResultSet run(const PagerDutySession &session) const override
    {
        // m_now was fixed when the text was parsed, so a monitor kept for a later check would
        // still work with the old time.
        return m_query.run(session.client, session.user(), m_now);
    }
    void checkInterval(double interval) const override
    {
        // Equal lengths are refused too. With within:5m (300 seconds) a check every 60 seconds
        // passes and one every 300 does not.
        if (m_lookAhead && *m_lookAhead <= interval)
            throw PagerDutyError::invalid(
                u"within: must be longer than the check interval, or a shift can start unseen."_s);
    }

private:
    PagerDutyQuery m_query;
    QDateTime m_now;
    std::optional<double> m_lookAhead;
};

// The names of services, policies and schedules in rows, kept under the
// session's place.
void pagerDutyRemember(const QueryAnswer &answer, const PagerDutySession &session, NameCache &names, const QString &)
{
    const ResultSet &rows = answer.result;
    // One function serves both families: incident rows carry the service pair, on-call rows the
    // policy and schedule pairs. An incident's escalation policy is not stored, because its rows
    // have no id column for it.
    const QList<std::tuple<QString, QString, NameCache::Thing>> pairs{
        {u"SERVICE_ID"_s, u"SERVICE"_s, pagerDutyService},
        {u"POLICY_ID"_s, u"POLICY"_s, pagerDutyPolicy},
        {u"SCHEDULE_ID"_s, u"SCHEDULE"_s, pagerDutySchedule}};
    for (const auto &[idColumn, nameColumn, thing] : pairs) {
        // Positions are found by column name, so the column order may change freely. -1 means not
        // found, and the pair is then skipped.
        qsizetype idAt = -1, nameAt = -1;
        for (qsizetype i = 0; i < rows.columns.size(); ++i) {
            idAt = rows.columns[i].name == idColumn ? i : idAt;
            nameAt = rows.columns[i].name == nameColumn ? i : nameAt;
        }
        if (idAt < 0 || nameAt < 0)
            continue;
        for (const ResultRow &row : rows.rows)
            names.remember(row.value(nameAt), row.value(idAt), thing, session.place);
    }
}

// ---- cards

struct PagerDutyLinePart {
    // Labels start with a capital; pagerDutyLine() lower-cases those that follow an "and".
    QString singular, plural;
    QStringList names;
};

// "Service: A", "Services: A, B", "Services and teams: A, B" of the parts that name something.
std::optional<ItemDetailFact> pagerDutyLine(const QList<PagerDutyLinePart> &parts)
{
    QList<PagerDutyLinePart> kept;
    // Counts names, not parts, and matters only when a single part remains: one service gives
    // "Service", two give "Services".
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
        // With several parts the plural is used even for one name each: one service and one team
        // read "Services and teams". The names then follow in one list, in the order of the parts.
        label = kept.first().plural;
        for (qsizetype i = 1; i < kept.size(); ++i)
            label += u" and "_s + kept[i].plural.toLower();
    }
    QStringList names;
    for (const PagerDutyLinePart &part : kept)
        names += part.names;
    return ItemDetailFact{label, names.join(u", "_s)};
}

// The texts present, joined with " · ".
std::optional<ItemDetailFact> pagerDutyFilter(const QString &label, const QList<std::optional<QString>> &texts)
{
    QStringList present;
    for (const auto &text : texts) {
        // An urgency that was not chosen has no value and simply drops out, leaving no stray
        // separator.
        if (text && !text->isEmpty())
            present.append(*text);
    }
    if (present.isEmpty())
        return std::nullopt;
    return ItemDetailFact{label, present.join(u" \u00B7 "_s)};
}

// A query as its card shows it: the names remembered for its ids (under the
// account's web address, else the connector's name), its statuses and urgency
// in words.
struct PagerDutyCardQuery {
    PagerDutyQuery query;
    PagerDutyLinePart services, teams, policies, schedules;
    QString statuses;
    std::optional<QString> urgency;

    // Reads the text with the same constructor as the monitor, so a text the monitor refuses
    // throws here too. `query` is initialised before the body runs, which then looks up names for
    // its ids.
    PagerDutyCardQuery(PagerDutyKind kind, const CardContext &context) : query(kind, context.body)
    {
        // Must follow the same rule as session(), which sets the place under which names are
        // stored: the web address if saved, otherwise the connector's name.
        const QString place = context.settings.contains(u"web"_s) ? context.settings.value(u"web"_s) : context.connector;
        const auto names = [&](const QStringList &ids, const NameCache::Thing &thing) {
            QStringList out;
            for (const QString &id : ids) {
                // "mine" is the marker and not an ID, so the cache has no name for it. Other ids
                // without a remembered name, or with no cache at hand, are shown as they are.
                if (id == u"mine"_s && thing == pagerDutyTeam)
                    out.append(u"My teams"_s);
                else
                    out.append(context.cache ? context.cache->name(id, thing, place).value_or(id) : id);
            }
            return out;
        };
        services = {u"Service"_s, u"Services"_s, names(query.services, pagerDutyService)};
        teams = {u"Team"_s, u"Teams"_s, names(query.teams, pagerDutyTeam)};
        policies = {u"Policy"_s, u"Policies"_s, names(query.policies, pagerDutyPolicy)};
        schedules = {u"Schedule"_s, u"Schedules"_s, names(query.schedules, pagerDutySchedule)};
        QStringList words;
        for (const QString &status : query.statuses)
            words.append(Text::wordsOfIdentifier(status));
        statuses = words.join(u", "_s);
        if (query.urgency)
            urgency = Text::wordsOfIdentifier(*query.urgency) + u" urgency"_s;
    }

    // Every incident, else the services and teams watched.
    std::optional<ItemDetailFact> scope() const
    {
        // The query allows scope:all only without services and teams, so nothing is hidden by
        // returning early.
        if (query.everyIncident)
            return ItemDetailFact{u"Scope"_s, u"All incidents"_s};
        return pagerDutyLine({services, teams});
    }
    // The policies and schedules of the shifts watched, else the user.
    ItemDetailFact shifts() const
    {
        // A shift query without policy or schedule still follows the signed-in user, and the card
        // says that instead of showing nothing.
        return pagerDutyLine({policies, schedules}).value_or(ItemDetailFact{u"User"_s, u"you"_s});
    }
};

// A card's facts, those absent left out.
using PagerDutyFacts = QList<std::optional<ItemDetailFact>>;
using PagerDutyCardFacts = std::function<PagerDutyFacts(const PagerDutyCardQuery &)>;

// The card of a kind: the facts present of its query read.
CardFacts pagerDutyCard(PagerDutyKind kind, PagerDutyCardFacts facts)
{
    // The returned function reads the query afresh from the context at each call and may throw on
    // a bad text. Its first argument is not used, since the context already holds the body.
    return [kind, facts = std::move(facts)](const QString &, const CardContext &context) -> CardFacts::Facts {
        QList<ItemDetailFact> shown;
        for (const std::optional<ItemDetailFact> &fact : facts(PagerDutyCardQuery(kind, context))) {
            if (fact)
                shown.append(*fact);
        }
        return shown;
    };
}

// ---- the two families of kinds

// An incident kind: its rows are incidents ("#12 Checkout is down"), counted
// as incidents unless the kind says otherwise; checked every minute.
ServiceKind<PagerDutySession> pagerDutyIncidentKind(PagerDutyKind which, MonitorKind kind, PagerDutyCardFacts card)
{
    // Fills the noun only when the table left it empty, so the status kind keeps "status change".
    if (kind.noun.one.isEmpty())
        kind.noun = {u"incident"_s, u"incidents"_s};
    kind.defaultInterval = 60;
    kind.rowLine = u"#{NUMBER} {TITLE}"_s;
    return {.kind = std::move(kind),
            .parse = [which](const QString &text, const QDateTime &now) -> std::unique_ptr<ServiceMonitor<PagerDutySession>> {
                // No look-ahead is passed, so incident monitors accept any check interval.
                return std::make_unique<PagerDutyMonitor>(PagerDutyQuery(which, text), now, std::nullopt);
            },
            .card = pagerDutyCard(which, std::move(card)),
            .item = [which](const SavedFields &row, const ItemClock &clock) {
                return PagerDutyItems{clock.zone, clock.now}.incident(row, which);
            },
            .detail = [which](const SavedFields &row, const PagerDutySignIn &signIn, const ItemClock &clock) {
                // The client is passed as a function, so signing in happens only if liveIncident()
                // asks for it.
                return PagerDutyItems{clock.zone, clock.now}.liveIncident(row, which, [&] { return signIn().client; });
            },
            .remember = pagerDutyRemember};
}

// A shift kind: its rows are on-call shifts, one a policy level and start
// ("Web level 1"); checked every minute. `looksAhead` when its "within:" must
// outlast the check interval.
ServiceKind<PagerDutySession> pagerDutyShiftKind(PagerDutyKind which, MonitorKind kind, PagerDutyCardFacts card,
                                                 bool looksAhead)
{
    // A shift is the same as long as policy, level and start agree; the next turn at the same
    // level has a new start and counts as a new row. Unlike for incidents, identity and noun are
    // set here whatever the table says.
    kind.identityColumns = {u"POLICY_ID"_s, u"LEVEL"_s, u"START"_s};
    kind.noun = {u"shift"_s, u"shifts"_s};
    kind.defaultInterval = 60;
    kind.rowLine = u"{POLICY} level {LEVEL}"_s;
    return {.kind = std::move(kind),
            .parse = [which, looksAhead](const QString &text,
                                         const QDateTime &now) -> std::unique_ptr<ServiceMonitor<PagerDutySession>> {
                PagerDutyQuery query(which, text);
                // Must come before the next line, which moves the query away.
                const std::optional<double> ahead = looksAhead ? std::optional(query.within) : std::nullopt;
                return std::make_unique<PagerDutyMonitor>(std::move(query), now, ahead);
            },
            .card = pagerDutyCard(which, std::move(card)),
            .item = [which](const SavedFields &row, const ItemClock &clock) {
                return PagerDutyItems{clock.zone, clock.now}.shift(row, which);
            },
            .detail = [which](const SavedFields &row, const PagerDutySignIn &signIn, const ItemClock &clock) {
                return PagerDutyItems{clock.zone, clock.now}.liveShift(row, which, [&] { return signIn().client; });
            },
            .remember = pagerDutyRemember};
}

} // namespace

const KindTable<PagerDutySession> &PagerDutyProvider::kinds()
{
    // Built once and then shared. Each id has to equal rawValue() of its kind, because kind()
    // looks it up by that text. The identity columns decide what counts as a new row: with ID and
    // ASSIGNED_AT an incident assigned to the user again is new, with ID and STATUS each change of
    // status is, with ID and CHANGED_AT each new acknowledgement time is, and with ID alone an
    // incident stays one row throughout.
    static const KindTable<PagerDutySession> table(
        {
            pagerDutyIncidentKind(
                PagerDutyKind::assigned,
                {.id = u"pagerduty.assigned"_s,
                 .title = u"Assigned to me"_s,
                 .subtitle = u"Incidents assigned to you, and escalated back to you."_s,
                 .symbol = u"person.crop.circle.badge.exclamationmark"_s,
                 .identityColumns = {u"ID"_s, u"ASSIGNED_AT"_s},
                 .queryPlaceholder = u"status:triggered,acknowledged"_s,
                 .queryHint = u"status:triggered,acknowledged (the default), optionally urgency:high or low and "_s
                              u"service:PABC123."_s},
                [](const PagerDutyCardQuery &q) -> PagerDutyFacts {
                    // This kind takes no team or scope word, so its card has services or, without
                    // them, the user.
                    return {pagerDutyLine({q.services}).value_or(ItemDetailFact{u"Assigned to"_s, u"you"_s}),
                            pagerDutyFilter(u"Status"_s, {q.statuses, q.urgency})};
                }),
            pagerDutyIncidentKind(
                PagerDutyKind::incidents,
                {.id = u"pagerduty.incidents"_s,
                 .title = u"Incidents"_s,
                 .subtitle = u"Open incidents on your services or teams."_s,
                 .symbol = u"flame"_s,
                 .identityColumns = {u"ID"_s},
                 .queryPlaceholder = u"team:mine status:triggered"_s,
                 .queryHint = u"service:PABC123 or team:PABC123 (repeatable; team:mine for your teams), or "_s
                              u"scope:all; optionally status:triggered,acknowledged,resolved and urgency:high or "_s
                              u"low. Resolved ones of the last 24 hours."_s},
                [](const PagerDutyCardQuery &q) -> PagerDutyFacts {
                    return {q.scope(), pagerDutyFilter(u"Status"_s, {q.statuses, q.urgency})};
                }),
            pagerDutyIncidentKind(
                PagerDutyKind::status,
                {.id = u"pagerduty.status"_s,
                 .title = u"Status changes"_s,
                 .subtitle = u"Triggered, acknowledged, resolved: each move alerts once."_s,
                 .symbol = u"arrow.triangle.swap"_s,
                 .identityColumns = {u"ID"_s, u"STATUS"_s},
                 .queryPlaceholder = u"team:mine"_s,
                 .queryHint = u"service:, team: (team:mine) or scope:all; optionally status: and urgency:. "_s
                              u"Incidents of the last 24 hours."_s,
                 .freshnessColumn = u"CHANGED_AT"_s,
                 .noun = {u"status change"_s, u"status changes"_s}},
                [](const PagerDutyCardQuery &q) -> PagerDutyFacts {
                    // The 24 hours are fixed in the request for this kind whichever statuses are
                    // chosen, so the card always states them.
                    return {q.scope(), pagerDutyFilter(u"Status"_s, {q.statuses, q.urgency, u"Last 24 hours"_s})};
                }),
            pagerDutyIncidentKind(
                PagerDutyKind::staleAcks,
                {.id = u"pagerduty.stale-acks"_s,
                 .title = u"Acknowledged too long"_s,
                 .subtitle = u"Acknowledged incidents nobody resolved."_s,
                 .symbol = u"hourglass"_s,
                 .identityColumns = {u"ID"_s, u"CHANGED_AT"_s},
                 .queryPlaceholder = u"older:30m team:mine"_s,
                 .queryHint = u"older:30m (5m to 24h), and service:, team: (team:mine) or scope:all; optionally "_s
                              u"urgency:."_s},
                [](const PagerDutyCardQuery &q) -> PagerDutyFacts {
                    // The status is left out because this kind has just one. The length is put
                    // back into words: 1800 seconds read "30 min".
                    return {q.scope(),
                            pagerDutyFilter(u"Older than"_s, {PagerDutyQuery::length(q.query.older), q.urgency})};
                }),
            pagerDutyShiftKind(
                PagerDutyKind::onCallNow,
                {.id = u"pagerduty.oncall-now"_s,
                 .title = u"On call now"_s,
                 .subtitle = u"Know when your shift starts, or ends."_s,
                 .symbol = u"phone.badge.waveform"_s,
                 .queryPlaceholder = u"user:me"_s,
                 .queryHint = u"user:me; optionally policy:PABC123 or schedule:PABC123 to narrow it."_s},
                [](const PagerDutyCardQuery &q) -> PagerDutyFacts { return {q.shifts()}; }, false),
            pagerDutyShiftKind(
                PagerDutyKind::onCallNext,
                {.id = u"pagerduty.oncall-next"_s,
                 .title = u"Shift starting soon"_s,
                 .subtitle = u"A heads-up before you go on call."_s,
                 .symbol = u"calendar.badge.clock"_s,
                 .queryPlaceholder = u"within:1h"_s,
                 .queryHint = u"within:1h (5m to 7d, longer than the check interval); optionally policy: or "_s
                              u"schedule:."_s},
                [](const PagerDutyCardQuery &q) -> PagerDutyFacts {
                    // Shown even when the text has no within: word; the default of 3600 seconds
                    // reads "1 hour".
                    return {q.shifts(), ItemDetailFact{u"Within"_s, PagerDutyQuery::length(q.query.within)}};
                },
                true),
        },
        KindErrors<PagerDutyError>{u"PagerDuty incident"_s});
    return table;
}

const MonitorKind &PagerDutyProvider::kind(PagerDutyKind which)
{
    return kinds().at(PagerDutyKinds::rawValue(which)).kind();
}

// ---------------------------------------------------------------- pickers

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

// One record for four endpoints. An answer carries the list of the endpoint asked, and the others
// stay without a value, which is how the picker finds the right one.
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

QList<Choice> pagerDutyAbilityChoices(const PagerDutySession &session, const ChoiceList &, const QString &)
{
    QList<Choice> choices;
    // An ability has no separate label, so its text is both value and title.
    for (const QString &ability : pagerDutyAbilities(session.client).abilities)
        choices.append(Choice{ability, ability, std::nullopt});
    return choices;
}

// The first hundred entries of a list at `path` (those matching the search),
// their names remembered under the session's place.
ServicePicker<PagerDutySession> pagerDutyNamedChoices(QString path, NameCache::Thing thing)
{
    // Path and thing are kept in the returned function, which the picker table uses once per list.
    // One request is made and no further page is read, so entries beyond the first hundred are
    // reached by searching.
    return [path = std::move(path), thing = std::move(thing)](const PagerDutySession &session, const ChoiceList &list,
                                                              const QString &) {
        QList<URLEncoding::QueryItem> query{{u"limit"_s, u"100"_s}};
        const QString search = Text::trimmedWhitespaces(list.search);
        // Blank search text is left out of the request, which then lists from the start.
        if (!search.isEmpty())
            query.append({u"query"_s, search});
        const auto page = session.client.get<PagerDutyNamedPage>(path, query, std::nullopt);
        QList<PagerDutyNamed> entries;
        // Takes the first list present, even an empty one: an empty list is a real answer, an
        // absent one means another endpoint.
        for (const auto &each : {page.services, page.teams, page.schedules, page.escalationPolicies}) {
            if (each) {
                entries = *each;
                break;
            }
        }
        QList<Choice> choices;
        for (const PagerDutyNamed &entry : entries) {
            // Name first, then summary, then the id, so an entry without the first two can still
            // be told apart.
            const QString title = entry.name ? *entry.name : entry.summary ? *entry.summary : entry.id;
            choices.append(Choice{entry.id, title, std::nullopt});
            // Stored so that a card can show the name right after the choice, before a check has
            // returned rows with it. Empty ids or titles are not worth keeping.
            if (!entry.id.isEmpty() && !title.isEmpty())
                NameCache::shared().remember(title, entry.id, thing, session.place);
        }
        return choices;
    };
}

// ---------------------------------------------------------------- the connector

QList<ConnectorField> pagerDutyFields()
{
    // The keys "name" and "token" are what formName() and pagerDutyToken() read from the form.
    return {ConnectorField(u"name"_s, u"Connector name"_s, u"pagerduty"_s, u"What monitors call it."_s,
                           ConnectorField::Kind::identifier(), true, std::nullopt, u"Account"_s),
            ConnectorField(u"token"_s, u"User API token"_s, u"Paste the token"_s,
                           u"Create a user API token in PagerDuty: your avatar \u203A My Profile \u203A User Settings "
                           u"\u203A Create API User Token.\nThe token acts as you, with your permissions: monitors see "
                           u"the incidents, services, teams and on-call schedules you can see."_s,
                           ConnectorField::Kind::secret(), true, std::nullopt, u"Access"_s)};
}

// Whitespace pasted around the token would give another digest, and the tested account would not
// be found.
QString pagerDutyToken(const FormValues &values) { return Text::trimmedWhitespaceAndNewlines(values.value(u"token"_s)); }

// The token goes to the region a test found it in: saved as the "api"
// address (with the region and web address) when the test came first;
// otherwise the first check finds it. The listing shows the web address.
ServiceConnector pagerDutyConnector(const std::shared_ptr<PagerDutyMemory> &memory)
{
    // The lambda holds the shared pointer by value, so the memory lives at least as long as the
    // connector description.
    ServiceConnector shape = ServiceConnector::addressed(
        [memory](const FormValues &values) {
            QMap<QString, QString> settings;
            // Without a tested account the settings stay empty. session() then finds the region
            // itself, and the connector's name serves as the place.
            if (const auto account = memory->tested(pagerDutyToken(values))) {
                settings.insert(u"api"_s, PagerDutyRegions::apiText(account->region));
                settings.insert(u"region"_s, PagerDutyRegions::rawValue(account->region));
                if (account->web)
                    settings.insert(u"web"_s, *account->web);
            }
            return settings;
        },
        {}, u"User API token"_s);
    shape.shown = [](const StoredConnector &stored) -> std::optional<QString> {
        if (!stored.settings.contains(u"web"_s))
            return std::nullopt;
        return stored.settings.value(u"web"_s);
    };
    return shape;
}

// The host of the user's web link, lower-cased.
std::optional<QString> pagerDutyWeb(const PagerDutyMe &me)
{
    if (!me.user.htmlUrl)
        return std::nullopt;
    // Strict parsing makes a malformed link invalid instead of repairing it, and the account then
    // counts as having no web address.
    const QUrl link(*me.user.htmlUrl, QUrl::StrictMode);
    if (!link.isValid() || link.host().isEmpty())
        return std::nullopt;
    return link.host().toLower();
}

QString pagerDutyRegionWord(PagerDutyRegion region) { return region == PagerDutyRegion::eu ? u"EU"_s : u"US"_s; }

// Name, e-mail, web address, the region the token works in, role; and a note
// when the web address reads as the other region.
ConnectorIdentity pagerDutyIdentity(const PagerDutyMe &me, PagerDutyRegion region)
{
    const std::optional<QString> web = pagerDutyWeb(me);
    QStringList summary;
    // Fixed order, with absent or empty lines left out.
    for (const std::optional<QString> &line : {me.user.name, me.user.email, web}) {
        if (line && !line->isEmpty())
            summary.append(*line);
    }
    summary.append(pagerDutyRegionWord(region) + u" region"_s);
    if (me.user.role && !me.user.role->isEmpty())
        summary.append(u"role: "_s + *me.user.role);
    // The region whose API accepted the token is the one every check uses. A
    // web address that says otherwise is only noted, never saved in its place
    // (the other region would refuse the token).
    if (web) {
        // The dot in front makes the match start at a label boundary, so a host that merely ends
        // in the same letters does not count as EU. Any other host reads as US.
        const PagerDutyRegion fromWeb =
            web->endsWith(u'.' + PagerDutyRegions::euWebDomain()) ? PagerDutyRegion::eu : PagerDutyRegion::us;
        if (fromWeb != region)
            summary.append(u"The web address "_s + *web + u" reads as the "_s + pagerDutyRegionWord(fromWeb)
                           + u" region, but the token was accepted in the "_s + pagerDutyRegionWord(region)
                           + u" region, which monitors use."_s);
    }
    return ConnectorIdentity{summary, std::nullopt};
}

// The token's region (US first, EU after a refusal) and who it is.
std::pair<PagerDutyRegion, PagerDutyMe> pagerDutyWhoAmI(const QString &token,
                                                        const std::shared_ptr<HTTPFetching> &http)
{
    // Only a refusal of the token leads on to the EU. A network failure or another error is
    // rethrown, since it says nothing about the region and could otherwise pick the wrong one.
    try {
        return {PagerDutyRegion::us, PagerDutyAPI::me(PagerDutyAPI::client(token, PagerDutyRegion::us, http))};
    } catch (const PagerDutyError &error) {
        if (error.kind() != PagerDutyError::Kind::unauthorized)
            throw;
    }
    // Outside the try block, so if the EU refuses the token as well, that error reaches the
    // caller.
    return {PagerDutyRegion::eu, PagerDutyAPI::me(PagerDutyAPI::client(token, PagerDutyRegion::eu, http))};
}

} // namespace

// ---------------------------------------------------------------- the provider

PagerDutyProvider::PagerDutyProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http,
                                     std::shared_ptr<PagerDutyMemory> memory, NowFunction now, QTimeZone timeZone)
    : ListingServiceProvider(
          std::move(store),
          {.id = u"pagerduty"_s,
           .name = u"PagerDuty"_s,
           .queryLanguage = u"PagerDuty filters"_s,
           .suggestedName = u"pagerduty"_s,
           .connector = pagerDutyConnector(memory),
           .fields = pagerDutyFields(),
           .kinds = &kinds,
           .pickers = {{u"abilities"_s, pagerDutyAbilityChoices},
                       {u"services"_s, pagerDutyNamedChoices(u"services"_s, pagerDutyService)},
                       {u"teams"_s, pagerDutyNamedChoices(u"teams"_s, pagerDutyTeam)},
                       {u"schedules"_s, pagerDutyNamedChoices(u"schedules"_s, pagerDutySchedule)},
                       {u"policies"_s, pagerDutyNamedChoices(u"escalation_policies"_s, pagerDutyPolicy)}},
           .names = &NameCache::shared(),
           .connectorFacts = [](const StoredConnector &stored) -> QList<ItemDetailFact> {
               // A connector saved without a web address gives empty text here and therefore no
               // account line.
               const QString web = stored.settings.value(u"web"_s);
               if (web.isEmpty())
                   return {};
               return {{u"Account"_s, web}};
           },
           .now = std::move(now),
           .timeZone = std::move(timeZone)}),
      m_http(std::move(http)), m_memory(std::move(memory))
{
}

// Settles the region from the cheapest source first: the saved API address, then the region
// remembered for this token, and last by asking the service. The user is not read yet;
// PagerDutySession::user() does that on first use.
PagerDutySession PagerDutyProvider::session(const SignIn &signIn) const
{
    const StoredConnector &stored = signIn.connector;
    const QString key = PagerDutyMemory::digest(signIn.token);
    // Names are stored under this place. The cards work it out by the same rule, so the two must
    // change together.
    const QString place = stored.settings.contains(u"web"_s) ? stored.settings.value(u"web"_s) : stored.name;
    const auto api = stored.settings.constFind(u"api"_s);
    PagerDutyRegion region = PagerDutyRegion::us;
    // A missing API address, or one not recognised as a region's, falls through to the next
    // source.
    if (const auto saved = PagerDutyRegions::fromAPI(api == stored.settings.cend() ? std::nullopt : std::optional(*api))) {
        region = *saved;
    } else if (const auto remembered = m_memory->region(key)) {
        region = *remembered;
    } else {
        // Costs one request for a US token and two for an EU one. The region is remembered only
        // after success, so a failed attempt is tried again by the next session.
        region = pagerDutyWhoAmI(signIn.token, m_http).first;
        m_memory->setRegion(key, region);
    }
    return PagerDutySession(key, place, region, PagerDutyAPI::client(signIn.token, region, m_http), m_memory,
                            m_declared.now);
}

// Asks the service anew rather than using the remembered user, which lacks the name, e-mail, role
// and link shown here.
ConnectorIdentity PagerDutyProvider::identity(const PagerDutySession &session) const
{
    return pagerDutyIdentity(PagerDutyAPI::me(session.client), session.region);
}

// Tries the token from the form and remembers region and web address. Nothing is stored if the
// probe throws. The connector's settings and suggestedName() read the result afterwards, so the
// test has to come before them to have an effect.
ConnectorIdentity PagerDutyProvider::signInTest(const SignIn &form) const
{
    const auto [probed, me] = pagerDutyWhoAmI(form.token, m_http);
    m_memory->rememberTested(PagerDutyAccount{probed, pagerDutyWeb(me)}, form.token);
    return pagerDutyIdentity(me, probed);
}

QString PagerDutyProvider::suggestedName(const FormValues &values) const
{
    const auto account = m_memory->tested(pagerDutyToken(values));
    if (account && account->web) {
        // The first non-empty label of the host becomes the name: a host starting with "my-team."
        // gives "my-team".
        const QStringList pieces = account->web->split(u'.', Qt::SkipEmptyParts);
        if (!pieces.isEmpty()) {
            QString name = pieces.first();
            for (QChar &c : name) {
                // Other characters become "_". Letters are judged by Unicode here, so they are not
                // limited to ASCII.
                if (!c.isLetterOrNumber() && c != u'-')
                    c = u'_';
            }
            return name;
        }
    }
    // Used until a test of this token has found a web address.
    return u"pagerduty"_s;
}

// Reports a saved API address that matches no region. A connector without one is no problem,
// because session() then works out the region.
std::optional<QString> PagerDutyProvider::savedProblem(const StoredConnector &connector) const
{
    if (connector.settings.contains(u"api"_s) && !PagerDutyRegions::fromAPI(connector.settings.value(u"api"_s)))
        return u"Its API address is not PagerDuty's. Add it again."_s;
    return std::nullopt;
}

QString PagerDutyProvider::formName(const FormValues &values) const
{
    return Text::trimmedWhitespaceAndNewlines(values.value(u"name"_s));
}
