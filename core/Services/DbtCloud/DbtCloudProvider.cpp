/*
 * Presents dbt Cloud as a connector with three monitor kinds, opens clients from saved settings
 * and keeps job names for display. Saved settings pass through place(), which gives none for
 * unusable ones, so each caller chooses between a fallback, a message and an exception. A kind's
 * table entry ties together its monitor, its card and its item details. Job names are learned in
 * three places, the job picker, identity() and afterRun(), and dbtCard() reads them back under the
 * same access URL.
 */
#include "Services/DbtCloud/DbtCloudProvider.h"

#include "Connectors/KeyValueFilters.h"
#include "Connectors/WatchDefinition.h"
#include "Services/DbtCloud/DbtCloudItems.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

using namespace Qt::StringLiterals;

namespace {

// Names are stored and looked up under this one key. If the two sides used different keys, cards
// would show bare job ids.
const NameCache::Thing dbtJobThing{u"dbtcloud.job"_s};

// Shared by the job picker and identity(). Only the picker asks for the related environment, and
// only the picker reads it.
struct DbtJob : Wire::Record<DbtJob> {
    qint64 id = 0;
    std::optional<QString> name;
    std::optional<DbtCloudRun::Named> environment;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &DbtJob::id), Wire::field(u"name", &DbtJob::name),
                            Wire::field(u"environment", &DbtJob::environment));
    }
};

struct DbtAccount : Wire::Record<DbtAccount> {
    std::optional<QString> name;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"name", &DbtAccount::name)); }
};


// The access URL and account of saved settings; none when either is missing or unreadable.
std::optional<DbtCloudPlace> place(const QMap<QString, QString> &settings)
{
    // A key that is present with blank text passes this test and is left to DbtCloudPlace::read to
    // judge.
    if (!settings.contains(u"address"_s) || !settings.contains(u"account"_s))
        return std::nullopt;
    // Only QuenlarkError becomes "none"; an exception of another type still leaves this function.
    try {
        return DbtCloudPlace::read(settings.value(u"address"_s), settings.value(u"account"_s));
    } catch (const QuenlarkError &) {
        return std::nullopt;
    }
}

// Job names are kept per access URL.
QString namesOwner(const DbtCloudPlace &place) { return place.host.toString(QUrl::FullyEncoded); }

void rememberJob(NameCache &names, const DbtCloudPlace &place, const std::optional<QString> &id,
                 const std::optional<QString> &name)
{
    // The cache takes the name before the id, the reverse of this function's own parameters. Both
    // are optional because result cells can be empty, and they are handed on unchecked.
    names.remember(name, id, dbtJobThing, namesOwner(place));
}

using DbtWatching = QString (*)(const DbtCloudFilters &filters);

// The card of a kind: its account, its jobs by name where remembered, and
// what it watches.
CardFacts dbtCard(const DbtCloudQuery &query, DbtWatching watching)
{
    // The closure outlives this call and keeps a reference to the query, not a copy, so callers
    // must pass an object that lasts, not a temporary. The watching function is copied.
    return [&query, watching](const QString &text, const CardContext &context) {
        // Parsed anew for each card. A query that does not parse throws here, before any fact is
        // gathered.
        const DbtCloudFilters filters(query, text);
        const std::optional<DbtCloudPlace> where = place(context.settings);
        QList<ItemDetailFact> facts;
        // Unusable settings cost the card its account line and the job names, but the other facts
        // still appear.
        if (where)
            facts.append({u"Account"_s, where->detail()});
        QStringList labels;
        for (const QString &job : filters.jobs) {
            std::optional<QString> named;
            // Names are filed per access URL, so without a place there is nothing to look them up
            // by.
            if (where && context.cache)
                named = context.cache->name(job, dbtJobThing, namesOwner(*where));
            // A job whose name is not in the cache shows its id: 123456 becomes "job 123456".
            labels.append(named.value_or(u"job "_s + job));
        }
        // The label is singular for exactly one job. An empty filter therefore reads "Jobs: All
        // jobs", and two jobs read "Jobs: " with both labels joined by a comma.
        facts.append({filters.jobs.size() == 1 ? u"Job"_s : u"Jobs"_s,
                      labels.isEmpty() ? u"All jobs"_s : labels.join(u", "_s)});
        facts.append({u"Watching"_s, watching(filters)});
        return facts;
    };
}

// "Error, Cancelled".
QString dbtReadable(const QStringList &words)
{
    QStringList readable;
    for (const QString &word : words)
        readable.append(DbtCloudNames::readable(word));
    return readable.join(u", "_s);
}

QString dbtWatchingRuns(const DbtCloudFilters &filters)
{
    // The default filters give "Error · last 24h".
    return dbtReadable(filters.runStatuses) + u" \u00B7 last "_s + filters.lookback;
}

QString dbtWatchingLongRuns(const DbtCloudFilters &filters)
{
    return u"Over "_s + Durations::word(filters.overMinutes);
}

// Names no time span, since this kind reads each job's latest check and not a window of runs.
QString dbtWatchingFreshness(const DbtCloudFilters &filters) { return dbtReadable(filters.freshness); }

// The row's run id, as digits only: it enters a request path.
QString runNumber(const SavedFields &row)
{
    // A missing cell leaves numeric false, and so does text that is not a 64-bit number, so both
    // reach unknownRow(). The code relies on that call not returning: otherwise "0" would go on as
    // the run id.
    const auto runID = row[u"RUN_ID"_s];
    bool numeric = false;
    const qint64 number = runID ? runID->toLongLong(&numeric) : 0;
    if (!numeric)
        DbtCloudProvider::kinds().unknownRow();
    // Printed from the parsed number instead of passing the cell's text on, so "0042" becomes
    // "42".
    return QString::number(number);
}

using DbtSignIn = std::function<DbtCloudClient()>;

ItemDetail liveRunDetail(const SavedFields &row, const DbtSignIn &signIn, const ItemClock &clock, bool longRun)
{
    // Checked before signIn() is called, so a row without a usable run id fails before a client is
    // asked for.
    const QString id = runNumber(row);
    return DbtCloudItems::liveRun(id, longRun, signIn(), clock.now);
}

// The ids "address" and "account" are the keys that dbtConnector(), place() and suggestedName()
// look up; renaming one here alone would break them. The account is the one field not marked as
// required, because the access URL may already hold it.
QList<ConnectorField> dbtFields()
{
    return {
        ConnectorField(u"address"_s, u"Access URL"_s, u"https://"_s + DbtCloudNames::regionalExample(),
                       u"Account settings \u203A Access URLs; a single-tenant address works too."_s,
                       ConnectorField::Kind::text(), true, std::nullopt, u"Account"_s),
        ConnectorField(u"account"_s, u"Account ID"_s, u"12345"_s,
                       u"The number after /deploy/ in any dbt page's address; read from the URL when it holds one."_s,
                       ConnectorField::Kind::text(), false, std::nullopt, u"Account"_s),
        ConnectorField(u"name"_s, u"Connector name"_s, u"dbt"_s, u"What monitors call it."_s,
                       ConnectorField::Kind::identifier(), true, std::nullopt, u"Account"_s),
        ConnectorField(u"token"_s, u"Personal access token"_s, u"dbtu_\u2026"_s,
                       u"Account settings \u203A API tokens \u203A Personal tokens \u203A Create personal access "_s
                       u"token. It has your role's access; Quenlark only reads."_s,
                       ConnectorField::Kind::secret(), true, std::nullopt, u"Access"_s),
    };
}

ServiceConnector dbtConnector()
{
    // Saves what was understood, not what was typed. With a pasted page address holding
    // /deploy/12345 and an empty account field, the account is saved as "12345", which place()
    // later needs as a key of its own. The address is saved in the very form used to file job
    // names. Unreadable input throws out of this lambda, unlike in place().
    ServiceConnector shape = ServiceConnector::addressed(
        [](const FormValues &values) -> QMap<QString, QString> {
            const DbtCloudPlace place = DbtCloudPlace::read(values.value(u"address"_s), values.value(u"account"_s));
            return {{u"address"_s, namesOwner(place)}, {u"account"_s, place.account}};
        },
        {u"address"_s, u"account"_s}, u"personal access token"_s);
    // With settings that cannot be read there is nothing to show, and no exception.
    shape.shown = [](const StoredConnector &connector) -> std::optional<QString> {
        if (const auto where = place(connector.settings))
            return where->detail();
        return std::nullopt;
    };
    return shape;
}

ServicePicker<DbtCloudClient> dbtJobs(NameCache &names)
{
    // Holds the name cache by reference, so the cache must outlive the picker.
    return [&names](const DbtCloudClient &client, const ChoiceList &list, const QString &) {
        // One page of at most 100 jobs, ordered by name; further pages are not fetched.
        QList<URLEncoding::QueryItem> query{{u"limit"_s, u"100"_s}, {u"order_by"_s, u"name"_s},
                                            DbtCloudClient::related({u"environment"_s})};
        // The search goes to the server instead of filtering the page here, so a job beyond the
        // first 100 can still be found by typing part of its name.
        if (!list.search.isEmpty())
            query.append({u"name__icontains"_s, list.search});
        const auto jobs = client.file<DbtCloudClient::Envelope<QList<DbtJob>>>(u"jobs"_s, query, u"Jobs"_s).data;
        QList<Choice> choices;
        for (const DbtJob &job : jobs) {
            const QString id = QString::number(job.id);
            // Each listed job is remembered in passing, so a card can name it later without a
            // request of its own.
            rememberJob(names, client.place(), id, job.name);
            // A job without a name is offered as "Job 123456". The environment's name comes along
            // where there is one, to tell jobs of the same name apart.
            choices.append({id, job.name.value_or(u"Job "_s + id),
                            job.environment ? job.environment->name : std::nullopt});
        }
        return choices;
    };
}

} // namespace

// The cache is kept by pointer here and by reference in the picker, so it must outlive the
// provider. The kinds entry is the address of the function, not of a table, so constructing the
// provider does not itself need the table built.
DbtCloudProvider::DbtCloudProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NameCache &names,
                                   NowFunction now)
    : ListingServiceProvider(std::move(store), {.id = u"dbtcloud"_s,
                                                .name = u"dbt"_s,
                                                .queryLanguage = u"dbt filters"_s,
                                                .suggestedName = u"dbt"_s,
                                                .connector = dbtConnector(),
                                                .fields = dbtFields(),
                                                .kinds = &kinds,
                                                .unwritten = u"none"_s,
                                                .pickers = {{u"jobs"_s, dbtJobs(names)}},
                                                .listsBeforeSignIn = true,
                                                .names = &names,
                                                .now = std::move(now)}),
      m_http(std::move(http)), m_names(&names)
{
}

const KindTable<DbtCloudClient> &DbtCloudProvider::kinds()
{
    // Built once, on the first call, and shared by all callers afterwards. The lambdas inside may
    // reach kinds() again through runNumber(), which works because they run after the table is
    // complete; calling one while it is being built would re-enter this initialization. A run is
    // identified by RUN_ID alone, a stale source by job, source and status, so a source going from
    // warn to error counts as another row.
    static const KindTable<DbtCloudClient> table(
        {
            {MonitorKind{.id = DbtCloudKindIDs::runs(),
                         .title = u"Failed job runs"_s,
                         .subtitle = u"A job run ends in error, or is cancelled."_s,
                         .symbol = u"xmark.octagon"_s,
                         .identityColumns = {u"RUN_ID"_s},
                         .queryPlaceholder = u"job:123456 lookback:24h"_s,
                         .queryHint = u"Optionally job: (one or more IDs), status:error,cancelled (error unless given) "_s
                                      u"and lookback: 6h, 24h, 3d or 7d."_s,
                         .noun = {u"failed run"_s, u"failed runs"_s},
                         .defaultInterval = 300,
                         .rowLine = u"{JOB} {STATUS}"_s},
             [](const QString &text, const QDateTime &now) -> std::unique_ptr<DbtCloudMonitor> {
                 return std::make_unique<DbtCloudFailedRuns>(text, now);
             },
             dbtCard(DbtCloudQueries::runs(), dbtWatchingRuns),
             [](const SavedFields &row) { return DbtCloudItems::run(row, false); },
             [](const SavedFields &row, const DbtSignIn &signIn, const ItemClock &clock) {
                 // The flag must match the one given to DbtCloudItems::run just above, so that the
                 // saved and the live detail treat the run as the same kind; the long-runs entry
                 // passes true in both.
                 return liveRunDetail(row, signIn, clock, false);
             }},
            {MonitorKind{.id = DbtCloudKindIDs::longRuns(),
                         .title = u"Long runs"_s,
                         .subtitle = u"A job run takes longer than a time you set."_s,
                         .symbol = u"hourglass"_s,
                         .identityColumns = {u"RUN_ID"_s},
                         .queryPlaceholder = u"job:123456 over:60m"_s,
                         .queryHint = u"over: from 5m to 24h (60m unless given); optionally job: (one or more IDs). "_s
                                      u"Runs of the last day, running or ended."_s,
                         .noun = {u"long run"_s, u"long runs"_s},
                         .defaultInterval = 300,
                         .rowLine = u"{JOB} {DURATION}"_s},
             [](const QString &text, const QDateTime &now) -> std::unique_ptr<DbtCloudMonitor> {
                 return std::make_unique<DbtCloudLongRuns>(text, now);
             },
             dbtCard(DbtCloudQueries::longRuns(), dbtWatchingLongRuns),
             [](const SavedFields &row) { return DbtCloudItems::run(row, true); },
             [](const SavedFields &row, const DbtSignIn &signIn, const ItemClock &clock) {
                 return liveRunDetail(row, signIn, clock, true);
             }},
            {MonitorKind{.id = DbtCloudKindIDs::freshness(),
                         .title = u"Source freshness"_s,
                         .subtitle = u"A source is stale in a job's latest freshness check."_s,
                         .symbol = u"clock.badge.exclamationmark"_s,
                         .identityColumns = {u"JOB_ID"_s, u"SOURCE"_s, u"STATUS"_s},
                         .queryPlaceholder = u"job:123456 status:error,warn"_s,
                         .queryHint = u"Optionally job: (one or more IDs) and status: error, warn, runtime-error (error "_s
                                      u"and runtime-error unless given). Reads each job's latest run that checked "_s
                                      u"freshness."_s,
                         .noun = {u"stale source"_s, u"stale sources"_s},
                         .defaultInterval = 900,
                         .rowLine = u"{SOURCE} {STATUS}"_s},
             [](const QString &text, const QDateTime &) -> std::unique_ptr<DbtCloudMonitor> {
                 // The time is left unnamed because the freshness monitor has no use for it.
                 return std::make_unique<DbtCloudFreshness>(text);
             },
             dbtCard(DbtCloudQueries::freshness(), dbtWatchingFreshness), DbtCloudItems::source,
             [](const SavedFields &row, const DbtSignIn &signIn) {
                 // Called for its check alone and the number is dropped: a row without a usable
                 // run id ends here, before signIn(). liveSource then gets the whole row, since
                 // the run id does not say which source is meant.
                 runNumber(row);
                 return DbtCloudItems::liveSource(row, signIn());
             }},
        },
        KindErrors<DbtCloudError>{u"dbt run"_s});
    return table;
}

QString DbtCloudProvider::suggestedName(const FormValues &values) const
{
    // Account 12345 suggests "dbt-12345". A form still incomplete makes the read throw, and the
    // plain "dbt" is suggested instead.
    try {
        return u"dbt-"_s + DbtCloudPlace::read(values.value(u"address"_s), values.value(u"account"_s)).account;
    } catch (const QuenlarkError &) {
        return u"dbt"_s;
    }
}

std::optional<QString> DbtCloudProvider::savedProblem(const StoredConnector &connector) const
{
    // The same test as in session(), so the message appears for exactly those settings with which
    // session() would throw.
    if (place(connector.settings))
        return std::nullopt;
    return u"Its access URL or account is missing; edit the connector."_s;
}

DbtCloudClient DbtCloudProvider::session(const SignIn &signIn) const
{
    const auto where = place(signIn.connector.settings);
    if (!where)
        throw DbtCloudError::invalid(u"The connector "_s + signIn.connector.name
                                     + u" has no access URL or account; edit it."_s);
    // Clients share one fetcher through the shared pointer, which also keeps it alive for a client
    // that outlasts the provider.
    return DbtCloudClient(*where, signIn.token, m_http);
}

ConnectorIdentity DbtCloudProvider::identity(const DbtCloudClient &client) const
{
    const DbtCloudPlace &where = client.place();
    // The account is read before the jobs, so if this request throws, no jobs are asked for and no
    // names are stored. The empty path asks for the account itself.
    const auto account =
        client.file<DbtCloudClient::Envelope<DbtAccount>>(QString(), {}, u"Account "_s + where.account).data;
    const auto jobs =
        client.file<DbtCloudClient::Envelope<QList<DbtJob>>>(u"jobs"_s, {{u"limit"_s, u"100"_s}}, u"Jobs"_s).data;
    // Gives cards the names of up to 100 jobs before any monitor has run.
    for (const DbtJob &job : jobs)
        rememberJob(*m_names, where, QString::number(job.id), job.name);
    QString second;
    // Seeing no jobs is not a failure: the identity is still returned, with a hint in place of the
    // count. A full page cannot tell 100 jobs from more, so it reads "100+ jobs visible"; a single
    // one reads "1 job visible".
    if (jobs.isEmpty())
        second = u"No jobs visible: check the account ID and your role's projects."_s;
    else
        second = (jobs.size() == 100 ? u"100+"_s : QString::number(jobs.size())) + u" job"_s
                 + (jobs.size() == 1 ? QString() : u"s"_s) + u" visible"_s;
    return ConnectorIdentity{{account.name.value_or(u"Account"_s) + u" \u00B7 "_s + where.detail(), second},
                             std::nullopt};
}

void DbtCloudProvider::afterRun(QueryAnswer &answer, const DbtCloudClient &client, const QString &) const
{
    // Columns are found by name because their position may differ between kinds; -1 stands for not
    // found.
    qsizetype idAt = -1, nameAt = -1;
    for (qsizetype i = 0; i < answer.result.columns.size(); ++i) {
        if (answer.result.columns[i].name == u"JOB_ID"_s)
            idAt = i;
        if (answer.result.columns[i].name == u"JOB"_s)
            nameAt = i;
    }
    // An id without a name, or a name without an id, is of no use to the cache, so both columns
    // are needed.
    if (idAt < 0 || nameAt < 0)
        return;
    // Several rows may belong to one job; its name is then simply handed over again. The answer
    // itself is left unchanged.
    for (qsizetype row = 0; row < answer.result.rows.size(); ++row)
        rememberJob(*m_names, client.place(), answer.result.rows.cell(row, idAt), answer.result.rows.cell(row, nameAt));
}
