/*
 * Builds the item details shown for Databricks job runs, pipeline updates and SQL alerts. Each of
 * the three has two builders: one works from a saved row alone and gives nothing when the row has
 * no title, the other asks the workspace through the client, lets failed requests reach the caller
 * and marks the item live. The replies are read into the small wire records, whose members are
 * mostly optional, so the builders pick fallbacks field by field. The state, trigger, cause and
 * word-form helpers are shared, which keeps a saved item and its live form worded alike.
 */
#include "Services/Databricks/DatabricksItems.h"

#include "REST/ServiceKit.h"
#include "Services/Databricks/DatabricksMonitors.h"
#include "Support/Text.h"
#include "Support/Times.h"
#include "Support/WhitespaceAndNewlines.h"

#include <QtCore/QTimeZone>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The same thing and workspace key must be used to store and to look up a name; the live job run
// does both with this one.
const NameCache::Thing itemsJobThing{u"job"_s};
const NameCache::Thing itemsWarehouseThing{u"warehouse"_s};

// The records of one job run as the jobs interface answers it.
struct ItemsRunState : Wire::Record<ItemsRunState> {
    // A run or task may tell its outcome here or in the status record below. The code reads both,
    // and a result state found here wins over a termination code.
    std::optional<QString> lifeCycleState, resultState, stateMessage;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"life_cycle_state", &ItemsRunState::lifeCycleState),
                            Wire::field(u"result_state", &ItemsRunState::resultState),
                            Wire::field(u"state_message", &ItemsRunState::stateMessage));
    }
};
struct ItemsTermination : Wire::Record<ItemsTermination> {
    std::optional<QString> code, type, message;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"code", &ItemsTermination::code),
                            Wire::field(u"type", &ItemsTermination::type),
                            Wire::field(u"message", &ItemsTermination::message));
    }
};
struct ItemsRunStatus : Wire::Record<ItemsRunStatus> {
    // Serves as the shown state when a run has no result yet.
    std::optional<QString> state;
    std::optional<ItemsTermination> terminationDetails;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"state", &ItemsRunStatus::state),
                            Wire::field(u"termination_details", &ItemsRunStatus::terminationDetails));
    }
};
struct ItemsCluster : Wire::Record<ItemsCluster> {
    // A task without this id is listed as "Serverless" in the run's compute fact.
    std::optional<QString> clusterId;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"cluster_id", &ItemsCluster::clusterId)); }
};
struct ItemsTask : Wire::Record<ItemsTask> {
    std::optional<QString> taskKey;
    std::optional<qint64> runId;
    std::optional<ItemsRunState> state;
    std::optional<ItemsRunStatus> status;
    std::optional<ItemsCluster> clusterInstance;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"task_key", &ItemsTask::taskKey), Wire::field(u"run_id", &ItemsTask::runId),
                            Wire::field(u"state", &ItemsTask::state), Wire::field(u"status", &ItemsTask::status),
                            Wire::field(u"cluster_instance", &ItemsTask::clusterInstance));
    }
    // A run's tasks are kept once each, by the task's own run id.
    std::optional<qint64> identity() const { return runId; }
    // The task's outcome in the server's own words, not mapped as ItemsRun::result does. A task
    // with neither form gives none, and the live run then does not count it as failed.
    std::optional<QString> resultWord() const
    {
        if (state && state->resultState)
            return state->resultState;
        if (status && status->terminationDetails)
            return status->terminationDetails->code;
        return std::nullopt;
    }
};
struct ItemsRun : Wire::Record<ItemsRun> {
    // Times are milliseconds since the epoch and durations are milliseconds. The attempt number
    // counts from zero.
    std::optional<qint64> jobId, runId, startTime, endTime, runDuration, executionDuration, attemptNumber;
    std::optional<QString> runName, creatorUserName, runPageUrl, trigger;
    std::optional<ItemsRunState> state;
    std::optional<ItemsRunStatus> status;
    QList<ItemsTask> tasks;
    // Kept as raw JSON because just the number of entries is used.
    QList<JSONValue> repairHistory;
    std::optional<QString> nextPageToken;
    static constexpr auto wire()
    {
        return Wire::fields(
            Wire::field(u"job_id", &ItemsRun::jobId), Wire::field(u"run_id", &ItemsRun::runId),
            Wire::field(u"start_time", &ItemsRun::startTime), Wire::field(u"end_time", &ItemsRun::endTime),
            Wire::field(u"run_duration", &ItemsRun::runDuration),
            Wire::field(u"execution_duration", &ItemsRun::executionDuration),
            Wire::field(u"attempt_number", &ItemsRun::attemptNumber), Wire::field(u"run_name", &ItemsRun::runName),
            Wire::field(u"creator_user_name", &ItemsRun::creatorUserName),
            Wire::field(u"run_page_url", &ItemsRun::runPageUrl), Wire::field(u"trigger", &ItemsRun::trigger),
            Wire::field(u"state", &ItemsRun::state), Wire::field(u"status", &ItemsRun::status),
            Wire::orDefault(u"tasks", &ItemsRun::tasks), Wire::orDefault(u"repair_history", &ItemsRun::repairHistory),
            Wire::field(u"next_page_token", &ItemsRun::nextPageToken));
    }
    // Points into this run, so the result must not outlive the run or a change to its status. Null
    // when there are no termination details.
    const ItemsTermination *termination() const
    {
        return status && status->terminationDetails ? &*status->terminationDetails : nullptr;
    }
    // Without a result state, the termination code is folded into the words used for results:
    // "SKIPPED" becomes "EXCLUDED", both cancel codes become "CANCELED", and a code not named
    // here, such as "RUN_EXECUTION_ERROR", becomes "FAILED". No code means no result, so the
    // caller can fall back to the progress state.
    std::optional<QString> result() const
    {
        if (state && state->resultState)
            return state->resultState;
        const ItemsTermination *ended = termination();
        if (!ended || !ended->code)
            return std::nullopt;
        const QString &code = *ended->code;
        if (code == u"SUCCESS"_s)
            return u"SUCCESS"_s;
        if (code == u"USER_CANCELED"_s || code == u"CANCELED"_s)
            return u"CANCELED"_s;
        if (code == u"SKIPPED"_s)
            return u"EXCLUDED"_s;
        return u"FAILED"_s;
    }
    // Seconds, from the reported duration if it is at least 1 ms: 90500 gives 90.5. Otherwise the
    // times are used if the end lies after the start, so 1000 and 4500 give 3.5. A run that has
    // not ended gives none rather than a negative length.
    std::optional<double> duration() const
    {
        const std::optional<qint64> taken = runDuration ? runDuration : executionDuration;
        if (taken && *taken >= 1)
            return double(*taken) / 1000;
        if (startTime && endTime && *startTime < *endTime)
            return double(*endTime - *startTime) / 1000;
        return std::nullopt;
    }
};
struct ItemsOutput : Wire::Record<ItemsOutput> {
    std::optional<QString> error, errorTrace;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"error", &ItemsOutput::error),
                            Wire::field(u"error_trace", &ItemsOutput::errorTrace));
    }
};

// Pipeline events.
struct ItemsFrame : Wire::Record<ItemsFrame> {
    // A missing part of a frame is printed as "?", and a missing line number as 0.
    std::optional<QString> declaringClass, methodName, fileName;
    std::optional<qint64> lineNumber;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"declaring_class", &ItemsFrame::declaringClass),
                            Wire::field(u"method_name", &ItemsFrame::methodName),
                            Wire::field(u"file_name", &ItemsFrame::fileName),
                            Wire::field(u"line_number", &ItemsFrame::lineNumber));
    }
};
struct ItemsException : Wire::Record<ItemsException> {
    std::optional<QString> className, message;
    QList<ItemsFrame> stack;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"class_name", &ItemsException::className),
                            Wire::field(u"message", &ItemsException::message),
                            Wire::orDefault(u"stack", &ItemsException::stack));
    }
};
struct ItemsFailure : Wire::Record<ItemsFailure> {
    QList<ItemsException> exceptions;
    // Absent counts as not fatal when the events are ordered.
    std::optional<bool> fatal;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::orDefault(u"exceptions", &ItemsFailure::exceptions),
                            Wire::field(u"fatal", &ItemsFailure::fatal));
    }
};
struct ItemsOrigin : Wire::Record<ItemsOrigin> {
    // The update id ties an event to its update; the flow name feeds the list of affected tables.
    std::optional<QString> updateId, flowName;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"update_id", &ItemsOrigin::updateId),
                            Wire::field(u"flow_name", &ItemsOrigin::flowName));
    }
};
struct ItemsEvent : Wire::Record<ItemsEvent> {
    std::optional<QString> message, level;
    std::optional<ItemsOrigin> origin;
    std::optional<ItemsFailure> error;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"message", &ItemsEvent::message), Wire::field(u"level", &ItemsEvent::level),
                            Wire::field(u"origin", &ItemsEvent::origin), Wire::field(u"error", &ItemsEvent::error));
    }
};
struct ItemsEventsPage : Wire::Record<ItemsEventsPage> {
    QList<ItemsEvent> events;
    static constexpr auto wire() { return Wire::fields(Wire::orDefault(u"events", &ItemsEventsPage::events)); }
};
struct ItemsUpdateReply : Wire::Record<ItemsUpdateReply> {
    // The reply may lack the update, so the live builder tests for it at each use.
    std::optional<DatabricksPipelineUpdates::Update> update;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"update", &ItemsUpdateReply::update)); }
};

// Skips absent and empty values, which lets the builders pass a field or a joined list without
// testing it first.
void itemsFact(ItemDetail &item, const QString &label, const std::optional<QString> &value)
{
    if (value && !value->isEmpty())
        item.facts.append({label, *value});
}

bool itemsBlank(const QString &text) { return Text::trimmedWhitespaceAndNewlines(text).isEmpty(); }

// None, not an empty string, for blank text, so that the caller can tell there is no body to show.
std::optional<QString> itemsHTML(const std::optional<QString> &text)
{
    if (!text || itemsBlank(*text))
        return std::nullopt;
    return PlainText::html(*text);
}

// Escaping keeps a "<" in a query or stack trace visible as text, and the element keeps line
// breaks and indentation.
QString itemsPre(const QString &text) { return u"<pre>"_s + PlainText::escaped(text) + u"</pre>"_s; }

// The cause of an update in lower-case words; none for one a person started.
std::optional<QString> itemsCause(const std::optional<QString> &cause)
{
    if (!cause || *cause == u"USER_ACTION"_s)
        return std::nullopt;
    // Edits a copy, since replace works in place and the cause is const. "SCHEMA_CHANGE" becomes
    // "schema change".
    return QString(*cause).replace(u'_', u' ').toLower();
}

// The value with "_" and "-" as spaces, its first character upper-cased.
QString itemsWordForm(const QString &value)
{
    // The rest of the text keeps its letter case, so callers lower-case a constant first:
    // "INTERNAL_ERROR" is passed as "internal_error" and comes out as "Internal error".
    QString text = value;
    text.replace(u'_', u' ').replace(u'-', u' ');
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

// Zero and negative values count as unset; otherwise a time of 0 would be shown as a date in 1970.
std::optional<QDateTime> itemsMilliseconds(const std::optional<qint64> &value)
{
    if (!value || *value < 1)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*value, QTimeZone::utc());
}

// One event as HTML: its message, then a preformatted block for each exception with a headline and
// one line per stack frame. An event with neither gives an empty string.
QString itemsEvent(const ItemsEvent &event)
{
    QStringList pieces;
    if (event.message && !itemsBlank(*event.message))
        pieces.append(PlainText::html(*event.message));
    if (event.error) {
        for (const ItemsException &exception : event.error->exceptions) {
            // Joining a list leaves no stray colon when the class or the message is missing.
            QStringList headline;
            if (exception.className)
                headline.append(*exception.className);
            if (exception.message)
                headline.append(*exception.message);
            QStringList lines{headline.join(u": "_s)};
            for (const ItemsFrame &frame : exception.stack)
                lines.append(u"  at "_s + frame.declaringClass.value_or(u"?"_s) + u"."_s
                             + frame.methodName.value_or(u"?"_s) + u"("_s + frame.fileName.value_or(u"?"_s) + u":"_s
                             + QString::number(frame.lineNumber.value_or(0)) + u")"_s);
            pieces.append(itemsPre(lines.join(u'\n')));
        }
    }
    return pieces.join(u'\n');
}

} // namespace

// ---------------------------------------------------------------- shared words

QString DatabricksItems::words(const QString &word) { return itemsWordForm(word); }

// Turns a server word into display text and a tone. Comparison is done in upper case, so saved and
// live words match however they are written; no word gives a default State.
DatabricksItems::State DatabricksItems::state(const std::optional<QString> &word)
{
    using Tone = ItemDetail::Tone;
    if (!word)
        return {};
    const QString upper = word->toUpper();
    State result;
    // These words would come out badly from the general form: "TIMEDOUT" has no underscore to
    // split at and would read "Timedout", and "OK" would read "Ok".
    if (upper == u"TIMEDOUT"_s)
        result.text = u"Timed out"_s;
    else if (upper == u"SUCCESS"_s)
        result.text = u"Succeeded"_s;
    else if (upper == u"OK"_s)
        result.text = u"OK"_s;
    else
        result.text = itemsWordForm(word->toLower());
    // A new server word needs an entry in one of these lists to get a tone; until then its text is
    // shown in the neutral tone, as happens with "CANCELED". No word is in two lists, so the order
    // of the tests does not matter.
    static const QStringList failed{u"FAILED"_s, u"TIMEDOUT"_s, u"INTERNAL_ERROR"_s, u"ERROR"_s};
    static const QStringList warning{u"TRIGGERED"_s, u"UPSTREAM_FAILED"_s, u"MAXIMUM_CONCURRENT_RUNS_REACHED"_s,
                                     u"SUCCESS_WITH_FAILURES"_s};
    static const QStringList success{u"SUCCESS"_s, u"COMPLETED"_s, u"OK"_s};
    static const QStringList progress{u"RUNNING"_s,      u"PENDING"_s,     u"QUEUED"_s,
                                      u"INITIALIZING"_s, u"SETTING_UP_TABLES"_s, u"WAITING_FOR_RESOURCES"_s,
                                      u"CREATED"_s,      u"RESETTING"_s,   u"STOPPING"_s,
                                      u"TERMINATING"_s,  u"BLOCKED"_s};
    result.tone = failed.contains(upper)     ? Tone::failed
                  : warning.contains(upper)  ? Tone::warning
                  : success.contains(upper)  ? Tone::success
                  : progress.contains(upper) ? Tone::progress
                                             : Tone::neutral;
    return result;
}

// Adds the termination code to the result when it tells more: "FAILED" with "CLUSTER_ERROR" gives
// "Failed, cluster error". The tone comes from the result alone. With neither word the text is an
// empty string.
DatabricksItems::State DatabricksItems::runState(const std::optional<QString> &result,
                                                 const std::optional<QString> &code)
{
    const State read = state(result);
    QStringList parts;
    if (read.text)
        parts.append(*read.text);
    // These codes add nothing to the result beside them, so they are left out of the text.
    static const QStringList plain{u"RUN_EXECUTION_ERROR"_s, u"SUCCESS"_s, u"SUCCESS_WITH_FAILURES"_s,
                                   u"CANCELED"_s, u"USER_CANCELED"_s};
    if (code && !plain.contains(*code))
        parts.append(QString(*code).replace(u'_', u' ').toLower());
    return State{parts.join(u", "_s), read.tone};
}

// None means the run was started by hand: the builders then name the creator as author instead of
// showing a trigger, and the live run writes "Manual". Values without a fixed wording are just
// lower-cased and spaced.
std::optional<QString> DatabricksItems::trigger(const std::optional<QString> &value)
{
    if (!value || *value == u"ONE_TIME"_s)
        return std::nullopt;
    if (*value == u"PERIODIC"_s)
        return u"schedule"_s;
    if (*value == u"RUN_JOB_TASK"_s)
        return u"job task"_s;
    if (*value == u"TABLE"_s)
        return u"table update"_s;
    return QString(*value).replace(u'_', u' ').toLower();
}

QString DatabricksItems::timestamp(const QDateTime &date)
{
    // Shown in the computer's own time zone, although itemsMilliseconds builds its dates in UTC.
    return DateFormatter(u"d MMM yyyy, HH:mm"_s, QTimeZone::systemTimeZone()).string(date);
}

// Keeps the first of equal texts and their order. Each text is searched for in those kept so far,
// which suits the short lists used here.
QStringList DatabricksItems::uniqued(const QStringList &texts)
{
    QStringList kept;
    for (const QString &text : texts) {
        if (!kept.contains(text))
            kept.append(text);
    }
    return kept;
}

QString DatabricksItems::pipelineLink(const QString &pipeline, const std::optional<QString> &update,
                                      const DatabricksWorkspace &workspace)
{
    // Without an update id, the link leads to the pipeline itself.
    QString link = u"https://"_s + workspace.host + u"/pipelines/"_s + pipeline;
    if (update)
        link += u"/updates/"_s + *update;
    return link;
}

QString DatabricksItems::alertLink(const QString &alert, const DatabricksWorkspace &workspace)
{
    return u"https://"_s + workspace.host + u"/sql/alerts-v2/"_s + alert;
}

DatabricksWorkspace DatabricksItems::workspaceOf(const DatabricksClient &client)
{
    // The key is already a bare host, so it needs no parsing.
    return DatabricksWorkspace{DatabricksAPI::workspaceKey(client)};
}

// ---------------------------------------------------------------- job runs

std::optional<ItemDetail> DatabricksItems::run(const SavedFields &row)
{
    // The run's own name comes first, then the job's. A row with neither cannot be titled and
    // gives no item.
    const auto title = row[u"RUN_NAME"_s] ? row[u"RUN_NAME"_s] : row[u"JOB"_s];
    if (!title)
        return std::nullopt;
    const auto word = trigger(row[u"TRIGGER"_s]);
    ItemDetail item;
    item.reference = row[u"RUN_ID"_s] ? u"run "_s + *row[u"RUN_ID"_s] : u"run"_s;
    item.title = *title;
    const State shown = runState(row[u"RESULT"_s], row[u"TERMINATION_CODE"_s]);
    item.state = shown.text;
    item.tone = shown.tone;
    item.url = WebLink::url(row[u"URL"_s]);
    // The creator is named only when no trigger word is left; a scheduled run is not credited to a
    // person.
    if (!word && row[u"CREATOR"_s])
        item.author = ItemDetail::Person{*row[u"CREATOR"_s], std::nullopt};
    item.date = row.date(u"END_TIME"_s, QTimeZone::systemTimeZone());
    itemsFact(item, u"Job"_s, row[u"JOB"_s]);
    if (word)
        itemsFact(item, u"Trigger"_s, itemsWordForm(*word));
    if (const auto code = row[u"TERMINATION_CODE"_s])
        itemsFact(item, u"Termination"_s, itemsWordForm(code->toLower()));
    itemsFact(item, u"Duration"_s, row[u"DURATION"_s]);
    if (const auto message = row[u"MESSAGE"_s])
        item.bodyHTML = PlainText::html(*message);
    if (word)
        item.glance.append(*word);
    item.remoteImages = true;
    return item;
}

// Reads the run and its tasks, fetches the output of the first failed tasks, then fills in the
// facts. A failed read of the run ends the call, while the caught errors of a task's output cost
// just that output. The run's name may be added to the cache on the way.
ItemDetail DatabricksItems::run(const QString &runID, const DatabricksClient &client, NameCache &names)
{
    // Filled from inside the paging callback, because the listing returns the tasks but not the
    // run around them.
    std::optional<ItemsRun> run;
    // The run's tasks come page by page with the run itself.
    const auto tasks = DatabricksAPI::list<ItemsTask, ItemsRun>(
        client, u"/api/2.2/jobs/runs/get"_s, {{u"run_id"_s, runID}}, 10,
        u"run "_s + runID + u" (runs are kept for a limited time)"_s, [&](ItemsRun &page) {
            // The tasks are taken out before the page is copied, so the kept run does not carry
            // them as well. Later pages add tasks only; the run's other fields stay those of the
            // first page.
            QList<ItemsTask> listed = std::move(page.tasks);
            page.tasks.clear();
            if (!run)
                run = page;
            return listed;
        });
    // Still unset if the callback was never given a page.
    if (!run)
        throw DatabricksError::malformed(u"the run could not be read"_s);
    // The full task list goes in before pointers into it are taken below; changing the list after
    // that would leave them dangling.
    run->tasks = tasks.items;

    const std::optional<QString> jobID = run->jobId ? std::optional<QString>(QString::number(*run->jobId))
                                                    : std::nullopt;
    const QString workspace = DatabricksAPI::workspaceKey(client);
    // The run's name goes to the cache before the lookup. If the lookup still gives nothing, or
    // the run has no job id, the run's name stands in for the job's.
    if (run->runName && jobID)
        names.rememberIfAbsent(run->runName, jobID, itemsJobThing, workspace);
    std::optional<QString> jobName = jobID ? names.name(*jobID, itemsJobThing, workspace) : std::nullopt;
    if (!jobName)
        jobName = run->runName;

    // Points into run->tasks, in the order listed.
    QList<const ItemsTask *> failed;
    for (const ItemsTask &task : run->tasks) {
        const auto word = task.resultWord();
        // Anything other than these three words counts as failed, including "CANCELED" and
        // "UPSTREAM_FAILED". A task without a result word, such as one still running, is passed
        // over.
        if (word && *word != u"SUCCESS"_s && *word != u"EXCLUDED"_s && *word != u"SKIPPED"_s)
            failed.append(&task);
    }

    QStringList sections;
    // Each output costs a request, so just the first three failed tasks are described; the others
    // are counted in a fact further down.
    for (qsizetype i = 0; i < std::min<qsizetype>(3, failed.size()); ++i) {
        const ItemsTask &task = *failed[i];
        QStringList parts;
        if (task.taskKey)
            parts.append(u"<h3>"_s + PlainText::escaped(*task.taskKey) + u"</h3>"_s);
        // Set once the output holds an error or a trace; the task's own message is then left out.
        bool told = false;
        if (task.runId) {
            // The output is an extra: errors of the three types caught here must not lose the rest
            // of the detail.
            try {
                const auto output = client.get<ItemsOutput>(u"/api/2.2/jobs/runs/get-output"_s,
                                                            {{u"run_id"_s, QString::number(*task.runId)}},
                                                            std::nullopt);
                if (output.error || output.errorTrace) {
                    told = true;
                    if (output.error && !itemsBlank(*output.error))
                        parts.append(PlainText::html(*output.error));
                    if (output.errorTrace && !itemsBlank(*output.errorTrace))
                        parts.append(itemsPre(*output.errorTrace));
                }
            } catch (const DatabricksError &) {
                // The task's own message stands in.
            } catch (const HTTPFetchError &) {
            } catch (const JSONDecodingError &) {
            }
        }
        if (!told) {
            std::optional<QString> message;
            if (task.state && task.state->stateMessage)
                message = task.state->stateMessage;
            else if (task.status && task.status->terminationDetails)
                message = task.status->terminationDetails->message;
            if (const auto html = itemsHTML(message))
                parts.append(*html);
        }
        sections.append(parts.join(u'\n'));
    }

    const ItemsTermination *ended = run->termination();
    ItemDetail item;
    if (!failed.isEmpty()) {
        item.bodyHTML = sections.join(u'\n');
    } else {
        // With no failed task, the body is the run's own message: the one in the termination
        // details, else the one in the state. A blank one leaves the item without a body.
        std::optional<QString> message;
        if (ended && ended->message)
            message = ended->message;
        else if (run->state)
            message = run->state->stateMessage;
        item.bodyHTML = itemsHTML(message);
    }

    // The first word found is used: the result, the newer status, then the life cycle state. A run
    // still going has no result, so "RUNNING" gets through and is shown in the progress tone.
    std::optional<QString> word = run->result();
    if (!word && run->status)
        word = run->status->state;
    if (!word && run->state)
        word = run->state->lifeCycleState;
    const State shown = runState(word, ended ? ended->code : std::nullopt);

    if (jobName || jobID) {
        // Gives "Nightly (42)" with both name and id, "(42)" without a name, and the plain name
        // without an id.
        QString job = jobName.value_or(QString());
        if (jobID)
            job += (job.isEmpty() ? u"("_s : u" ("_s) + *jobID + u")"_s;
        itemsFact(item, u"Job"_s, job);
    }
    // Names all failed tasks, not just the three described in the body. An empty list joins to an
    // empty text, which itemsFact drops.
    QStringList keys;
    for (const ItemsTask *task : failed) {
        if (task->taskKey)
            keys.append(*task->taskKey);
    }
    itemsFact(item, keys.size() == 1 ? u"Failed task"_s : u"Failed tasks"_s, keys.join(u", "_s));
    // Told only when several tasks failed. The words can be read without a test because the list
    // took in just tasks that had one; sorting makes the fact independent of the order of the
    // tasks.
    if (failed.size() >= 2) {
        QStringList results;
        for (const ItemsTask *task : failed)
            results.append(*task->resultWord());
        results = uniqued(results);
        std::sort(results.begin(), results.end());
        itemsFact(item, u"Task states"_s, results.join(u", "_s));
    }
    if (ended && ended->code) {
        // The code "RUN_EXECUTION_ERROR" with the type "CLIENT_ERROR" reads "Run execution error",
        // a middle dot, then "client error".
        QString text = itemsWordForm(ended->code->toLower());
        if (ended->type)
            text += u" \u00B7 "_s + QString(*ended->type).replace(u'_', u' ').toLower();
        itemsFact(item, u"Termination"_s, text);
    }
    const auto word2 = trigger(run->trigger);
    itemsFact(item, u"Trigger"_s, itemsWordForm(word2.value_or(u"manual"_s)));
    if (const auto started = itemsMilliseconds(run->startTime))
        itemsFact(item, u"Started"_s, timestamp(*started));
    if (const auto took = run->duration())
        itemsFact(item, u"Duration"_s, Durations::text(*took));
    // Shown counting from one: attempt number 1 is the second attempt and reads "2". A first
    // attempt, 0, gets no fact.
    if (run->attemptNumber && *run->attemptNumber >= 1)
        itemsFact(item, u"Attempt"_s, QString::number(*run->attemptNumber + 1));
    // The first entry is not counted as a repair, so a history of three entries shows 2.
    if (run->repairHistory.size() >= 2)
        itemsFact(item, u"Repairs"_s, QString::number(run->repairHistory.size() - 1));
    if (!run->tasks.isEmpty()) {
        // Tasks sharing a cluster give one entry. All tasks are looked at here, not just the
        // failed ones.
        QStringList compute;
        for (const ItemsTask &task : run->tasks) {
            const bool cluster = task.clusterInstance && task.clusterInstance->clusterId;
            compute.append(cluster ? u"Cluster "_s + *task.clusterInstance->clusterId : u"Serverless"_s);
        }
        compute = uniqued(compute);
        std::sort(compute.begin(), compute.end());
        itemsFact(item, u"Compute"_s, compute.join(u", "_s));
    }
    // Counts the failed tasks the body leaves out: with five failed, this says 2.
    if (failed.size() >= 4)
        itemsFact(item, u"More failed tasks"_s, QString::number(failed.size() - 3));

    item.reference = u"run "_s + runID;
    item.title = run->runName ? *run->runName : jobName.value_or(u"Job run"_s);
    item.state = shown.text;
    item.tone = shown.tone;
    item.url = WebLink::url(run->runPageUrl);
    // Uses the same test as the saved row: a person is named only when the trigger is not told.
    if (!word2 && run->creatorUserName)
        item.author = ItemDetail::Person{*run->creatorUserName, std::nullopt};
    item.date = itemsMilliseconds(run->endTime ? run->endTime : run->startTime);
    if (word2)
        item.glance.append(*word2);
    item.remoteImages = true;
    item.isLive = true;
    return item;
}

// ---------------------------------------------------------------- pipeline updates

std::optional<ItemDetail> DatabricksItems::update(const SavedFields &row)
{
    // Falls back to the pipeline's id for the title, while the "Pipeline" fact below takes the
    // name alone.
    const auto title = row[u"PIPELINE"_s] ? row[u"PIPELINE"_s] : row[u"PIPELINE_ID"_s];
    if (!title)
        return std::nullopt;
    ItemDetail item;
    item.title = *title;
    const State shown = state(row[u"STATE"_s]);
    item.state = shown.text;
    item.tone = shown.tone;
    // None for an update a person started, in which case the run-as user is named as author below.
    const auto cause = itemsCause(row[u"CAUSE"_s]);
    // The first eight characters identify the update briefly; a shorter id is kept whole.
    item.reference = u"update "_s + (row[u"UPDATE_ID"_s] ? row[u"UPDATE_ID"_s]->left(8) : u"?"_s);
    item.url = WebLink::url(row[u"URL"_s]);
    if (!cause && row[u"RUN_AS"_s])
        item.author = ItemDetail::Person{*row[u"RUN_AS"_s], std::nullopt};
    item.date = row.date(u"CREATED"_s, QTimeZone::systemTimeZone());
    itemsFact(item, u"Pipeline"_s, row[u"PIPELINE"_s]);
    if (cause)
        itemsFact(item, u"Cause"_s, itemsWordForm(*cause));
    if (const auto health = row[u"HEALTH"_s])
        itemsFact(item, u"Health"_s, itemsWordForm(health->toLower()));
    if (cause)
        item.glance.append(*cause);
    item.remoteImages = true;
    return item;
}

// Makes three requests in turn, for the pipeline, the update and its error events. An error in one
// of them is passed on, so no partly filled item is returned.
ItemDetail DatabricksItems::update(const QString &updateID, const QString &pipelineID, const DatabricksClient &client)
{
    using Pipelines = DatabricksPipelineUpdates;
    const QString about = u"pipeline "_s + pipelineID + u", update "_s + updateID;
    // The path as separate segments, extended for the update and the events.
    const QStringList base{u"api"_s, u"2.0"_s, u"pipelines"_s, pipelineID};
    const auto pipeline = client.get<Pipelines::Pipeline>(base, {}, about);
    const auto reply = client.get<ItemsUpdateReply>(base + QStringList{u"updates"_s, updateID}, {}, about);
    const std::optional<Pipelines::Update> &update = reply.update;
    const std::optional<QDateTime> created =
        update ? itemsMilliseconds(update->creationTime) : std::optional<QDateTime>();
    // Asks for errors only, and from the update's creation on if that is known. Without the time
    // bound, errors of earlier updates could take up the 50 places of the one page that is read.
    QString filter = u"level='ERROR'"_s;
    if (created)
        filter += u" AND timestamp >= '"_s + ISOTime::text(*created, false) + u"'"_s;
    const auto page = client.get<ItemsEventsPage>(base + QStringList{u"events"_s},
                                                  {{u"filter"_s, filter}, {u"max_results"_s, u"50"_s}}, about);
    // The filter does not name the update, so events of another one are dropped here; an event
    // without an update id is dropped too. Fatal events go first, and within both groups the order
    // of the answer is kept.
    QList<const ItemsEvent *> fatal, others;
    for (const ItemsEvent &event : page.events) {
        if (!event.origin || event.origin->updateId != updateID)
            continue;
        (event.error && event.error->fatal == true ? fatal : others).append(&event);
    }
    const QList<const ItemsEvent *> selected = fatal + others;
    QStringList rendered, tables;
    // Runs through all selected events for the table names, but renders just the first ten. The
    // origin needs no test here because events without one were dropped above.
    for (qsizetype i = 0; i < selected.size(); ++i) {
        if (i < 10)
            rendered.append(itemsEvent(*selected[i]));
        if (selected[i]->origin->flowName)
            tables.append(*selected[i]->origin->flowName);
    }
    tables = uniqued(tables);

    ItemDetail item;
    const auto cause = itemsCause(update ? update->cause : std::nullopt);
    itemsFact(item, u"Pipeline"_s, pipeline.name ? *pipeline.name + u" ("_s + pipelineID + u")"_s : pipelineID);
    // Uses the raw cause, so an update started by a person still shows "User action" here although
    // the local cause is none.
    if (update && update->cause)
        itemsFact(item, u"Cause"_s, itemsWordForm(update->cause->toLower()));
    // An answer of false is shown as "No"; the fact is missing only when the server did not say.
    if (update && update->fullRefresh)
        itemsFact(item, u"Full refresh"_s, *update->fullRefresh ? u"Yes"_s : u"No"_s);
    if (!tables.isEmpty()) {
        // Names two tables and counts the rest: with a, b, c and d this reads "a, b +2".
        QString shown = tables.mid(0, 2).join(u", "_s);
        if (tables.size() >= 3)
            shown += u" +"_s + QString::number(tables.size() - 2);
        itemsFact(item, tables.size() == 1 ? u"Table"_s : u"Tables"_s, shown);
    }
    if (created)
        itemsFact(item, u"Started"_s, timestamp(*created));
    if (pipeline.health)
        itemsFact(item, u"Health"_s, itemsWordForm(pipeline.health->toLower()));
    // Counts the selected events that were not rendered, out of the one page fetched, so it cannot
    // exceed 40.
    if (selected.size() > 10)
        itemsFact(item, u"More errors"_s, QString::number(selected.size() - 10));

    item.reference = u"update "_s + updateID.left(8);
    item.title = pipeline.name.value_or(pipelineID);
    const State shown = state(update ? update->state : std::nullopt);
    item.state = shown.text;
    item.tone = shown.tone;
    item.url = WebLink::url(pipelineLink(pipelineID, updateID, workspaceOf(client)));
    if (!cause) {
        // The user the pipeline runs as is preferred to the one who created it.
        if (const auto person = pipeline.runAsUserName ? pipeline.runAsUserName : pipeline.creatorUserName)
            item.author = ItemDetail::Person{*person, std::nullopt};
    }
    item.date = created;
    if (!rendered.isEmpty())
        item.bodyHTML = rendered.join(u'\n');
    if (cause)
        item.glance.append(*cause);
    item.remoteImages = true;
    item.isLive = true;
    return item;
}

// ---------------------------------------------------------------- SQL alerts

std::optional<ItemDetail> DatabricksItems::alert(const SavedFields &row)
{
    // The alert's name is required; the id does not stand in for it here as it does in the live
    // form.
    const auto title = row[u"ALERT"_s];
    if (!title)
        return std::nullopt;
    ItemDetail item;
    // The condition doubles as the short reference, with the word "alert" when the row has none.
    item.reference = row[u"CONDITION"_s].value_or(u"alert"_s);
    item.title = *title;
    const State shown = state(row[u"STATE"_s]);
    item.state = shown.text;
    item.tone = shown.tone;
    item.url = WebLink::url(row[u"URL"_s]);
    if (const auto owner = row[u"OWNER"_s])
        item.author = ItemDetail::Person{*owner, std::nullopt};
    item.date = row.date(u"LAST_EVALUATED"_s, QTimeZone::systemTimeZone());
    itemsFact(item, u"Condition"_s, row[u"CONDITION"_s]);
    itemsFact(item, u"Warehouse"_s, row[u"WAREHOUSE_ID"_s]);
    if (const auto query = row[u"QUERY"_s])
        item.bodyHTML = itemsPre(*query);
    item.remoteImages = true;
    return item;
}

// Needs one request. The name cache is const here: a warehouse name is looked up but not added.
ItemDetail DatabricksItems::alert(const QString &alertID, const DatabricksClient &client, const NameCache &names)
{
    using Alerts = DatabricksSQLAlerts;
    const auto alert = client.get<Alerts::Alert>(QStringList{u"api"_s, u"2.0"_s, u"alerts"_s, alertID}, {},
                                                 u"alert "_s + alertID);
    // A deleted alert can still be answered with data, so its state is tested and reported as not
    // found.
    if (alert.lifecycleState == u"DELETED"_s)
        throw DatabricksError::notFound(u"This alert was deleted."_s);
    // An alert may come without an evaluation. The condition, date and state then stay empty, and
    // the item is still built.
    const std::optional<Alerts::Evaluation> &evaluation = alert.evaluation;
    const std::optional<QString> condition = evaluation ? evaluation->condition() : std::nullopt;
    const std::optional<QDateTime> evaluated =
        evaluation ? ISOTime::date(evaluation->lastEvaluatedAt) : std::optional<QDateTime>();
    const QString workspace = DatabricksAPI::workspaceKey(client);

    ItemDetail item;
    item.reference = condition.value_or(u"alert"_s);
    item.title = alert.displayName.value_or(alertID);
    const State shown = state(evaluation ? evaluation->state : std::nullopt);
    item.state = shown.text;
    item.tone = shown.tone;
    item.url = WebLink::url(alertLink(alertID, workspaceOf(client)));
    if (alert.ownerUserName)
        item.author = ItemDetail::Person{*alert.ownerUserName, std::nullopt};
    item.date = evaluated;
    itemsFact(item, u"Condition"_s, condition);
    if (evaluation && evaluation->emptyResultState)
        itemsFact(item, u"Empty result"_s, itemsWordForm(evaluation->emptyResultState->toLower()));
    if (evaluated)
        itemsFact(item, u"Last evaluated"_s, timestamp(*evaluated));
    if (alert.schedule && alert.schedule->quartzCronSchedule) {
        // The expression is shown as received, followed by its zone and a note if paused, as in "0
        // 0 8 * * ? (UTC), paused".
        QString text = *alert.schedule->quartzCronSchedule;
        if (alert.schedule->timezoneId)
            text += u" ("_s + *alert.schedule->timezoneId + u")"_s;
        if (alert.schedule->pauseStatus == u"PAUSED"_s)
            text += u", paused"_s;
        itemsFact(item, u"Schedule"_s, text);
    }
    // The id is shown when the cache has no name for the warehouse.
    if (alert.warehouseId && !alert.warehouseId->isEmpty())
        itemsFact(item, u"Warehouse"_s,
                  names.name(*alert.warehouseId, itemsWarehouseThing, workspace).value_or(*alert.warehouseId));
    // A missing evaluation or notification counts as no subscribers, so the fact then reads "No
    // one" and is not left out.
    const qsizetype subscribers =
        evaluation && evaluation->notification ? evaluation->notification->subscriptions.size() : 0;
    itemsFact(item, u"Notifies"_s,
              subscribers == 0   ? u"No one"_s
              : subscribers == 1 ? u"1 subscriber"_s
                                 : QString::number(subscribers) + u" subscribers"_s);
    // The body is the query itself; a blank one leaves the item without a body.
    if (alert.queryText && !itemsBlank(*alert.queryText))
        item.bodyHTML = itemsPre(*alert.queryText);
    item.remoteImages = true;
    item.isLive = true;
    return item;
}
