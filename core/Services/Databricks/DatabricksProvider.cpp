#include "Services/Databricks/DatabricksProvider.h"

#include "Connectors/SQLProviderSettings.h"
#include "Services/Databricks/DatabricksItems.h"
#include "Services/Databricks/DatabricksQueryForms.h"
#include "Connectors/WatchDefinition.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const NameCache::Thing databricksWarehouseThing{u"warehouse"_s};

MonitorKind databricksSQLKind(const QString &id, const QString &title, const QString &subtitle,
                              const QString &symbol)
{
    MonitorKind k;
    k.provider = u"databricks"_s;
    k.id = id;
    k.title = title;
    k.subtitle = subtitle;
    k.symbol = symbol;
    k.noun = MonitorKind::Noun{u"row"_s, u"rows"_s};
    k.defaultAlert = AlertRule::newRows();
    k.defaultInterval = 1800;
    k.rowLine = u"#{ORDER_ID} {CUSTOMER}"_s;
    // A statement may wait 180 s for a warehouse that is starting, plus its
    // last pause and the chunks of its answer.
    k.budgetSeconds = 200;
    return k;
}

qint64 databricksRounded(double value) { return qint64(std::round(value)); }

} // namespace

DatabricksProvider::DatabricksProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http,
                                       NameCache &names, DatabricksWarehouseCache &warehouses, NowFunction now,
                                       DatabricksStatementClient::Pause pause)
    : TokenConnectorProvider(std::move(store)), m_http(std::move(http)), m_names(&names),
      m_warehouses(&warehouses), m_now(std::move(now)), m_pause(std::move(pause))
{
}

const MonitorKind &DatabricksProvider::customSQLKind()
{
    static const MonitorKind kind =
        databricksSQLKind(u"databricks.custom-sql"_s, u"Custom SQL"_s,
                          u"Monitor your data with SQL on a SQL warehouse."_s,
                          u"chevron.left.forwardslash.chevron.right"_s);
    return kind;
}

const MonitorKind &DatabricksProvider::validationKind()
{
    static const MonitorKind kind = databricksSQLKind(u"databricks.validation"_s, u"Validation"_s,
                                                      u"Find the rows of a table that break a rule."_s,
                                                      u"checkmark.seal"_s);
    return kind;
}

const MonitorKind &DatabricksProvider::jobRunsKind()
{
    static const MonitorKind kind = [] {
        MonitorKind k;
        k.provider = u"databricks"_s;
        k.id = u"databricks.job-runs"_s;
        k.title = u"Failed job runs"_s;
        k.subtitle = u"Alert when a Lakeflow job run fails. Wakes no warehouse."_s;
        k.symbol = u"xmark.octagon"_s;
        k.identityColumns = {u"RUN_ID"_s, u"END_TIME"_s};
        k.queryPlaceholder = u"job:123456 lookback:24h"_s;
        k.queryHint = u"job:ID, none or more (none is every job you can view); optionally status: (failed,timedout "_s
                      u"unless given) and lookback: from 1h to 7d (24h unless given)."_s;
        k.freshnessColumn = u"END_TIME"_s;
        k.noun = MonitorKind::Noun{u"failed run"_s, u"failed runs"_s};
        k.defaultAlert = AlertRule::newRows();
        k.defaultInterval = 300;
        k.rowLine = u"{JOB} {RESULT}"_s;
        return k;
    }();
    return kind;
}

const MonitorKind &DatabricksProvider::pipelineUpdatesKind()
{
    static const MonitorKind kind = [] {
        MonitorKind k;
        k.provider = u"databricks"_s;
        k.id = u"databricks.pipeline-updates"_s;
        k.title = u"Failed pipeline updates"_s;
        k.subtitle = u"Alert when a pipeline update fails. Wakes no warehouse."_s;
        k.symbol = u"arrow.triangle.branch"_s;
        k.identityColumns = {u"PIPELINE_ID"_s, u"UPDATE_ID"_s};
        k.queryPlaceholder = u"name:sales%"_s;
        k.queryHint = u"pipeline:ID, none or more, or name: with a LIKE pattern like sales%; optionally status: "_s
                      u"(failed unless given) and health:unhealthy."_s;
        k.freshnessColumn = u"CREATED"_s;
        k.noun = MonitorKind::Noun{u"failed update"_s, u"failed updates"_s};
        k.defaultAlert = AlertRule::newRows();
        k.defaultInterval = 300;
        k.rowLine = u"{PIPELINE} {STATE}"_s;
        return k;
    }();
    return kind;
}

const MonitorKind &DatabricksProvider::sqlAlertsKind()
{
    static const MonitorKind kind = [] {
        MonitorKind k;
        k.provider = u"databricks"_s;
        k.id = u"databricks.sql-alerts"_s;
        k.title = u"Triggered SQL alerts"_s;
        k.subtitle = u"Know when a Databricks SQL alert triggers. Wakes no warehouse."_s;
        k.symbol = u"bell.badge"_s;
        k.identityColumns = {u"ID"_s, u"STATE"_s};
        k.queryPlaceholder = u"state:triggered,error"_s;
        k.queryHint = u"alert:ID, none or more (none is every alert you can view); optionally "_s
                      u"state:triggered,error (triggered unless given)."_s;
        k.noun = MonitorKind::Noun{u"triggered alert"_s, u"triggered alerts"_s};
        k.defaultAlert = AlertRule::newRows();
        k.defaultInterval = 300;
        k.rowLine = u"{ALERT} {STATE}"_s;
        return k;
    }();
    return kind;
}

// A REST monitor's words on one line: lines joined by single spaces.
static QString databricksOneLine(const QString &body)
{
    QStringList lines = Text::splitLines(body);
    lines.removeAll(QString());
    return lines.join(u' ');
}

QString DatabricksProvider::id() const { return u"databricks"_s; }
QString DatabricksProvider::name() const { return u"Databricks"_s; }
QString DatabricksProvider::queryLanguage() const { return u"SQL"_s; }
QList<MonitorKind> DatabricksProvider::monitorKinds() const
{
    return {customSQLKind(), validationKind(), jobRunsKind(), pipelineUpdatesKind(), sqlAlertsKind()};
}
SQLDialect DatabricksProvider::dialect() const { return *SQLProviderSettings::dialect(id()); }

QList<ConnectorField> DatabricksProvider::fields() const
{
    using Kind = ConnectorField::Kind;
    return {
        ConnectorField(u"host"_s, u"Workspace URL"_s, DatabricksNames::exampleWorkspace(),
                       u"The address you open Databricks at, pasted from the browser."_s, Kind::identifier(), true,
                       std::nullopt, u"Workspace"_s),
        ConnectorField(u"name"_s, u"Connector name"_s,
                       suggestedName({{u"host"_s, DatabricksNames::exampleWorkspace()}}), u"What monitors call it."_s,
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

QString DatabricksProvider::suggestedName(const FormValues &values) const
{
    QString host;
    try {
        host = DatabricksWorkspace::parse(values.value(u"host"_s)).host;
    } catch (const DatabricksError &) {
        return u"databricks"_s;
    }
    const QString label = host.section(u'.', 0, 0);
    const QStringList pieces = label.split(u'-', Qt::SkipEmptyParts);
    const QString name = pieces.size() < 3 ? label : pieces[0] + u'-' + pieces[1];
    if (!name.isEmpty() && name[0].isLetter())
        return name;
    return u"databricks-"_s + name;
}

QMap<QString, QString> DatabricksProvider::address(const FormValues &values) const
{
    return {{u"host"_s, DatabricksWorkspace::parse(values.value(u"host"_s)).host}};
}

QStringList DatabricksProvider::destinationFields() const { return {u"host"_s}; }
QString DatabricksProvider::tokenName() const { return u"access token"_s; }
void DatabricksProvider::refuse(const QString &sentence) const { throw DatabricksError::invalid(sentence); }

void DatabricksProvider::noConnector(const std::optional<QString> &name, const QStringList &available) const
{
    throw DatabricksError::noConnector(name, available);
}

std::optional<QString> DatabricksProvider::savedProblem(const StoredConnector &connector) const
{
    try {
        (void)DatabricksWorkspace::parse(connector.settings.value(u"host"_s));
    } catch (const DatabricksError &) {
        return u"Its workspace URL is missing."_s;
    }
    return std::nullopt;
}

ConnectorDraft DatabricksProvider::draft(const FormValues &values, const QList<StoredConnector> &others) const
{
    QMap<QString, QString> settings = address(values);
    const QString token = checkedToken(values);
    if (const auto warehouse = DatabricksWarehouse::warehouseID(values.value(u"warehouse"_s)))
        settings.insert(u"warehouse"_s, *warehouse);
    const QString name = Text::trimmedSpacesAndTabs(values.value(u"name"_s));
    if (const auto problem = LocalConnectorStore::nameProblem(name, others))
        refuse(*problem);
    ConnectorDraft draft;
    draft.connector.provider = id();
    draft.connector.name = name;
    draft.connector.settings = settings;
    draft.secret = token;
    return draft;
}

DatabricksProvider::Opened DatabricksProvider::client(const std::optional<QString> &name) const
{
    const SignIn signedIn = signIn(name);
    const DatabricksWorkspace workspace = DatabricksWorkspace::parse(signedIn.connector.settings.value(u"host"_s));
    return Opened{DatabricksAPI::client(workspace, signedIn.token, m_http), signedIn.connector};
}

QList<DatabricksWarehouse> DatabricksProvider::warehouses(const DatabricksClient &client) const
{
    const HTTPReply reply = client.get(client.url(u"/api/2.0/sql/warehouses"_s), std::nullopt);
    const std::optional<JSONValue> root = JSONValue::parse(reply.body);
    if (!root || !root->isObject())
        throw HTTPFetchError::unreadable(u"Databricks's answer is not JSON"_s);
    QList<DatabricksWarehouse> list;
    const JSONValue *infos = root->member(u"warehouses");
    if (infos && !infos->isNull()) {
        if (!infos->isArray())
            throw HTTPFetchError::unreadable(u"Databricks's answer has an unexpected warehouses"_s);
        for (const JSONValue &info : infos->arrayValue()) {
            if (auto warehouse = DatabricksWarehouse::fromInfo(info))
                list.append(*warehouse);
        }
    }
    const QString workspace = DatabricksAPI::workspaceKey(client);
    for (const DatabricksWarehouse &warehouse : list) {
        m_names->remember(warehouse.name, warehouse.id, databricksWarehouseThing, workspace);
        m_warehouses->remember(warehouse, workspace);
    }
    return list;
}

QString DatabricksProvider::onlyWarehouse(const DatabricksClient &client) const
{
    const QList<DatabricksWarehouse> list = warehouses(client);
    if (list.size() == 1)
        return list.first().id;
    if (list.isEmpty())
        throw DatabricksError::invalid(u"No SQL warehouse visible to this token: SQL monitors need Can use on one."_s);
    QStringList names;
    for (const DatabricksWarehouse &warehouse : list)
        names.append(warehouse.name);
    throw DatabricksError::invalid(u"Pick a SQL warehouse (Advanced), or set one on the connector: "_s
                                   + names.join(u", "_s) + u"."_s);
}

ConnectorIdentity DatabricksProvider::test(const FormValues &values) const
{
    const DatabricksWorkspace workspace = DatabricksWorkspace::parse(values.value(u"host"_s));
    const QString token = checkedToken(values);
    const std::optional<QString> warehouse = DatabricksWarehouse::warehouseID(values.value(u"warehouse"_s));
    const DatabricksClient client = DatabricksAPI::client(workspace, token, m_http);
    CheckScope check;
    QStringList lines;
    try {
        const HTTPReply reply = client.get(client.url(u"/api/2.0/preview/scim/v2/Me"_s), std::nullopt);
        const std::optional<JSONValue> me = JSONValue::parse(reply.body);
        std::optional<QString> who;
        for (QStringView key : {QStringView(u"userName"), QStringView(u"displayName")}) {
            const JSONValue *member = me && me->isObject() ? me->member(key) : nullptr;
            if (!who && member && member->isString() && !member->stringValue().isEmpty())
                who = member->stringValue();
        }
        lines.append(who.value_or(u"Signed in"_s));
    } catch (const DatabricksError &error) {
        if (error.kind() == DatabricksErrorKind::notFound)
            throw DatabricksError::notWorkspace();
        throw;
    }
    lines.append(workspace.host);
    if (workspace.host.endsWith(u"."_s + DatabricksNames::azureDomain()) && !workspace.host.startsWith(u"adb-"_s))
        lines.append(u"Use your per-workspace URL (adb-\u2026); regional URLs may not work with new workspaces."_s);
    try {
        const QList<DatabricksWarehouse> list = warehouses(client);
        if (list.isEmpty()) {
            lines.append(u"No SQL warehouse visible: SQL monitors need Can use on one. Job, pipeline and alert "_s
                         u"monitors work without."_s);
        } else {
            QStringList entries;
            bool found = false;
            for (const DatabricksWarehouse &each : list) {
                entries.append(each.name + u" ("_s + each.id + u", "_s + each.detail() + u")"_s);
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

QueryAnswer DatabricksProvider::run(const WatchDefinition &definition, const QString &queryTag) const
{
    QueryAnswer answer;
    if (definition.role)
        answer.warnings.append(u"-- role: does not apply to Databricks; it is ignored."_s);
    if (definition.kind == jobRunsKind().id) {
        // The words are read before any connector is looked for.
        const DatabricksJobRuns monitor(databricksOneLine(definition.body), m_now());
        const Opened opened = client(definition.connection);
        CheckScope check;
        answer.result = monitor.run(opened.client, *m_names);
        return answer;
    }
    if (definition.kind == pipelineUpdatesKind().id) {
        const DatabricksPipelineUpdates monitor(databricksOneLine(definition.body));
        const Opened opened = client(definition.connection);
        CheckScope check;
        answer.result = monitor.run(opened.client, *m_names);
        return answer;
    }
    if (definition.kind == sqlAlertsKind().id) {
        const DatabricksSQLAlerts monitor(databricksOneLine(definition.body));
        const Opened opened = client(definition.connection);
        CheckScope check;
        answer.result = monitor.run(opened.client, *m_names);
        return answer;
    }
    if (!SQLWarehouses::runsSQL(definition.kind) || MonitorKind::providerOfKind(definition.kind) != id()
        || (definition.kind != customSQLKind().id && definition.kind != validationKind().id))
        throw DatabricksError::unknownKind(definition.kind);
    // The text checked is the text sent.
    const QString sql = definition.body;
    if (const auto problem = DatabricksReadOnly::problem(sql))
        throw DatabricksError::invalid(*problem);
    const std::optional<QString> monitorWarehouse = DatabricksWarehouse::warehouseID(definition.warehouse);
    const Opened opened = client(definition.connection);
    // The statement's own 180 s budget, with room for its last poll and the
    // chunks; an earlier deadline of the caller's still wins.
    CheckScope check(std::chrono::milliseconds(200'000));
    QString warehouse;
    if (monitorWarehouse)
        warehouse = *monitorWarehouse;
    else if (const QString saved = opened.connector.settings.value(u"warehouse"_s); !saved.isEmpty())
        warehouse = saved;
    else
        warehouse = onlyWarehouse(opened.client);

    DatabricksStatementClient::Statement statement;
    statement.statement = sql;
    statement.warehouseId = warehouse;
    statement.catalog = definition.database;
    statement.schema = definition.schema;
    statement.queryTag = queryTag.startsWith(u"quenlark:"_s) ? queryTag.mid(9) : queryTag;
    const DatabricksStatementClient statements(opened.client, m_pause, m_now);
    answer.result = statements.execute(statement);
    return answer;
}

std::optional<QString> DatabricksProvider::queryProblem(const QString &kind, const QString &query) const
{
    if (MonitorKind::providerOfKind(kind) != id())
        return std::nullopt;
    if (SQLWarehouses::runsSQL(kind))
        return DatabricksReadOnly::problem(query);
    if (kind == jobRunsKind().id || kind == pipelineUpdatesKind().id || kind == sqlAlertsKind().id) {
        const QString line = databricksOneLine(query);
        try {
            if (kind == jobRunsKind().id)
                (void)DatabricksJobRuns(line, m_now());
            else if (kind == pipelineUpdatesKind().id)
                (void)DatabricksPipelineUpdates(line);
            else
                (void)DatabricksSQLAlerts(line);
        } catch (const QuenlarkError &error) {
            return error.message();
        }
        return std::nullopt;
    }
    return DatabricksError::unknownKind(kind).message();
}

SQLPlace DatabricksProvider::defaults(const std::optional<QString> &connector) const
{
    SQLPlace place;
    if (const auto stored = store().connector(id(), connector)) {
        place.connector = stored->name;
        if (stored->settings.contains(u"warehouse"_s))
            place.warehouse = stored->settings.value(u"warehouse"_s);
        return place;
    }
    place.connector = connector;
    return place;
}

namespace {

// "Nightly load, job 57 +2": the first two ids by their cached names.
QString databricksNamed(const QStringList &ids, const QString &thing, const QString &workspace,
                        const NameCache &names)
{
    QStringList shown;
    for (const QString &id : ids.mid(0, 2))
        shown.append(names.name(id, NameCache::Thing{thing}, workspace).value_or(thing + u' ' + id));
    QString text = shown.join(u", "_s);
    if (ids.size() >= 3)
        text += u" +"_s + QString::number(ids.size() - 2);
    return text;
}

// The chosen states in the offered order, as words: "Triggered, Error".
QString databricksStateList(const QSet<QString> &chosen, const QStringList &order)
{
    QStringList shown;
    for (const QString &word : order) {
        if (chosen.contains(word))
            shown.append(DatabricksItems::words(word.toLower()));
    }
    return shown.join(u", "_s);
}

} // namespace

QList<ItemDetailFact> DatabricksProvider::context(const WatchDefinition &definition) const
{
    QString workspace;
    if (const auto stored = store().connector(id(), definition.connection)) {
        try {
            workspace = DatabricksWorkspace::parse(stored->settings.value(u"host"_s)).host;
        } catch (const DatabricksError &) {
        }
    }
    const QString line = Text::trimmedSpacesAndTabs(databricksOneLine(definition.body));
    const auto fallback = [&]() -> QList<ItemDetailFact> {
        if (line.isEmpty())
            return {};
        return {{u"Query"_s, line}};
    };
    if (definition.kind == jobRunsKind().id) {
        const auto form = DatabricksJobRunsForm::fromQuery(line);
        if (!form)
            return fallback();
        QList<ItemDetailFact> facts{
            {form->jobs.size() == 1 ? u"Job"_s : u"Jobs"_s,
             form->jobs.isEmpty() ? u"All jobs"_s : databricksNamed(form->jobs, u"job"_s, workspace, *m_names)}};
        if (form->statuses != DatabricksJobRunsForm::defaultStatuses())
            facts.append({u"Status"_s, databricksStateList(form->statuses, DatabricksJobRunsForm::offeredStatuses())});
        facts.append({u"Lookback"_s, form->lookback});
        return facts;
    }
    if (definition.kind == pipelineUpdatesKind().id) {
        const auto form = DatabricksPipelinesForm::fromQuery(line);
        if (!form)
            return fallback();
        QList<ItemDetailFact> facts;
        if (!form->pipelines.isEmpty())
            facts.append({form->pipelines.size() == 1 ? u"Pipeline"_s : u"Pipelines"_s,
                          databricksNamed(form->pipelines, u"pipeline"_s, workspace, *m_names)});
        else if (!form->name.isEmpty())
            facts.append({u"Name"_s, form->name});
        else
            facts.append({u"Pipelines"_s, u"All pipelines"_s});
        if (form->statuses != DatabricksPipelinesForm::defaultStatuses())
            facts.append(
                {u"Status"_s, databricksStateList(form->statuses, DatabricksPipelinesForm::offeredStatuses())});
        if (form->unhealthyOnly)
            facts.append({u"Health"_s, u"Unhealthy only"_s});
        return facts;
    }
    if (definition.kind == sqlAlertsKind().id) {
        const auto form = DatabricksAlertsForm::fromQuery(line);
        if (!form)
            return fallback();
        return {{form->alerts.size() == 1 ? u"Alert"_s : u"Alerts"_s,
                 form->alerts.isEmpty() ? u"All alerts"_s
                                        : databricksNamed(form->alerts, u"alert"_s, workspace, *m_names)},
                {u"State"_s, databricksStateList(form->states, DatabricksAlertsForm::offeredStates())}};
    }
    QList<ItemDetailFact> facts;
    const SQLPlace place = defaults(definition.connection);
    if (const auto warehouse = definition.warehouse ? definition.warehouse : place.warehouse) {
        facts.append({dialect().warehouse.value_or(u"SQL warehouse"_s),
                      m_names->name(*warehouse, databricksWarehouseThing, workspace).value_or(*warehouse)});
    }
    facts.append(scopeContext(definition));
    return facts;
}

// ---------------------------------------------------------------- items

bool DatabricksProvider::hasItems(const QString &kind) const
{
    return kind == jobRunsKind().id || kind == pipelineUpdatesKind().id || kind == sqlAlertsKind().id;
}

std::optional<ItemDetail> DatabricksProvider::item(const SavedFieldValues &fields, const QString &kind) const
{
    const SavedFields row(fields);
    if (kind == jobRunsKind().id)
        return DatabricksItems::run(row);
    if (kind == pipelineUpdatesKind().id)
        return DatabricksItems::update(row);
    if (kind == sqlAlertsKind().id)
        return DatabricksItems::alert(row);
    return std::nullopt;
}

ItemDetail DatabricksProvider::detail(const SavedFieldValues &fields, const QString &kind,
                                      const std::optional<QString> &connector) const
{
    if (!hasItems(kind))
        throw DatabricksError::unknownKind(kind);
    const SavedFields row(fields);
    const auto unclear = [] {
        return DatabricksError::invalid(u"This alert's row does not say which Databricks item it is."_s);
    };
    if (kind == jobRunsKind().id) {
        const auto runID = row[u"RUN_ID"_s];
        if (!runID || !std::all_of(runID->cbegin(), runID->cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            throw unclear();
        const Opened opened = client(connector);
        CheckScope check;
        return DatabricksItems::run(*runID, opened.client, *m_names);
    }
    if (kind == pipelineUpdatesKind().id) {
        const auto pipeline = row[u"PIPELINE_ID"_s];
        const auto update = row[u"UPDATE_ID"_s];
        if (!pipeline || !update || !KeyValueFilters::isName(*pipeline) || !KeyValueFilters::isName(*update))
            throw unclear();
        const Opened opened = client(connector);
        CheckScope check;
        return DatabricksItems::update(*update, *pipeline, opened.client);
    }
    const auto alert = row[u"ID"_s];
    if (!alert || !KeyValueFilters::isName(*alert))
        throw unclear();
    const Opened opened = client(connector);
    CheckScope check;
    return DatabricksItems::alert(*alert, opened.client, *m_names);
}

// ---------------------------------------------------------------- pickers

namespace {

struct DatabricksJobsPage : Wire::Record<DatabricksJobsPage> {
    struct Job : Wire::Record<Job> {
        std::optional<qint64> jobId;
        std::optional<QString> name;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"job_id", &Job::jobId), Wire::field({u"settings", u"name"}, &Job::name));
        }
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

} // namespace

QList<Choice> DatabricksProvider::choices(const ChoiceList &list, const std::optional<QString> &connector) const
{
    static const QStringList served{u"warehouses"_s, u"jobs"_s, u"pipelines"_s, u"alerts"_s};
    if (!served.contains(list.name))
        throw DatabricksError::invalid(u"Databricks has no list named "_s + list.name + u"."_s);
    const Opened opened = client(connector);
    const DatabricksClient &workspace = opened.client;
    const QString key = DatabricksAPI::workspaceKey(workspace);
    CheckScope check;
    QList<Choice> entries;
    if (list.name == u"warehouses"_s) {
        for (const DatabricksWarehouse &warehouse : warehouses(workspace))
            entries.append(Choice{warehouse.id, warehouse.name, warehouse.detail()});
        return entries;
    }
    const auto present = [](const std::optional<QString> &text) { return text && !text->isEmpty(); };
    if (list.name == u"jobs"_s) {
        const auto listed = DatabricksAPI::list<DatabricksJobsPage::Job, DatabricksJobsPage>(
            workspace, u"/api/2.2/jobs/list"_s, {{u"limit"_s, u"100"_s}}, 10, std::nullopt,
            [](DatabricksJobsPage &page) { return std::move(page.jobs); });
        for (const DatabricksJobsPage::Job &job : listed.items) {
            if (!job.jobId)
                continue;
            const QString jobID = QString::number(*job.jobId);
            if (present(job.name))
                m_names->remember(job.name, jobID, NameCache::Thing{u"job"_s}, key);
            entries.append(Choice{jobID, job.name.value_or(u"job "_s + jobID), jobID});
        }
        return entries;
    }
    if (list.name == u"pipelines"_s) {
        const auto listed = DatabricksAPI::list<DatabricksPipelineUpdates::Pipeline,
                                                DatabricksPipelineUpdates::PipelinesPage>(
            workspace, u"/api/2.0/pipelines"_s, {{u"max_results"_s, u"100"_s}}, 10, std::nullopt,
            [](DatabricksPipelineUpdates::PipelinesPage &page) { return std::move(page.statuses); });
        for (const DatabricksPipelineUpdates::Pipeline &pipeline : listed.items) {
            if (!pipeline.pipelineId)
                continue;
            if (present(pipeline.name) && !pipeline.pipelineId->isEmpty())
                m_names->remember(pipeline.name, pipeline.pipelineId, NameCache::Thing{u"pipeline"_s}, key);
            entries.append(Choice{*pipeline.pipelineId, pipeline.name.value_or(*pipeline.pipelineId),
                                  pipeline.state ? std::optional<QString>(DatabricksItems::words(
                                                       pipeline.state->toLower()))
                                                 : std::nullopt});
        }
        return entries;
    }
    const auto listed = DatabricksAPI::list<DatabricksSQLAlerts::Alert, DatabricksSQLAlerts::AlertsPage>(
        workspace, u"/api/2.0/alerts"_s, {{u"page_size"_s, u"100"_s}}, 10, std::nullopt,
        [](DatabricksSQLAlerts::AlertsPage &page) { return std::move(page.alerts); });
    for (const DatabricksSQLAlerts::Alert &alert : listed.items) {
        if (!alert.id || alert.lifecycleState == u"DELETED"_s)
            continue;
        if (present(alert.displayName) && !alert.id->isEmpty())
            m_names->remember(alert.displayName, alert.id, NameCache::Thing{u"alert"_s}, key);
        entries.append(Choice{*alert.id, alert.displayName.value_or(*alert.id),
                              alert.evaluation ? alert.evaluation->condition() : std::nullopt});
    }
    return entries;
}

std::optional<SQLCost> DatabricksProvider::costOf(const DatabricksWarehouse &warehouse, double everySeconds)
{
    if (!warehouse.autoStopMinutes || everySeconds <= 0)
        return std::nullopt;
    QString label = warehouse.type.left(1).toUpper() + warehouse.type.mid(1).toLower();
    if (warehouse.size)
        label += u' ' + *warehouse.size;
    const qint64 minutes = databricksRounded(everySeconds / 60);
    const qint64 stop = *warehouse.autoStopMinutes;
    if (stop <= 0)
        return SQLCost{label + u" never stops on its own: it runs all the time, checks or not."_s, true};
    const double share = std::min(double(stop) * 60 / everySeconds, 1.0);
    const qint64 percent = databricksRounded(share * 100);
    QString text = label + u", stops "_s + QString::number(stop) + u" min after a check: at every "_s
                   + QString::number(minutes) + u" min it runs about "_s + QString::number(percent)
                   + u"% of the time."_s;
    const bool warning = share >= 0.5;
    if (warning)
        text += u" Check less often, use a serverless warehouse with a short auto-stop, or watch jobs with Failed "_s
                u"job runs, which costs nothing."_s;
    return SQLCost{text, warning};
}

std::optional<SQLCost> DatabricksProvider::cost(const SQLPlace &place, double everySeconds) const
{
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
    std::optional<Opened> opened;
    try {
        opened = client(place.connector);
    } catch (const std::exception &) {
        return std::nullopt;
    }
    const QString workspace = DatabricksAPI::workspaceKey(opened->client);
    std::optional<DatabricksWarehouse> known = m_warehouses->warehouse(*warehouseID, workspace);
    try {
        CheckScope check;
        const DatabricksClient &client = opened->client;
        const HTTPReply reply = client.get(
            client.url(QStringList{u"api"_s, u"2.0"_s, u"sql"_s, u"warehouses"_s, *warehouseID}), std::nullopt);
        const std::optional<JSONValue> info = JSONValue::parse(reply.body);
        if (info) {
            if (const auto fetched = DatabricksWarehouse::fromInfo(*info)) {
                m_names->remember(fetched->name, fetched->id, databricksWarehouseThing, workspace);
                m_warehouses->remember(*fetched, workspace);
                known = fetched;
            }
        }
    } catch (const std::exception &) {
        // The cached warehouse stands in.
    }
    if (!known)
        return std::nullopt;
    return costOf(*known, everySeconds);
}
