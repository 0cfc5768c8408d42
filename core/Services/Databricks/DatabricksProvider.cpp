/*
 * Connects Databricks to the shared warehouse provider: it declares the connector form, pickers,
 * monitor kinds and cards, and runs SQL monitors on a warehouse. The constructor hands these
 * declarations to WarehouseProvider, and session() later turns a stored connector and token into a
 * DatabricksSession that carries the client and pointers to two shared caches. Pickers and
 * warehouse listings fill the caches under the workspace's key; cards, place facts and cost
 * estimates read them back and fall back to raw ids, or no estimate, when nothing is known. REST
 * monitors are parsed from query text and wrapped in DatabricksREST, while SQL text goes through
 * runSQL.
 */
#include "Services/Databricks/DatabricksProvider.h"

#include "Connectors/WatchDefinition.h"
#include "Services/Databricks/DatabricksItems.h"
#include "Services/Databricks/DatabricksQueryForms.h"
#include "Support/JSONValue.h"
#include "Support/Text.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Shared by the code that remembers warehouse names and the code that looks them up. Both sides
// must use the same thing, or a remembered name would not be found.
const NameCache::Thing databricksWarehouseThing{u"warehouse"_s};

// Rounds halves away from zero, so 2.5 becomes 3. The cast alone would cut the fraction off and
// turn 1.9 into 1.
qint64 databricksRounded(double value) { return qint64(std::round(value)); }

// A SQL kind of a warehouse that may take a while to start.
MonitorKind databricksSQLKind(MonitorKind kind)
{
    // Six times the 300 of the REST kinds below, since each check of a SQL kind can keep a
    // warehouse running.
    kind.defaultInterval = 1800;
    // A statement may wait 180 s for a warehouse that is starting, plus its
    // last pause and the chunks of its answer.
    kind.budgetSeconds = 200;
    return kind;
}

// A REST monitor reads the workspace with the session's name cache.
template <typename Monitor>
class DatabricksREST final : public ServiceMonitor<DatabricksSession> {
public:
    explicit DatabricksREST(Monitor monitor) : m_monitor(std::move(monitor)) {}
    // Works with any Monitor that has a const run taking a client and a name cache, which all
    // three REST monitors have. The session's names pointer is dereferenced here, so it must not
    // be null.
    ResultSet run(const DatabricksSession &session) const override { return m_monitor.run(session.client, *session.names); }

private:
    Monitor m_monitor;
};

// Deduces the monitor's type from its argument, so the kind table can pass a freshly built monitor
// without naming the type twice.
template <typename Monitor>
std::unique_ptr<ServiceMonitor<DatabricksSession>> databricksREST(Monitor monitor)
{
    return std::make_unique<DatabricksREST<Monitor>>(std::move(monitor));
}

// The workspace host a card's names are kept under; empty without a
// readable saved connector.
QString databricksWorkspace(const QMap<QString, QString> &settings)
{
    // parse throws on an address it cannot read. Callers here only display something, so they get
    // an empty host instead of an error, and savedProblem turns that same empty host into its
    // message.
    try {
        return DatabricksWorkspace::parse(settings.value(u"host"_s)).host;
    } catch (const DatabricksError &) {
        return {};
    }
}

// "Nightly load, job 57 +2": the first two ids by their cached names.
QString databricksNamed(const QStringList &ids, const QString &thing, const CardContext &context)
{
    const QString workspace = databricksWorkspace(context.settings);
    QStringList shown;
    // Two names at most, to keep the card short. With four ids the loop shows the first two and
    // the suffix below reads "+2".
    for (const QString &id : ids.mid(0, 2)) {
        // The cache may be absent, and it may not know the id. Either way the text falls back to
        // the thing and the id, such as "job 57". No request is made.
        const auto name = context.cache ? context.cache->name(id, NameCache::Thing{thing}, workspace) : std::nullopt;
        shown.append(name.value_or(thing + u' ' + id));
    }
    QString text = shown.join(u", "_s);
    if (ids.size() >= 3)
        text += u" +"_s + QString::number(ids.size() - 2);
    return text;
}

// The chosen states in the offered order, as words: "Triggered, Error".
QString databricksStateList(const QSet<QString> &chosen, const QStringList &order)
{
    QStringList shown;
    // Walks the offered order because a QSet has none of its own, so the card's text stays the
    // same from one drawing to the next. A chosen word that is not offered is left out.
    for (const QString &word : order) {
        if (chosen.contains(word))
            shown.append(DatabricksItems::words(word.toLower()));
    }
    return shown.join(u", "_s);
}

CardFacts::Facts databricksJobRunsCard(const QString &line, const CardContext &context)
{
    const auto form = DatabricksJobRunsForm::fromQuery(line);
    // A line the form cannot represent gives no facts at all, rather than facts that cover only
    // part of the query.
    if (!form)
        return std::nullopt;
    // No ids means no filter, so the label is the plural "Jobs" with "All jobs" as its value; the
    // singular is kept for exactly one id.
    QList<ItemDetailFact> facts{{form->jobs.size() == 1 ? u"Job"_s : u"Jobs"_s,
                                 form->jobs.isEmpty() ? u"All jobs"_s : databricksNamed(form->jobs, u"job"_s, context)}};
    // Shown only when it differs from the default, so a plain monitor's card stays at two facts.
    if (form->statuses != DatabricksJobRunsForm::defaultStatuses())
        facts.append({u"Status"_s, databricksStateList(form->statuses, DatabricksJobRunsForm::offeredStatuses())});
    facts.append({u"Lookback"_s, form->lookback});
    return facts;
}

CardFacts::Facts databricksPipelinesCard(const QString &line, const CardContext &context)
{
    const auto form = DatabricksPipelinesForm::fromQuery(line);
    if (!form)
        return std::nullopt;
    QList<ItemDetailFact> facts;
    // Ids are looked at before the name, and just one of the three facts is added: the ids, else
    // the name pattern, else "All pipelines".
    if (!form->pipelines.isEmpty())
        facts.append({form->pipelines.size() == 1 ? u"Pipeline"_s : u"Pipelines"_s,
                      databricksNamed(form->pipelines, u"pipeline"_s, context)});
    else if (!form->name.isEmpty())
        facts.append({u"Name"_s, form->name});
    else
        facts.append({u"Pipelines"_s, u"All pipelines"_s});
    if (form->statuses != DatabricksPipelinesForm::defaultStatuses())
        facts.append({u"Status"_s, databricksStateList(form->statuses, DatabricksPipelinesForm::offeredStatuses())});
    if (form->unhealthyOnly)
        facts.append({u"Health"_s, u"Unhealthy only"_s});
    return facts;
}

CardFacts::Facts databricksAlertsCard(const QString &line, const CardContext &context)
{
    const auto form = DatabricksAlertsForm::fromQuery(line);
    if (!form)
        return std::nullopt;
    // The state is listed even when it is the default, unlike the status facts of the other two
    // cards.
    return QList<ItemDetailFact>{
        {form->alerts.size() == 1 ? u"Alert"_s : u"Alerts"_s,
         form->alerts.isEmpty() ? u"All alerts"_s : databricksNamed(form->alerts, u"alert"_s, context)},
        {u"State"_s, databricksStateList(form->states, DatabricksAlertsForm::offeredStates())}};
}

using DatabricksSignIn = LiveDetail<DatabricksSession>::SignIn;

ItemDetail databricksRunDetail(const SavedFields &row, const DatabricksSignIn &signIn)
{
    // A run id is digits only.
    const auto runID = row[u"RUN_ID"_s];
    // Compares with '0' to '9' because QChar::isDigit also accepts digits of other scripts.
    // unknownRow must not return, since the id is dereferenced right after it.
    if (!runID || !std::all_of(runID->cbegin(), runID->cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        DatabricksProvider::kinds().unknownRow();
    // Signs in only after the row has passed, so a row with a bad id costs no request.
    const DatabricksSession session = signIn();
    return DatabricksItems::run(*runID, session.client, *session.names);
}

// ---------------------------------------------------------------- pickers

struct DatabricksJobsPage : Wire::Record<DatabricksJobsPage> {
    struct Job : Wire::Record<Job> {
        std::optional<qint64> jobId;
        std::optional<QString> name;
        static constexpr auto wire()
        {
            // A job's name sits inside its settings object, so this field takes a path of two keys
            // instead of one.
            return Wire::fields(Wire::field(u"job_id", &Job::jobId), Wire::field({u"settings", u"name"}, &Job::name));
        }
        // Lets a listing recognise a job that comes up on more than one page.
        std::optional<qint64> identity() const { return jobId; }
    };
    QList<Job> jobs;
    std::optional<QString> nextPageToken;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::orDefault(u"jobs", &DatabricksJobsPage::jobs),
                            Wire::field(u"next_page_token", &DatabricksJobsPage::nextPageToken));
    }
};

QList<Choice> databricksWarehouses(const DatabricksSession &session, const ChoiceList &, const QString &)
{
    QList<Choice> entries;
    // listWarehouses already stores names and warehouses in the caches, so this picker does not go
    // through databricksListing.
    for (const DatabricksWarehouse &warehouse : session.listWarehouses())
        entries.append(Choice{warehouse.id, warehouse.name, warehouse.detail()});
    return entries;
}

// A listed item as a choice, and its name to remember for its id.
struct DatabricksListed {
    Choice choice;
    // Kept apart from choice.name, which may be a made-up label such as "job 57". Only a real name
    // may reach the cache.
    std::optional<QString> name;
};

// A picker's listing: a choice of each item `entry` takes, its name kept
// for the cards.
template <typename Item, typename Page, typename ItemsOf, typename Entry>
QList<Choice> databricksListing(const DatabricksSession &session, const QString &path, const QString &sizeKey,
                                const QString &thing, ItemsOf &&itemsOf, Entry &&entry)
{
    // Cards look names up under the host parsed from the saved settings, so this key has to agree
    // with that host for them to find what is stored here. The thing passed in must likewise match
    // the word the card uses.
    const QString key = DatabricksAPI::workspaceKey(session.client);
    // The page size key is a parameter because the three endpoints name it differently: limit,
    // max_results and page_size.
    const auto listed = DatabricksAPI::list<Item, Page>(session.client, path, {{sizeKey, u"100"_s}}, 10,
                                                        std::nullopt, itemsOf);
    QList<Choice> entries;
    for (const Item &item : listed.items) {
        // Nothing returned means the item cannot be offered, for example because it has no id, and
        // it is skipped without failing the listing.
        const std::optional<DatabricksListed> made = entry(item);
        if (!made)
            continue;
        // An unnamed item is still offered below but not remembered, so a blank cannot take the
        // place of a name in the cache.
        if (made->name && !made->name->isEmpty() && !made->choice.id.isEmpty())
            session.names->remember(made->name, made->choice.id, NameCache::Thing{thing}, key);
        entries.append(made->choice);
    }
    return entries;
}

QList<Choice> databricksJobs(const DatabricksSession &session, const ChoiceList &, const QString &)
{
    using Job = DatabricksJobsPage::Job;
    return databricksListing<Job, DatabricksJobsPage>(
        session, u"/api/2.2/jobs/list"_s, u"limit"_s, u"job"_s,
        [](DatabricksJobsPage &page) { return std::move(page.jobs); },
        [](const Job &job) -> std::optional<DatabricksListed> {
            if (!job.jobId)
                return std::nullopt;
            const QString id = QString::number(*job.jobId);
            // The number doubles as the detail, which tells jobs with equal names apart. An
            // unnamed job 57 is labelled "job 57", and its missing name is passed on as missing.
            return DatabricksListed{{id, job.name.value_or(u"job "_s + id), id}, job.name};
        });
}

QList<Choice> databricksPipelines(const DatabricksSession &session, const ChoiceList &, const QString &)
{
    using Pipelines = DatabricksPipelineUpdates;
    // Reuses the monitor's own page record, so the picker and the monitor read pipelines by the
    // same field mapping.
    return databricksListing<Pipelines::Pipeline, Pipelines::PipelinesPage>(
        session, u"/api/2.0/pipelines"_s, u"max_results"_s, u"pipeline"_s,
        [](Pipelines::PipelinesPage &page) { return std::move(page.statuses); },
        [](const Pipelines::Pipeline &pipeline) -> std::optional<DatabricksListed> {
            if (!pipeline.pipelineId)
                return std::nullopt;
            // Lowercased before words() turns it into readable text, as databricksStateList does
            // for cards. A pipeline without a state gets no detail.
            const std::optional<QString> state =
                pipeline.state ? std::optional<QString>(DatabricksItems::words(pipeline.state->toLower())) : std::nullopt;
            return DatabricksListed{{*pipeline.pipelineId, pipeline.name.value_or(*pipeline.pipelineId), state},
                                    pipeline.name};
        });
}

QList<Choice> databricksAlerts(const DatabricksSession &session, const ChoiceList &, const QString &)
{
    using Alerts = DatabricksSQLAlerts;
    return databricksListing<Alerts::Alert, Alerts::AlertsPage>(
        session, u"/api/2.0/alerts"_s, u"page_size"_s, u"alert"_s,
        [](Alerts::AlertsPage &page) { return std::move(page.alerts); },
        [](const Alerts::Alert &alert) -> std::optional<DatabricksListed> {
            // A missing lifecycle state compares unequal to "DELETED", so such an alert stays in
            // the list; only an explicit deletion or a missing id drops it.
            if (!alert.id || alert.lifecycleState == u"DELETED"_s)
                return std::nullopt;
            // The detail is the alert's condition, such as "SUM(revenue) > 1000". The evaluation
            // has to be checked first because it is optional.
            return DatabricksListed{{*alert.id, alert.displayName.value_or(*alert.id),
                                     alert.evaluation ? alert.evaluation->condition() : std::nullopt},
                                    alert.displayName};
        });
}

// ---------------------------------------------------------------- the form

// The workspace's first label ("dbc-1a2b" of "dbc-1a2b-3c4d"), else "databricks".
QString databricksSuggestedName(const QString &workspaceURL)
{
    // Goes through the same parsing as a saved host, so a full address pasted from a browser can
    // work as well as a bare host. While the text is not yet readable, the plain default is
    // suggested.
    const QString host = databricksWorkspace({{u"host"_s, workspaceURL}});
    if (host.isEmpty())
        return u"databricks"_s;
    const QString label = host.section(u'.', 0, 0);
    const QStringList pieces = label.split(u'-', Qt::SkipEmptyParts);
    // Cuts only labels of three or more pieces: "dbc-1a2b-3c4d" becomes "dbc-1a2b", while
    // "adb-123" has two pieces and stays whole.
    const QString name = pieces.size() < 3 ? label : pieces[0] + u'-' + pieces[1];
    // A suggested name has to start with a letter, so a label such as "123-x" becomes
    // "databricks-123-x".
    if (!name.isEmpty() && name[0].isLetter())
        return name;
    return u"databricks-"_s + name;
}

// The workspace host is where the token goes; the warehouse is saved
// beside it.
ServiceConnector databricksConnector()
{
    // The host is stored as parsed, not as typed. A parsing error is not caught here, so an
    // unreadable address is refused instead of being saved.
    ServiceConnector shape = ServiceConnector::addressed(
        [](const FormValues &values) {
            return QMap<QString, QString>{{u"host"_s, DatabricksWorkspace::parse(values.value(u"host"_s)).host}};
        },
        {u"host"_s}, u"access token"_s);
    shape.beside = [](const FormValues &values) {
        QMap<QString, QString> settings;
        // Reduces an HTTP path to the warehouse's id before saving. Without an id the key is left
        // out altogether, which is how identity() tells that no warehouse was set.
        if (const auto warehouse = DatabricksWarehouse::warehouseID(values.value(u"warehouse"_s)))
            settings.insert(u"warehouse"_s, *warehouse);
        return settings;
    };
    return shape;
}

// The field ids are a contract: databricksConnector and suggestedName read "host" and "warehouse"
// by these exact words. The warehouse may stay blank because runSQL can use the one visible
// warehouse instead.
QList<ConnectorField> databricksFields()
{
    using Kind = ConnectorField::Kind;
    return {
        ConnectorField(u"host"_s, u"Workspace URL"_s, DatabricksNames::exampleWorkspace(),
                       u"The address you open Databricks at, pasted from the browser."_s, Kind::identifier(), true,
                       std::nullopt, u"Workspace"_s),
        ConnectorField(u"name"_s, u"Connector name"_s,
                       databricksSuggestedName(DatabricksNames::exampleWorkspace()), u"What monitors call it."_s,
                       Kind::identifier(), true, std::nullopt, u"Workspace"_s),
        ConnectorField(u"token"_s, u"Access token"_s, DatabricksNames::tokenPrefix() + u"\u2026"_s,
                       u"In Databricks: your username \u203A Settings \u203A Developer \u203A Access tokens \u203A "_s
                       u"Generate new token. Databricks shows it once, and revokes a token unused for 90 days."_s,
                       Kind::secret(), true, std::nullopt, u"Access"_s),
        ConnectorField(u"warehouse"_s, u"SQL warehouse"_s, u"Optional: ID or /sql/1.0/warehouses/\u2026"_s,
                       u"Where SQL monitors run: SQL Warehouses \u203A a warehouse \u203A Connection details \u203A "_s
                       u"HTTP path. You need Can use on it."_s,
                       Kind::text(), false, std::nullopt, u"Access"_s),
    };
}

} // namespace

// Reads the list in a single request and, as a side effect, fills both caches, on which place
// facts and cost estimates depend. It throws when the answer is not a JSON object.
QList<DatabricksWarehouse> DatabricksSession::listWarehouses() const
{
    const HTTPReply reply = client.get(client.url(u"/api/2.0/sql/warehouses"_s), std::nullopt);
    const std::optional<JSONValue> root = JSONValue::parse(reply.body);
    if (!root || !root->isObject())
        throw HTTPFetchError::unreadable(u"Databricks's answer is not JSON"_s);
    QList<DatabricksWarehouse> list;
    // A missing or null key means an empty list, not an error: the token may simply see no
    // warehouse. A value of another type is refused, as it could hide warehouses behind an empty
    // answer.
    const JSONValue *infos = root->member(u"warehouses");
    if (infos && !infos->isNull()) {
        if (!infos->isArray())
            throw HTTPFetchError::unreadable(u"Databricks's answer has an unexpected warehouses"_s);
        for (const JSONValue &info : infos->arrayValue()) {
            // An entry that cannot be read as a warehouse is skipped, so one odd entry does not
            // hide the others.
            if (auto warehouse = DatabricksWarehouse::fromInfo(info))
                list.append(*warehouse);
        }
    }
    const QString workspace = DatabricksAPI::workspaceKey(client);
    // Runs after the whole answer has been read, so an answer refused above leaves both caches as
    // they were.
    for (const DatabricksWarehouse &warehouse : list) {
        names->remember(warehouse.name, warehouse.id, databricksWarehouseThing, workspace);
        warehouses->remember(warehouse, workspace);
    }
    return list;
}

// The name and warehouse caches are kept as pointers and handed on to every session, so both must
// outlive the provider and its sessions. The base is built first from the moved store and clock;
// take the clock from declared().now afterwards, not from the parameter.
DatabricksProvider::DatabricksProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http,
                                       NameCache &names, DatabricksWarehouseCache &warehouses, NowFunction now,
                                       DatabricksStatementClient::Pause pause)
    : WarehouseProvider(
          std::move(store),
          {.id = u"databricks"_s,
           .name = u"Databricks"_s,
           .queryLanguage = u"SQL"_s,
           .suggestedName = u"databricks"_s,
           .connector = databricksConnector(),
           .fields = databricksFields(),
           .kinds = &kinds,
           .pickers = {{u"warehouses"_s, databricksWarehouses},
                       {u"jobs"_s, databricksJobs},
                       {u"pipelines"_s, databricksPipelines},
                       {u"alerts"_s, databricksAlerts}},
           .listsBeforeSignIn = true,
           .names = &names,
           .now = std::move(now)},
          {.readOnly = [](const QString &sql) { return DatabricksReadOnly::problem(sql); },
           .ignored = [](const WatchDefinition &definition, bool) {
               return definition.role ? QStringList{u"-- role: does not apply to Databricks; it is ignored."_s}
                                      : QStringList();
           }}),
      m_http(std::move(http)), m_warehouses(&warehouses), m_pause(std::move(pause))
{
}

// Built once, on the first call, and shared by all providers. The run detail callback calls this
// function again, which works because callbacks run after the table is complete; calling it while
// the table is being built would not.
const KindTable<DatabricksSession> &DatabricksProvider::kinds()
{
    // A REST monitor's words are read on one line; the empty query stays
    // required though each reads it (every job, every pipeline, every alert).
    static const KindTable<DatabricksSession> table(
        {
            {.kind = databricksSQLKind(WarehouseKinds::customSQL(
                 u"databricks"_s, u"Monitor your data with SQL on a SQL warehouse."_s))},
            {.kind = databricksSQLKind(WarehouseKinds::validation(u"databricks"_s))},
            {.kind = MonitorKind{.id = u"databricks.job-runs"_s,
                                 .title = u"Failed job runs"_s,
                                 .subtitle = u"Alert when a Lakeflow job run fails. Wakes no warehouse."_s,
                                 .symbol = u"xmark.octagon"_s,
                                 .identityColumns = {u"RUN_ID"_s, u"END_TIME"_s},
                                 .queryPlaceholder = u"job:123456 lookback:24h"_s,
                                 .queryHint = u"job:ID, none or more (none is every job you can view); optionally "_s
                                              u"status: (failed,timedout unless given) and lookback: from 1h to 7d "_s
                                              u"(24h unless given)."_s,
                                 .freshnessColumn = u"END_TIME"_s,
                                 .noun = {u"failed run"_s, u"failed runs"_s},
                                 .defaultInterval = 300,
                                 .rowLine = u"{JOB} {RESULT}"_s},
             .parse = [](const QString &text, const QDateTime &now) {
                 // The monitor's constructor throws on a bad word before anything is wrapped, so a
                 // wrapped monitor holds a query that was accepted. The time is passed on for the
                 // look-back window; the other two REST kinds ignore it.
                 return databricksREST(DatabricksJobRuns(Text::bodyOnOneLine(text), now));
             },
             .card = databricksJobRunsCard,
             .item = [](const SavedFields &row) { return DatabricksItems::run(row); },
             .detail = databricksRunDetail,
             .emptyQueryFromParse = false},
            {.kind = MonitorKind{.id = u"databricks.pipeline-updates"_s,
                                 .title = u"Failed pipeline updates"_s,
                                 .subtitle = u"Alert when a pipeline update fails. Wakes no warehouse."_s,
                                 .symbol = u"arrow.triangle.branch"_s,
                                 .identityColumns = {u"PIPELINE_ID"_s, u"UPDATE_ID"_s},
                                 .queryPlaceholder = u"name:sales%"_s,
                                 .queryHint = u"pipeline:ID, none or more, or name: with a LIKE pattern like sales%; "_s
                                              u"optionally status: (failed unless given) and health:unhealthy."_s,
                                 .freshnessColumn = u"CREATED"_s,
                                 .noun = {u"failed update"_s, u"failed updates"_s},
                                 .defaultInterval = 300,
                                 .rowLine = u"{PIPELINE} {STATE}"_s},
             .parse = [](const QString &text, const QDateTime &) {
                 return databricksREST(DatabricksPipelineUpdates(Text::bodyOnOneLine(text)));
             },
             .card = databricksPipelinesCard,
             .item = [](const SavedFields &row) { return DatabricksItems::update(row); },
             .detail = [](const SavedFields &row, const DatabricksSignIn &signIn) {
                 const DatabricksSession session = signIn();
                 // The lookup needs both ids, because an update belongs to a pipeline. It takes no
                 // name cache, unlike the run and alert details.
                 return DatabricksItems::update(*row[u"UPDATE_ID"_s], *row[u"PIPELINE_ID"_s], session.client);
             },
             .names = {u"PIPELINE_ID"_s, u"UPDATE_ID"_s},
             .emptyQueryFromParse = false},
            {.kind = MonitorKind{.id = u"databricks.sql-alerts"_s,
                                 .title = u"Triggered SQL alerts"_s,
                                 .subtitle = u"Know when a Databricks SQL alert triggers. Wakes no warehouse."_s,
                                 .symbol = u"bell.badge"_s,
                                 .identityColumns = {u"ID"_s, u"STATE"_s},
                                 .queryPlaceholder = u"state:triggered,error"_s,
                                 .queryHint = u"alert:ID, none or more (none is every alert you can view); "_s
                                              u"optionally state:triggered,error (triggered unless given)."_s,
                                 .noun = {u"triggered alert"_s, u"triggered alerts"_s},
                                 .defaultInterval = 300,
                                 .rowLine = u"{ALERT} {STATE}"_s},
             .parse = [](const QString &text, const QDateTime &) {
                 return databricksREST(DatabricksSQLAlerts(Text::bodyOnOneLine(text)));
             },
             .card = databricksAlertsCard,
             .item = [](const SavedFields &row) { return DatabricksItems::alert(row); },
             .detail = [](const SavedFields &row, const DatabricksSignIn &signIn) {
                 const DatabricksSession session = signIn();
                 return DatabricksItems::alert(*row[u"ID"_s], session.client, *session.names);
             },
             .names = {u"ID"_s},
             .emptyQueryFromParse = false},
        },
        KindErrors<DatabricksError>{u"Databricks item"_s});
    return table;
}

// ---------------------------------------------------------------- the connector

QString DatabricksProvider::suggestedName(const FormValues &values) const
{
    return databricksSuggestedName(values.value(u"host"_s));
}

// A host that is absent and one that cannot be parsed both come back as an empty string, so both
// give this one message.
std::optional<QString> DatabricksProvider::savedProblem(const StoredConnector &connector) const
{
    if (databricksWorkspace(connector.settings).isEmpty())
        return u"Its workspace URL is missing."_s;
    return std::nullopt;
}

// Unlike the card helpers, this lets a parsing error reach the caller, since no request can be
// made without a host. The caches are passed as pointers, so what one session learns is there for
// the next.
DatabricksSession DatabricksProvider::session(const SignIn &signIn) const
{
    const DatabricksWorkspace workspace = DatabricksWorkspace::parse(signIn.connector.settings.value(u"host"_s));
    return DatabricksSession{DatabricksAPI::client(workspace, signIn.token, m_http), signIn.connector,
                             declared().names, m_warehouses};
}

// Tests a connector and describes it in lines. The user request must succeed or the test fails,
// while trouble with the warehouse list only adds a line, because REST monitors work without a
// warehouse.
ConnectorIdentity DatabricksProvider::identity(const DatabricksSession &session) const
{
    const DatabricksClient &client = session.client;
    const QString host = DatabricksAPI::workspaceKey(client);
    const std::optional<QString> warehouse = session.connector.settings.contains(u"warehouse"_s)
                                                 ? std::optional<QString>(session.connector.settings.value(u"warehouse"_s))
                                                 : std::nullopt;
    QStringList lines;
    try {
        const HTTPReply reply = client.get(client.url(u"/api/2.0/preview/scim/v2/Me"_s), std::nullopt);
        const std::optional<JSONValue> me = JSONValue::parse(reply.body);
        std::optional<QString> who;
        // Takes the first non-empty text, preferring userName to displayName. If neither is there,
        // or the answer is not JSON, the line reads just "Signed in": the request itself has
        // succeeded.
        for (QStringView key : {QStringView(u"userName"), QStringView(u"displayName")}) {
            const JSONValue *member = me && me->isObject() ? me->member(key) : nullptr;
            if (!who && member && member->isString() && !member->stringValue().isEmpty())
                who = member->stringValue();
        }
        lines.append(who.value_or(u"Signed in"_s));
    } catch (const DatabricksError &error) {
        // A host that does not know this path is reported as not being a workspace, which helps
        // more than a bare "not found". Other errors pass through unchanged.
        if (error.kind() == DatabricksErrorKind::notFound)
            throw DatabricksError::notWorkspace();
        throw;
    }
    lines.append(host);
    // The dot is put before the domain so that only true subdomains match. The line is advice; the
    // test goes on.
    if (host.endsWith(u"."_s + DatabricksNames::azureDomain()) && !host.startsWith(u"adb-"_s))
        lines.append(u"Use your per-workspace URL (adb-\u2026); regional URLs may not work with new workspaces."_s);
    try {
        const QList<DatabricksWarehouse> list = session.listWarehouses();
        if (list.isEmpty()) {
            lines.append(u"No SQL warehouse visible: SQL monitors need Can use on one. Job, pipeline and alert "_s
                         u"monitors work without."_s);
        } else {
            QStringList entries;
            bool found = false;
            for (const DatabricksWarehouse &each : list) {
                entries.append(each.name + u" ("_s + each.id + u", "_s + each.detail() + u")"_s);
                // Compares ids, not names. An unset warehouse is never looked for, and the
                // condition after the loop keeps it from being reported as missing.
                found = found || (warehouse && each.id == *warehouse);
            }
            lines.append(u"Warehouses you can see: "_s + entries.join(u"; "_s));
            if (warehouse && !found)
                lines.append(u"Warehouse "_s + *warehouse
                             + u" is not among them: check its ID and your Can use permission."_s);
        }
    } catch (const QuenlarkError &error) {
        lines.append(u"Could not list SQL warehouses: "_s + error.message());
    }
    return ConnectorIdentity{lines, std::nullopt};
}

// ---------------------------------------------------------------- SQL

ResultSet DatabricksProvider::runSQL(const WatchDefinition &definition, const QString &queryTag,
                                     const std::function<DatabricksSession()> &signIn) const
{
    // Read before signing in, so a warehouse that cannot be parsed is refused without a request.
    const std::optional<QString> monitorWarehouse = DatabricksWarehouse::warehouseID(definition.warehouse);
    const DatabricksSession session = signIn();
    // The statement's own 180 s budget, with room for its last poll and the
    // chunks; an earlier deadline of the caller's still wins.
    CheckScope check(std::chrono::milliseconds(200'000));
    QString warehouse;
    // The first match wins: the monitor's own warehouse, then the one saved on the connector, then
    // the only one the token can see. The first two need no listing request.
    if (monitorWarehouse) {
        warehouse = *monitorWarehouse;
    } else if (const QString saved = session.connector.settings.value(u"warehouse"_s); !saved.isEmpty()) {
        warehouse = saved;
    } else {
        const QList<DatabricksWarehouse> list = session.listWarehouses();
        if (list.isEmpty())
            throw DatabricksError::invalid(
                u"No SQL warehouse visible to this token: SQL monitors need Can use on one."_s);
        // With several visible and none chosen, the run stops and names them. Picking one would
        // start a warehouse, and its cost, that nobody asked for.
        if (list.size() > 1) {
            QStringList names;
            for (const DatabricksWarehouse &each : list)
                names.append(each.name);
            throw DatabricksError::invalid(u"Pick a SQL warehouse (Advanced), or set one on the connector: "_s
                                           + names.join(u", "_s) + u"."_s);
        }
        warehouse = list.first().id;
    }

    DatabricksStatementClient::Statement statement;
    statement.statement = definition.body;
    statement.warehouseId = warehouse;
    statement.catalog = definition.database;
    statement.schema = definition.schema;
    // The prefix is nine characters long, so "quenlark:orders" is sent as "orders". A tag without
    // it goes out unchanged; if the prefix changes, the 9 must change too.
    statement.queryTag = queryTag.startsWith(u"quenlark:"_s) ? queryTag.mid(9) : queryTag;
    // Built anew for each run, from the provider's pause and clock, so both can be replaced
    // through the constructor.
    const DatabricksStatementClient statements(session.client, m_pause, declared().now);
    return statements.execute(statement);
}

QList<ItemDetailFact> DatabricksProvider::placeFacts(const WatchDefinition &definition) const
{
    const SQLPlace place = defaults(definition.connection);
    // The monitor's own warehouse comes before the default of its connection. With neither, no
    // fact is shown.
    const auto warehouse = definition.warehouse ? definition.warehouse : place.warehouse;
    if (!warehouse)
        return {};
    QString workspace;
    // Reads the stored settings instead of signing in. If the connection is not stored, the
    // workspace stays empty.
    if (const auto stored = store().connector(id(), definition.connection))
        workspace = databricksWorkspace(stored->settings);
    // Shows the remembered name, or the warehouse as it was written when no name is known for it.
    return {{dialect().warehouse.value_or(u"SQL warehouse"_s),
             declared().names->name(*warehouse, databricksWarehouseThing, workspace).value_or(*warehouse)}};
}

// Estimates the share of time a warehouse runs because of the checks: each check keeps it up for
// its auto-stop time. With a 10 minute stop and a check every 1800 s, 600 / 1800 gives about 33%
// and no warning.
std::optional<SQLCost> DatabricksProvider::costOf(const DatabricksWarehouse &warehouse, double everySeconds)
{
    // The interval is a divisor below, so zero or less has to leave here. Without a known
    // auto-stop there is nothing to estimate from.
    if (!warehouse.autoStopMinutes || everySeconds <= 0)
        return std::nullopt;
    // Turns a type written in capitals into a word: "PRO" becomes "Pro".
    QString label = warehouse.type.left(1).toUpper() + warehouse.type.mid(1).toLower();
    if (warehouse.size)
        label += u' ' + *warehouse.size;
    const qint64 minutes = databricksRounded(everySeconds / 60);
    const qint64 stop = *warehouse.autoStopMinutes;
    // Zero or less means no auto-stop. It is handled before the share is worked out, which would
    // otherwise come to 0% for a warehouse that never stops.
    if (stop <= 0)
        return SQLCost{label + u" never stops on its own: it runs all the time, checks or not."_s, true};
    // Capped at 1 because a check that comes before the stop only prolongs the run: a 10 minute
    // stop checked every 300 s gives 600 / 300 = 2, shown as 100%.
    const double share = std::min(double(stop) * 60 / everySeconds, 1.0);
    const qint64 percent = databricksRounded(share * 100);
    QString text = label + u", stops "_s + QString::number(stop) + u" min after a check: at every "_s
                   + QString::number(minutes) + u" min it runs about "_s + QString::number(percent)
                   + u"% of the time."_s;
    // Half the time already counts: a 10 minute stop with a check every 1200 s is exactly 0.5 and
    // warns. The test uses the unrounded share, so 49.6% is shown as 50% without a warning.
    const bool warning = share >= 0.5;
    if (warning)
        text += u" Check less often, use a serverless warehouse with a short auto-stop, or watch jobs with Failed "_s
                u"job runs, which costs nothing."_s;
    return SQLCost{text, warning};
}

std::optional<SQLCost> DatabricksProvider::cost(const SQLPlace &place, double everySeconds) const
{
    // The estimate is an extra, so each failure on the way returns nothing instead of an error.
    if (!place.warehouse)
        return std::nullopt;
    // A warehouse named by its HTTP path is looked up by the id at its end,
    // as the run uses it.
    std::optional<QString> warehouseID;
    try {
        warehouseID = DatabricksWarehouse::warehouseID(place.warehouse);
    } catch (const DatabricksError &) {
        return std::nullopt;
    }
    if (!warehouseID)
        return std::nullopt;
    std::optional<DatabricksSession> session;
    try {
        // Catches std::exception because signing in can fail for reasons outside Databricks, and a
        // missing estimate must not become a visible error.
        session = signedIn(place.connector).session;
    } catch (const std::exception &) {
        return std::nullopt;
    }
    const QString workspace = DatabricksAPI::workspaceKey(session->client);
    // Read before the request, so there is something to fall back on if the request fails or its
    // answer cannot be read.
    std::optional<DatabricksWarehouse> known = m_warehouses->warehouse(*warehouseID, workspace);
    try {
        // Bounds the request below and ends with this block.
        CheckScope check;
        const DatabricksClient &client = session->client;
        const HTTPReply reply = client.get(
            client.url(QStringList{u"api"_s, u"2.0"_s, u"sql"_s, u"warehouses"_s, *warehouseID}), std::nullopt);
        const std::optional<JSONValue> info = JSONValue::parse(reply.body);
        if (info) {
            // Replaces the cached value only with a warehouse that could be read, and refreshes
            // both caches, so a changed size or auto-stop is there for the next estimate.
            if (const auto fetched = DatabricksWarehouse::fromInfo(*info)) {
                declared().names->remember(fetched->name, fetched->id, databricksWarehouseThing, workspace);
                m_warehouses->remember(*fetched, workspace);
                known = fetched;
            }
        }
    } catch (const std::exception &) {
        // The cached warehouse stands in.
    }
    // Reached with nothing when the warehouse was neither cached nor readable just now.
    if (!known)
        return std::nullopt;
    return costOf(*known, everySeconds);
}
