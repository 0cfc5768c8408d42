#include "Services/DbtCloud/DbtCloudProvider.h"

#include "Connectors/KeyValueFilters.h"
#include "Connectors/WatchDefinition.h"
#include "Services/DbtCloud/DbtCloudItems.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

using namespace Qt::StringLiterals;

namespace {

const NameCache::Thing dbtJobThing{u"dbtcloud.job"_s};

MonitorKind dbtKind(const QString &id, const QString &title, const QString &subtitle, const QString &symbol,
                    QStringList identity, const QString &placeholder, const QString &hint, MonitorKind::Noun noun,
                    qint64 interval, const QString &rowLine)
{
    MonitorKind k;
    k.provider = u"dbtcloud"_s;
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

} // namespace

DbtCloudProvider::DbtCloudProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NameCache &names,
                                   NowFunction now)
    : TokenConnectorProvider(std::move(store)), m_http(std::move(http)), m_names(&names), m_now(std::move(now))
{
}

const MonitorKind &DbtCloudProvider::runs()
{
    static const MonitorKind kind =
        dbtKind(DbtCloudKindIDs::runs(), u"Failed job runs"_s, u"A job run ends in error, or is cancelled."_s,
                u"xmark.octagon"_s, {u"RUN_ID"_s}, u"job:123456 lookback:24h"_s,
                u"Optionally job: (one or more IDs), status:error,cancelled (error unless given) and lookback: 6h, "_s
                u"24h, 3d or 7d."_s,
                {u"failed run"_s, u"failed runs"_s}, 300, u"{JOB} {STATUS}"_s);
    return kind;
}

const MonitorKind &DbtCloudProvider::longRuns()
{
    static const MonitorKind kind =
        dbtKind(DbtCloudKindIDs::longRuns(), u"Long runs"_s, u"A job run takes longer than a time you set."_s,
                u"hourglass"_s, {u"RUN_ID"_s}, u"job:123456 over:60m"_s,
                u"over: from 5m to 24h (60m unless given); optionally job: (one or more IDs). Runs of the last day, "_s
                u"running or ended."_s,
                {u"long run"_s, u"long runs"_s}, 300, u"{JOB} {DURATION}"_s);
    return kind;
}

const MonitorKind &DbtCloudProvider::freshness()
{
    static const MonitorKind kind = dbtKind(
        DbtCloudKindIDs::freshness(), u"Source freshness"_s, u"A source is stale in a job's latest freshness check."_s,
        u"clock.badge.exclamationmark"_s, {u"JOB_ID"_s, u"SOURCE"_s, u"STATUS"_s}, u"job:123456 status:error,warn"_s,
        u"Optionally job: (one or more IDs) and status: error, warn, runtime-error (error and runtime-error unless "_s
        u"given). Reads each job's latest run that checked freshness."_s,
        {u"stale source"_s, u"stale sources"_s}, 900, u"{SOURCE} {STATUS}"_s);
    return kind;
}

const KindTable<DbtCloudClient> &DbtCloudProvider::kinds()
{
    static const KindTable<DbtCloudClient> table(
        {
            {&runs,
             [](const QString &text, const QDateTime &now) -> std::unique_ptr<DbtCloudMonitor> {
                 return std::make_unique<DbtCloudFailedRuns>(text, now);
             },
             {}, [](const SavedFields &row) { return DbtCloudItems::run(row, false); }, {}},
            {&longRuns,
             [](const QString &text, const QDateTime &now) -> std::unique_ptr<DbtCloudMonitor> {
                 return std::make_unique<DbtCloudLongRuns>(text, now);
             },
             {}, [](const SavedFields &row) { return DbtCloudItems::run(row, true); }, {}},
            {&freshness,
             [](const QString &text, const QDateTime &) -> std::unique_ptr<DbtCloudMonitor> {
                 return std::make_unique<DbtCloudFreshness>(text);
             },
             {}, DbtCloudItems::source, {}},
        },
        [](const QString &kind) { throw DbtCloudError::unknownKind(kind); });
    return table;
}

QString DbtCloudProvider::id() const { return u"dbtcloud"_s; }
QString DbtCloudProvider::name() const { return u"dbt"_s; }
QString DbtCloudProvider::queryLanguage() const { return u"dbt filters"_s; }
QList<MonitorKind> DbtCloudProvider::monitorKinds() const { return kinds().monitorKinds(); }

QList<ConnectorField> DbtCloudProvider::fields() const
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

QString DbtCloudProvider::suggestedName(const FormValues &values) const
{
    try {
        return u"dbt-"_s + DbtCloudPlace::read(values.value(u"address"_s), values.value(u"account"_s)).account;
    } catch (const QuenlarkError &) {
        return u"dbt"_s;
    }
}

QMap<QString, QString> DbtCloudProvider::address(const FormValues &values) const
{
    const DbtCloudPlace place = DbtCloudPlace::read(values.value(u"address"_s), values.value(u"account"_s));
    return {{u"address"_s, place.host.toString(QUrl::FullyEncoded)}, {u"account"_s, place.account}};
}

QStringList DbtCloudProvider::destinationFields() const { return {u"address"_s, u"account"_s}; }
QString DbtCloudProvider::tokenName() const { return u"personal access token"_s; }
void DbtCloudProvider::refuse(const QString &sentence) const { throw DbtCloudError::invalid(sentence); }

void DbtCloudProvider::noConnector(const std::optional<QString> &name, const QStringList &available) const
{
    throw DbtCloudError::noConnector(name, available);
}

std::optional<DbtCloudPlace> DbtCloudProvider::place(const QMap<QString, QString> &settings)
{
    if (!settings.contains(u"address"_s) || !settings.contains(u"account"_s))
        return std::nullopt;
    try {
        return DbtCloudPlace::read(settings.value(u"address"_s), settings.value(u"account"_s));
    } catch (const QuenlarkError &) {
        return std::nullopt;
    }
}

std::optional<QString> DbtCloudProvider::savedProblem(const StoredConnector &connector) const
{
    if (place(connector.settings))
        return std::nullopt;
    return u"Its access URL or account is missing; edit the connector."_s;
}

std::optional<QString> DbtCloudProvider::detail(const StoredConnector &connector) const
{
    if (const auto where = place(connector.settings))
        return where->detail();
    return std::nullopt;
}

DbtCloudClient DbtCloudProvider::client(const std::optional<QString> &connector) const
{
    const SignIn signedIn = signIn(connector);
    // The saved address is read again, so a hand-edited file can send the
    // token nowhere but an https host.
    const auto where = place(signedIn.connector.settings);
    if (!where)
        throw DbtCloudError::invalid(u"The connector "_s + signedIn.connector.name
                                     + u" has no access URL or account; edit it."_s);
    return DbtCloudClient(*where, signedIn.token, m_http);
}

void DbtCloudProvider::rememberJob(const DbtCloudPlace &place, const std::optional<QString> &id,
                                   const std::optional<QString> &name) const
{
    m_names->remember(name, id, dbtJobThing, place.host.toString(QUrl::FullyEncoded));
}

ConnectorIdentity DbtCloudProvider::test(const FormValues &values) const
{
    const QMap<QString, QString> settings = address(values);
    const QString token = checkedToken(values);
    const DbtCloudPlace where = *place(settings);
    CheckScope check;
    const DbtCloudClient client(where, token, m_http);
    const auto account =
        client.file<DbtCloudClient::Envelope<DbtAccount>>(QString(), {}, u"Account "_s + where.account).data;
    const auto jobs =
        client.file<DbtCloudClient::Envelope<QList<DbtJob>>>(u"jobs"_s, {{u"limit"_s, u"100"_s}}, u"Jobs"_s).data;
    for (const DbtJob &job : jobs)
        rememberJob(where, QString::number(job.id), job.name);
    QString second;
    if (jobs.isEmpty())
        second = u"No jobs visible: check the account ID and your role's projects."_s;
    else
        second = (jobs.size() == 100 ? u"100+"_s : QString::number(jobs.size())) + u" job"_s
                 + (jobs.size() == 1 ? QString() : u"s"_s) + u" visible"_s;
    return ConnectorIdentity{{account.name.value_or(u"Account"_s) + u" \u00B7 "_s + where.detail(), second},
                             std::nullopt};
}

QueryAnswer DbtCloudProvider::run(const WatchDefinition &definition, const QString &) const
{
    std::optional<DbtCloudPlace> where;
    QueryAnswer answer;
    answer.result = kinds().run(definition.kind, definition.body, m_now(), [&] {
        DbtCloudClient client = this->client(definition.connection);
        where = client.place();
        return client;
    });
    qsizetype idAt = -1, nameAt = -1;
    for (qsizetype i = 0; i < answer.result.columns.size(); ++i) {
        if (answer.result.columns[i].name == u"JOB_ID"_s)
            idAt = i;
        if (answer.result.columns[i].name == u"JOB"_s)
            nameAt = i;
    }
    if (where && idAt >= 0 && nameAt >= 0) {
        for (qsizetype row = 0; row < answer.result.rows.size(); ++row)
            rememberJob(*where, answer.result.rows.cell(row, idAt), answer.result.rows.cell(row, nameAt));
    }
    return answer;
}

std::optional<QString> DbtCloudProvider::queryProblem(const QString &kind, const QString &query) const
{
    return kinds().problem(kind, query, m_now());
}

QList<ItemDetailFact> DbtCloudProvider::context(const WatchDefinition &definition) const
{
    const QString line = Text::bodyOnOneLine(definition.body);
    std::optional<DbtCloudPlace> where;
    if (const auto stored = store().connector(id(), definition.connection))
        where = place(stored->settings);
    std::optional<DbtCloudFilters> filters;
    try {
        filters = DbtCloudFilters(definition.kind, line);
    } catch (const QuenlarkError &) {
        return {{u"Query"_s, line.isEmpty() ? u"none"_s : line}};
    }
    QList<ItemDetailFact> facts;
    if (where)
        facts.append({u"Account"_s, where->detail()});
    QStringList labels;
    for (const QString &job : filters->jobs) {
        std::optional<QString> named;
        if (where)
            named = m_names->name(job, dbtJobThing, where->host.toString(QUrl::FullyEncoded));
        labels.append(named.value_or(u"job "_s + job));
    }
    facts.append({filters->jobs.size() == 1 ? u"Job"_s : u"Jobs"_s,
                  labels.isEmpty() ? u"All jobs"_s : labels.join(u", "_s)});
    QStringList words;
    if (definition.kind == DbtCloudKindIDs::runs()) {
        for (const QString &word : filters->runStatuses)
            words.append(DbtCloudNames::readable(word));
        facts.append({u"Watching"_s, words.join(u", "_s) + u" \u00B7 last "_s + filters->lookback});
    } else if (definition.kind == DbtCloudKindIDs::longRuns()) {
        facts.append({u"Watching"_s, u"Over "_s + Durations::word(filters->overMinutes)});
    } else {
        for (const QString &word : filters->freshness)
            words.append(DbtCloudNames::readable(word));
        facts.append({u"Watching"_s, words.join(u", "_s)});
    }
    return facts;
}

QList<Choice> DbtCloudProvider::choices(const ChoiceList &list, const std::optional<QString> &connector) const
{
    if (list.name != u"jobs"_s)
        throw DbtCloudError::invalid(u"dbt has no list named "_s + list.name + u"."_s);
    const DbtCloudClient client = this->client(connector);
    CheckScope check;
    QList<URLEncoding::QueryItem> query{{u"limit"_s, u"100"_s}, {u"order_by"_s, u"name"_s},
                                        DbtCloudClient::related({u"environment"_s})};
    if (!list.search.isEmpty())
        query.append({u"name__icontains"_s, list.search});
    const auto jobs = client.file<DbtCloudClient::Envelope<QList<DbtJob>>>(u"jobs"_s, query, u"Jobs"_s).data;
    QList<Choice> choices;
    for (const DbtJob &job : jobs) {
        const QString id = QString::number(job.id);
        rememberJob(client.place(), id, job.name);
        choices.append({id, job.name.value_or(u"Job "_s + id),
                        job.environment ? job.environment->name : std::nullopt});
    }
    return choices;
}

std::optional<ItemDetail> DbtCloudProvider::item(const SavedFieldValues &fields, const QString &kind) const
{
    return kinds().item(SavedFields(fields), kind);
}

ItemDetail DbtCloudProvider::detail(const SavedFieldValues &fields, const QString &kind,
                                    const std::optional<QString> &connector) const
{
    const SavedFields row(fields);
    // The run id is checked before anything else, and enters a path only as digits.
    const auto runID = row[u"RUN_ID"_s];
    bool numeric = false;
    const qint64 number = runID ? runID->toLongLong(&numeric) : 0;
    if (!numeric)
        throw DbtCloudError::invalid(u"This alert's row does not say which dbt run it is."_s);
    CheckScope check;
    if (kind == DbtCloudKindIDs::runs() || kind == DbtCloudKindIDs::longRuns())
        return DbtCloudItems::liveRun(QString::number(number), kind == DbtCloudKindIDs::longRuns(), client(connector),
                                      m_now());
    if (kind == DbtCloudKindIDs::freshness())
        return DbtCloudItems::liveSource(row, client(connector));
    throw DbtCloudError::unknownKind(kind);
}
