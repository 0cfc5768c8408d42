/*
 * Turns text filters into tables of finished job runs, pipeline updates and SQL alerts from a
 * Databricks workspace. Each constructor parses and checks its filter words and throws
 * DatabricksError for those it refuses, so run() starts from settled fields. run() then reads a
 * paged list or the things named by ID, drops what the filter doesn't want, and builds its cells
 * in the order of columns(). Job runs are picked out of raw JSON by the jobRuns helpers, while
 * pipelines and alerts arrive as decoded records. Names met on the way go into the caller's
 * NameCache under the workspace's key.
 */
#include "Services/Databricks/DatabricksMonitors.h"

#include "Connectors/KeyValueFilters.h"
#include "REST/ServiceKit.h"
#include "Services/Databricks/DatabricksItems.h"
#include "Support/JSONValue.h"
#include "Support/Text.h"
#include "Support/Times.h"
#include "Support/WhitespaceAndNewlines.h"

#include <QtCore/QLocale>
#include <QtCore/QTimeZone>

#include <charconv>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const NameCache::Thing databricksJobThing{u"job"_s};

// A member of a decoded record, absent when missing or null.
const JSONValue *jobRunsMember(const JSONValue *object, QStringView name)
{
    // A null object is accepted so that lookups can be nested: a missing "status" simply makes
    // "termination_details" inside it missing too.
    if (!object || !object->isObject())
        return nullptr;
    const JSONValue *member = object->member(name);
    return member && !member->isNull() ? member : nullptr;
}

std::optional<QString> jobRunsText(const JSONValue *object, QStringView name)
{
    const JSONValue *member = jobRunsMember(object, name);
    if (!member)
        return std::nullopt;
    // Missing and null are normal and give none, but a value of another type stops the whole query
    // rather than passing as an empty cell.
    if (!member->isString())
        throw HTTPFetchError::unreadable(u"Databricks's answer has an unexpected runs[]."_s + name.toString());
    return member->stringValue();
}

// A whole number read from its JSON text, exactly: ids above 2^53 keep
// every digit.
std::optional<qint64> jobRunsInteger(const JSONValue *object, QStringView name)
{
    const JSONValue *member = jobRunsMember(object, name);
    if (!member)
        return std::nullopt;
    // A value that is not a number, or a number that parseInteger can't read, ends up as none here
    // and throws below. Only a missing or null member returns none to the caller.
    const std::optional<qint64> value = member->isNumber() ? Text::parseInteger(member->numberValue()) : std::nullopt;
    if (!value)
        throw HTTPFetchError::unreadable(u"Databricks's answer has an unexpected runs[]."_s + name.toString());
    return value;
}

bool jobRunsBlank(const QString &text) { return Text::trimmedWhitespaceAndNewlines(text).isEmpty(); }

// The run's result word, taken from state.result_state when present and otherwise derived from the
// termination code. The derived words are among statusWords(), so the status filter treats both
// sources alike. A code without its own case counts as a failure: "DRIVER_ERROR" gives "FAILED".
// With neither source there is no result, and run() drops the run.
std::optional<QString> jobRunsResult(const JSONValue &run)
{
    if (const auto result = jobRunsText(jobRunsMember(&run, u"state"), u"result_state"))
        return result;
    const auto code = jobRunsText(jobRunsMember(jobRunsMember(&run, u"status"), u"termination_details"), u"code");
    if (!code)
        return std::nullopt;
    if (*code == u"SUCCESS"_s)
        return u"SUCCESS"_s;
    if (*code == u"USER_CANCELED"_s || *code == u"CANCELED"_s)
        return u"CANCELED"_s;
    // The filter has no "skipped" word, so a skipped run is reported under "excluded".
    if (*code == u"SKIPPED"_s)
        return u"EXCLUDED"_s;
    return u"FAILED"_s;
}

// The run's length in seconds, from the first usable source. A run_duration of 90500 gives 90.5. A
// run_duration of 0 is present but unusable: execution_duration is then not tried, and the length
// comes from the two times, so 1000 to 3500 gives 2.5.
std::optional<double> jobRunsDuration(const JSONValue &run)
{
    std::optional<qint64> taken = jobRunsInteger(&run, u"run_duration");
    if (!taken)
        taken = jobRunsInteger(&run, u"execution_duration");
    if (taken && *taken >= 1)
        return double(*taken) / 1000;
    const auto start = jobRunsInteger(&run, u"start_time");
    const auto end = jobRunsInteger(&run, u"end_time");
    // An end at or before the start, such as 0 for a time not set, yields no duration instead of a
    // zero or negative one.
    if (start && end && *start < *end)
        return double(*end - *start) / 1000;
    return std::nullopt;
}

// A run as the runs list gives it, known by its run id.
struct JobRunsListed {
    // Held by value because the parsed page is a local of JobRunsPage::read and is gone once that
    // returns.
    JSONValue run;
    // Unlike jobRunsInteger this does not throw: a missing or unreadable run_id gives no identity.
    std::optional<QString> identity() const
    {
        const JSONValue *id = jobRunsMember(&run, u"run_id");
        const std::optional<qint64> value = id && id->isNumber() ? Text::parseInteger(id->numberValue()) : std::nullopt;
        return value ? std::optional<QString>(QString::number(*value)) : std::nullopt;
    }
};

// A page of the runs list, read member by member so ids keep every digit.
struct JobRunsPage {
    QList<JobRunsListed> runs;
    std::optional<QString> nextPageToken;

    static JobRunsPage read(const HTTPReply &reply)
    {
        const std::optional<JSONValue> page = JSONValue::parse(reply.body);
        if (!page || !page->isObject())
            throw HTTPFetchError::unreadable(u"Databricks's answer is not JSON"_s);
        JobRunsPage read;
        // A page without "runs" is an empty page, not an error; only a member of another type is
        // refused.
        if (const JSONValue *runs = jobRunsMember(&*page, u"runs")) {
            if (!runs->isArray())
                throw HTTPFetchError::unreadable(u"Databricks's answer has an unexpected runs"_s);
            for (const JSONValue &run : runs->arrayValue())
                read.runs.append(JobRunsListed{run});
        }
        const JSONValue *next = jobRunsMember(&*page, u"next_page_token");
        if (next && !next->isString())
            throw HTTPFetchError::unreadable(u"Databricks's answer has an unexpected next_page_token"_s);
        if (next)
            read.nextPageToken = next->stringValue();
        return read;
    }
};

// Epoch milliseconds to the text of whole seconds, the fraction cut off: 1700000000999 gives
// "1700000000". Missing, zero and negative times give an empty cell, so an unset time doesn't show
// as 1970.
ResultCell jobRunsTime(const std::optional<qint64> &milliseconds)
{
    if (!milliseconds || *milliseconds < 1)
        return std::nullopt;
    return QString::number(*milliseconds / 1000);
}

} // namespace

// The words the status filter is checked against, in lower case. run() lowers each run's result
// before comparing, so a new word here must be the lower-case form of the result it should match.
const QStringList &DatabricksJobRuns::statusWords()
{
    static const QStringList words{u"failed"_s,           u"timedout"_s,
                                   u"canceled"_s,         u"upstream_failed"_s,
                                   u"upstream_canceled"_s, u"maximum_concurrent_runs_reached"_s,
                                   u"excluded"_s,         u"disabled"_s,
                                   u"success_with_failures"_s, u"success"_s};
    return words;
}

// The order here is the contract with run(), which fills its rows by position. Adding or moving a
// column means changing the ResultRow there in the same way.
const QList<ResultColumn> &DatabricksJobRuns::columns()
{
    static const QList<ResultColumn> list{
        ResultColumn(u"JOB"_s, u"text"_s),          ResultColumn(u"JOB_ID"_s, u"text"_s),
        ResultColumn(u"RUN_NAME"_s, u"text"_s),     ResultColumn(u"RUN_ID"_s, u"text"_s),
        ResultColumn(u"RESULT"_s, u"text"_s),       ResultColumn(u"TERMINATION_CODE"_s, u"text"_s),
        ResultColumn(u"MESSAGE"_s, u"text"_s),      ResultColumn(u"TRIGGER"_s, u"text"_s),
        ResultColumn(u"CREATOR"_s, u"text"_s),      ResultColumn(u"START_TIME"_s, u"timestamp_ltz"_s),
        ResultColumn(u"END_TIME"_s, u"timestamp_ltz"_s), ResultColumn(u"DURATION"_s, u"text"_s),
        ResultColumn(u"URL"_s, u"text"_s),
    };
    return list;
}

// Reads a lookback such as "24h" or "1.5d" into seconds, refusing all else with one message. The
// last character is the unit in either case, and the rest is the number: "1.5d" is 1.5 * 86400 =
// 129600. The limits apply after conversion and include both ends, so "7d" gives 604800 and
// passes, while "0.5h" gives 1800 and is refused.
double DatabricksJobRuns::seconds(const QString &text)
{
    const auto refuse = [&] {
        return DatabricksError::invalid(u"lookback:"_s + text + u" is not between 1h and 7d, like lookback:24h."_s);
    };
    if (text.isEmpty())
        throw refuse();
    const QChar unit = text.back().toLower();
    // A factor of 0 marks an unknown unit, so a bare "24" is refused: its last digit is taken for
    // the unit.
    const double factor = unit == u'h' ? 3600 : unit == u'd' ? 86400 : 0;
    if (factor == 0)
        throw refuse();
    // Digits and one point only: no sign, exponent, "inf" or "nan".
    const QByteArray number = QStringView(text).chopped(1).toLatin1();
    if (number.isEmpty() || number.count('.') > 1)
        throw refuse();
    for (const char c : number) {
        if (c != '.' && (c < '0' || c > '9'))
            throw refuse();
    }
    double value = 0;
    const auto [ptr, ec] = std::from_chars(number.constData(), number.constData() + number.size(), value);
    // from_chars stops at the first character it can't use, so the end pointer must be at the end
    // of the text. This is also where a lone "." is refused, having passed the character checks
    // above.
    if (ec != std::errc() || ptr != number.constData() + number.size() || !std::isfinite(value) || value <= 0)
        throw refuse();
    const double total = value * factor;
    if (total < 3600 || total > 604800)
        throw refuse();
    return total;
}

// Checks the IDs given for a key and returns them unchanged, or throws for the first that doesn't
// fit. An empty list passes. The pipeline and alert filters call it too, with numeric false, since
// their IDs need not be numbers.
QStringList DatabricksJobRuns::ids(const QString &key, const QStringList &values, bool numeric)
{
    for (const QString &value : values) {
        bool fits = KeyValueFilters::isName(value);
        if (fits && numeric) {
            // Compared with '0' to '9' directly, since QChar::isDigit would also accept the digits
            // of other scripts.
            for (const QChar c : value)
                fits = fits && c >= u'0' && c <= u'9';
        }
        if (!fits)
            throw DatabricksError::invalid(key + u":"_s + value + u" is not a "_s + key + u" ID"_s
                                           + (numeric ? u", a number like "_s + key + u":123456"_s : QString())
                                           + u"."_s);
    }
    return values;
}

// The time is passed in and kept, so the lookback window is fixed when the query is made, not when
// run() is called. Without filter words the query covers failed and timed out runs of the last 24
// hours.
DatabricksJobRuns::DatabricksJobRuns(const QString &query, const QDateTime &now) : m_now(now)
{
    const KeyValueFilters words = KeyValueFilters::parse<DatabricksError>(
        query, {u"job"_s, u"status"_s, u"lookback"_s}, {u"job"_s}, {}, u"job:123456"_s);
    m_jobs = ids(u"job"_s, words.values.value(u"job"_s), true);
    m_results = words.items(u"status"_s, statusWords());
    if (m_results.isEmpty())
        m_results = {u"failed"_s, u"timedout"_s};
    m_lookback = seconds(words.first(u"lookback"_s).value_or(u"24h"_s));
}

// Lists completed runs, once for each named job or once for all jobs, and keeps those whose result
// is wanted. The result filter is applied here and is not part of the request, so a listing can
// return many runs and still give no rows. An exception from any job's listing leaves no partial
// result.
ResultSet DatabricksJobRuns::run(const DatabricksClient &client, NameCache &names) const
{
    // The window's start in epoch milliseconds: at 1700000000 seconds with a lookback of 86400 it
    // is 1699913600000.
    const qint64 windowStart = qint64((double(m_now.toSecsSinceEpoch()) - m_lookback) * 1000);
    const QString workspace = DatabricksAPI::workspaceKey(client);
    QList<std::optional<QString>> targets;
    for (const QString &job : m_jobs)
        targets.append(job);
    // One empty target stands for all jobs. Without it the loop below would not run and a query
    // naming no job would return nothing.
    if (targets.isEmpty())
        targets.append(std::nullopt);
    ResultSet result(columns(), {}, false);
    for (const std::optional<QString> &job : targets) {
        QList<URLEncoding::QueryItem> query{{u"completed_only"_s, u"true"_s},
                                            {u"start_time_from"_s, QString::number(windowStart)},
                                            {u"limit"_s, u"24"_s}};
        if (job)
            query.append({u"job_id"_s, *job});
        const std::optional<QString> about = job ? std::optional<QString>(u"job "_s + *job) : std::nullopt;
        // JobRunsPage::read is passed in to replace the default decoding, which is what keeps long
        // run and job IDs exact.
        const auto listed = DatabricksAPI::list<JobRunsListed, JobRunsPage>(
            client, u"/api/2.2/jobs/runs/list"_s, query, 20, about,
            [](JobRunsPage &page) { return std::move(page.runs); }, &JobRunsPage::read);
        for (const JobRunsListed &listedRun : listed.items) {
            const JSONValue &run = listedRun.run;
            const auto jobID = jobRunsInteger(&run, u"job_id");
            const std::optional<QString> jobText =
                jobID ? std::optional<QString>(QString::number(*jobID)) : std::nullopt;
            const auto runName = jobRunsText(&run, u"run_name");
            // Done before the result filter, so a run dropped below can still supply the name for
            // its job.
            if (runName && !runName->isEmpty() && jobText)
                names.rememberIfAbsent(runName, jobText, databricksJobThing, workspace);
            const auto word = jobRunsResult(run);
            // Runs without a result are dropped here, so *word below is always set.
            if (!word || !m_results.contains(word->toLower()))
                continue;
            const std::optional<QString> jobName =
                jobText ? names.name(*jobText, databricksJobThing, workspace) : std::nullopt;
            const JSONValue *termination =
                jobRunsMember(jobRunsMember(&run, u"status"), u"termination_details");
            ResultCell message;
            // state_message is read only when the termination message is missing. A blank message
            // from either place becomes an empty cell, and a blank termination message does not
            // fall through to the other.
            if (const auto said = jobRunsText(termination, u"message"))
                message = jobRunsBlank(*said) ? std::nullopt : ResultCell(*said);
            else if (const auto state = jobRunsText(jobRunsMember(&run, u"state"), u"state_message"))
                message = jobRunsBlank(*state) ? std::nullopt : ResultCell(*state);
            const auto runID = jobRunsInteger(&run, u"run_id");
            const auto duration = jobRunsDuration(run);
            // Cells in the order of columns(). JOB prefers the cached name and falls back to the
            // run's own name, while RUN_NAME keeps the latter in either case.
            result.rows.append(ResultRow{
                jobName ? jobName : runName,
                jobText,
                runName,
                runID ? ResultCell(QString::number(*runID)) : std::nullopt,
                *word,
                jobRunsText(termination, u"code"),
                message,
                jobRunsText(&run, u"trigger"),
                jobRunsText(&run, u"creator_user_name"),
                jobRunsTime(jobRunsInteger(&run, u"start_time")),
                jobRunsTime(jobRunsInteger(&run, u"end_time")),
                duration ? ResultCell(Durations::text(*duration)) : std::nullopt,
                jobRunsText(&run, u"run_page_url"),
            });
        }
        // Set and never cleared, so one incomplete listing among several jobs marks the whole
        // table as truncated.
        if (!listed.complete)
            result.isTruncated = true;
    }
    return result;
}

// ---------------------------------------------------------------- pipeline updates

namespace {

const NameCache::Thing databricksPipelineThing{u"pipeline"_s};
const NameCache::Thing databricksAlertThing{u"alert"_s};

// Absent and empty text count the same. The alerts below use it as well, to keep empty names and
// IDs out of the name cache.
bool pipelinePresent(const std::optional<QString> &text) { return text && !text->isEmpty(); }

} // namespace

// Both branches of run() build rows by position against this list, so a change here has to be made
// in each of them.
const QList<ResultColumn> &DatabricksPipelineUpdates::columns()
{
    static const QList<ResultColumn> list{
        ResultColumn(u"PIPELINE"_s, u"text"_s),  ResultColumn(u"PIPELINE_ID"_s, u"text"_s),
        ResultColumn(u"UPDATE_ID"_s, u"text"_s), ResultColumn(u"STATE"_s, u"text"_s),
        ResultColumn(u"HEALTH"_s, u"text"_s),    ResultColumn(u"CAUSE"_s, u"text"_s),
        ResultColumn(u"CREATED"_s, u"timestamp_ltz"_s), ResultColumn(u"RUN_AS"_s, u"text"_s),
        ResultColumn(u"URL"_s, u"text"_s),
    };
    return list;
}

// Takes either pipeline IDs or one name pattern. With no status word only failed updates are
// wanted, and with no health word pipelines of any health are kept.
DatabricksPipelineUpdates::DatabricksPipelineUpdates(const QString &query)
{
    const KeyValueFilters words = KeyValueFilters::parse<DatabricksError>(
        query, {u"pipeline"_s, u"name"_s, u"status"_s, u"health"_s}, {u"pipeline"_s}, {}, u"name:sales%"_s);
    m_pipelines = DatabricksJobRuns::ids(u"pipeline"_s, words.values.value(u"pipeline"_s), false);
    m_name = words.first(u"name"_s);
    // The pattern is placed between single quotes in the list request's filter expression, where
    // either character could end or alter the quoted text.
    if (m_name && (m_name->contains(u'\'') || m_name->contains(u'\\')))
        throw DatabricksError::invalid(u"name:"_s + *m_name + u" cannot hold a quote or a backslash."_s);
    // run() reads m_name only when no IDs are given, so accepting both would silently ignore the
    // pattern.
    if (!m_pipelines.isEmpty() && m_name)
        throw DatabricksError::invalid(u"Name pipelines with pipeline: or match them with name:, not both."_s);
    m_states = words.items(u"status"_s, {u"failed"_s, u"canceled"_s});
    if (m_states.isEmpty())
        m_states = {u"failed"_s};
    m_unhealthyOnly = words.items(u"health"_s, {u"unhealthy"_s}) == QStringList{u"unhealthy"_s};
}

// Without IDs, a single paged list gives each pipeline with its latest updates, and no further
// requests are made for them. With IDs, each pipeline is read on its own, followed by its updates,
// which also carry a cause.
ResultSet DatabricksPipelineUpdates::run(const DatabricksClient &client, NameCache &names) const
{
    const QString workspace = DatabricksAPI::workspaceKey(client);
    const DatabricksWorkspace place = DatabricksItems::workspaceOf(client);
    ResultSet result(columns(), {}, false);
    // An absent state becomes empty text, which matches none of the wanted words.
    const auto watched = [&](const std::optional<QString> &state) {
        return m_states.contains(state.value_or(QString()).toLower());
    };
    // An absent health is unequal to "UNHEALTHY", so when only unhealthy pipelines are wanted, one
    // of unknown health is skipped.
    const auto skipped = [&](const Pipeline &pipeline) {
        return m_unhealthyOnly && pipeline.health != u"UNHEALTHY"_s;
    };
    if (m_pipelines.isEmpty()) {
        QList<URLEncoding::QueryItem> query{{u"max_results"_s, u"100"_s}};
        // The pattern goes in as written, wildcards included: name:sales% becomes name LIKE
        // 'sales%'.
        if (m_name)
            query.append({u"filter"_s, u"name LIKE '"_s + *m_name + u"'"_s});
        const auto listed = DatabricksAPI::list<Pipeline, PipelinesPage>(
            client, u"/api/2.0/pipelines"_s, query, 10, std::nullopt,
            [](PipelinesPage &page) { return std::move(page.statuses); });
        for (const Pipeline &pipeline : listed.items) {
            // Names are remembered before the health check, so skipped pipelines are still known
            // by name later.
            if (pipelinePresent(pipeline.name) && pipelinePresent(pipeline.pipelineId))
                names.remember(pipeline.name, pipeline.pipelineId, databricksPipelineThing, workspace);
            if (skipped(pipeline))
                continue;
            // Each matching entry becomes its own row, so one pipeline can appear several times.
            for (const Latest &latest : pipeline.latestUpdates) {
                if (!watched(latest.state))
                    continue;
                // CAUSE is left empty in this branch; the one for named pipelines fills it from
                // the update.
                result.rows.append(ResultRow{
                    pipeline.name, pipeline.pipelineId, latest.updateId, latest.state, pipeline.health,
                    std::nullopt, Cells::time(latest.creationTime), pipeline.runAsUserName,
                    pipeline.pipelineId ? ResultCell(DatabricksItems::pipelineLink(*pipeline.pipelineId,
                                                                                   latest.updateId, place))
                                        : std::nullopt,
                });
            }
        }
        result.isTruncated = !listed.complete;
        return result;
    }
    for (const QString &id : m_pipelines) {
        const QString about = u"pipeline "_s + id;
        const auto pipeline = client.get<Pipeline>(QStringList{u"api"_s, u"2.0"_s, u"pipelines"_s, id}, {}, about);
        if (pipelinePresent(pipeline.name))
            names.remember(pipeline.name, id, databricksPipelineThing, workspace);
        // Checked before the updates are requested, which saves a request for each pipeline left
        // out.
        if (skipped(pipeline))
            continue;
        const auto updates = client.get<UpdatesPage>(QStringList{u"api"_s, u"2.0"_s, u"pipelines"_s, id, u"updates"_s},
                                                     {{u"max_results"_s, u"25"_s}}, about);
        for (const Update &update : updates.updates) {
            if (!watched(update.state))
                continue;
            ResultCell created;
            // The time arrives as epoch milliseconds here, whereas the list branch hands
            // Cells::time a decoded date. It is cut to whole seconds, and a missing, zero or
            // negative value leaves the cell empty.
            if (update.creationTime && *update.creationTime >= 1)
                created = Cells::time(QDateTime::fromSecsSinceEpoch(*update.creationTime / 1000, QTimeZone::utc()));
            result.rows.append(ResultRow{
                pipeline.name, id, update.updateId, update.state, pipeline.health, update.cause, created,
                pipeline.runAsUserName, DatabricksItems::pipelineLink(id, update.updateId, place),
            });
        }
    }
    return result;
}

// ---------------------------------------------------------------- SQL alerts

QString DatabricksSQLAlerts::Column::text() const
{
    // A blank display name counts as none and gives way to the column name, then to "value". With
    // the aggregation SUM and neither name set, the text is "SUM(value)".
    QString base;
    if (display && !Text::trimmedWhitespaceAndNewlines(*display).isEmpty())
        base = *display;
    else
        base = name.value_or(u"value"_s);
    return aggregation ? *aggregation + u"("_s + base + u")"_s : base;
}

// A column wins over a literal value, and a literal is tried as number, string, then boolean. An
// operand holding none of these gives none, and condition() then leaves it out.
std::optional<QString> DatabricksSQLAlerts::Operand::text() const
{
    if (column)
        return column->text();
    if (!value)
        return std::nullopt;
    if (value->doubleValue) {
        // Written with the system's decimal sign but no digit grouping, in the fewest digits that
        // read back to the same number: 1234.5 may show as 1234,5 but not as 1.234,5.
        QLocale locale = QLocale::system();
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        return locale.toString(*value->doubleValue, 'g', QLocale::FloatingPointShortest);
    }
    // The quotes tell the text '5' from the number 5.
    if (value->stringValue)
        return u"'"_s + *value->stringValue + u"'"_s;
    if (value->boolValue)
        return *value->boolValue ? u"true"_s : u"false"_s;
    return std::nullopt;
}

// Puts an alert's test into one line, as in "SUM(amount) > 100". Without a source column there is
// nothing to compare, so there is no condition at all. A missing operator or threshold just leaves
// its part out, which is how IS_NULL reads "amount IS NULL".
std::optional<QString> DatabricksSQLAlerts::Evaluation::condition() const
{
    if (!source)
        return std::nullopt;
    std::optional<QString> written;
    if (comparisonOperator) {
        static const QHash<QString, QString> table{
            {u"GREATER_THAN"_s, u">"_s},  {u"GREATER_THAN_OR_EQUAL"_s, u">="_s},
            {u"LESS_THAN"_s, u"<"_s},     {u"LESS_THAN_OR_EQUAL"_s, u"<="_s},
            {u"EQUAL"_s, u"="_s},         {u"NOT_EQUAL"_s, u"!="_s},
            {u"IS_NULL"_s, u"IS NULL"_s}, {u"IS_NOT_NULL"_s, u"IS NOT NULL"_s},
        };
        // An operator not in the table is still shown, as plain words: "NOT_LIKE" would read "Not
        // like".
        written = table.contains(*comparisonOperator) ? table.value(*comparisonOperator)
                                                      : DatabricksItems::words(comparisonOperator->toLower());
    }
    QStringList parts{source->text()};
    if (written)
        parts.append(*written);
    if (threshold) {
        if (const auto other = threshold->text())
            parts.append(*other);
    }
    return parts.join(u' ');
}

// As with the other two tables, run() fills its rows by position in this order.
const QList<ResultColumn> &DatabricksSQLAlerts::columns()
{
    static const QList<ResultColumn> list{
        ResultColumn(u"ALERT"_s, u"text"_s),     ResultColumn(u"ID"_s, u"text"_s),
        ResultColumn(u"STATE"_s, u"text"_s),     ResultColumn(u"CONDITION"_s, u"text"_s),
        ResultColumn(u"OWNER"_s, u"text"_s),     ResultColumn(u"LAST_EVALUATED"_s, u"timestamp_ltz"_s),
        ResultColumn(u"QUERY"_s, u"text"_s),     ResultColumn(u"WAREHOUSE_ID"_s, u"text"_s),
        ResultColumn(u"URL"_s, u"text"_s),
    };
    return list;
}

// Accepts the states triggered and error, and wants only triggered alerts when none is named.
// Alert IDs are checked like pipeline IDs, without requiring digits.
DatabricksSQLAlerts::DatabricksSQLAlerts(const QString &query)
{
    const KeyValueFilters words = KeyValueFilters::parse<DatabricksError>(query, {u"alert"_s, u"state"_s},
                                                                          {u"alert"_s}, {}, u"state:triggered,error"_s);
    m_alerts = DatabricksJobRuns::ids(u"alert"_s, words.values.value(u"alert"_s), false);
    m_states = words.items(u"state"_s, {u"triggered"_s, u"error"_s});
    if (m_states.isEmpty())
        m_states = {u"triggered"_s};
}

// Gathers alerts from the list or one by one by ID, then puts both through the same checks. An
// alert named by ID therefore gives no row unless its state is also wanted.
ResultSet DatabricksSQLAlerts::run(const DatabricksClient &client, NameCache &names) const
{
    const QString workspace = DatabricksAPI::workspaceKey(client);
    const DatabricksWorkspace place = DatabricksItems::workspaceOf(client);
    QList<Alert> gathered;
    bool truncated = false;
    if (m_alerts.isEmpty()) {
        const auto listed = DatabricksAPI::list<Alert, AlertsPage>(
            client, u"/api/2.0/alerts"_s, {{u"page_size"_s, u"100"_s}}, 10, std::nullopt,
            [](AlertsPage &page) { return std::move(page.alerts); });
        gathered = listed.items;
        // Only the list can be cut short; alerts read by ID leave the flag false.
        truncated = !listed.complete;
    } else {
        for (const QString &id : m_alerts)
            gathered.append(client.get<Alert>(QStringList{u"api"_s, u"2.0"_s, u"alerts"_s, id}, {},
                                              u"alert "_s + id));
    }
    ResultSet result(columns(), {}, truncated);
    for (const Alert &alert : gathered) {
        // Comes before the name is remembered, so a deleted alert adds nothing to the cache. An
        // alert with no lifecycle state is kept.
        if (alert.lifecycleState == u"DELETED"_s)
            continue;
        if (pipelinePresent(alert.displayName) && pipelinePresent(alert.id))
            names.remember(alert.displayName, alert.id, databricksAlertThing, workspace);
        // An alert without an evaluation or a state has nothing to match. The check also guards
        // the dereferences below.
        if (!alert.evaluation || !alert.evaluation->state)
            continue;
        if (!m_states.contains(alert.evaluation->state->toLower()))
            continue;
        // The state is shown as Databricks sent it; lower case is used just for matching. Without
        // an ID no address can be built, so URL stays empty.
        result.rows.append(ResultRow{
            alert.displayName, alert.id, alert.evaluation->state, alert.evaluation->condition(), alert.ownerUserName,
            Cells::time(alert.evaluation->lastEvaluatedAt), alert.queryText, alert.warehouseId,
            alert.id ? ResultCell(DatabricksItems::alertLink(*alert.id, place)) : std::nullopt,
        });
    }
    return result;
}
