/*
 * Builds the detail shown for a dbt run or a source freshness result, either from a saved alert
 * row or from fresh answers of the API. The saved forms read columns by the names that
 * DbtCloudRun::columns and DbtCloudFreshness::columns declare, so a renamed column must change
 * here too. The live forms fetch through DbtCloudClient and let its errors reach the caller. Both
 * go through the same helpers for reference, title, tone and facts, so that a saved item and its
 * live version look alike.
 */
#include "Services/DbtCloud/DbtCloudItems.h"

#include "Connectors/KeyValueFilters.h"
#include "Connectors/PipelineRuns.h"

#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimeZone>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

QString dbtReference(const std::optional<QString> &job, const std::optional<QString> &environment,
                     const std::optional<QString> &run)
{
    // Job "Nightly", environment "Production" and run "42" give "Nightly · Production · #42".
    // Without a job the reference starts with "dbt", so it is never empty.
    QStringList parts{job.value_or(u"dbt"_s)};
    if (environment)
        parts.append(*environment);
    if (run)
        parts.append(u"#"_s + *run);
    return parts.join(u" \u00B7 "_s);
}

ItemDetail::Tone dbtTone(const std::optional<QString> &status)
{
    if (!status)
        return ItemDetail::Tone::neutral;
    // Lower case lets this match both the saved STATUS text and the words of
    // DbtCloudRun::statusName, such as "Error". Cancelled and unknown runs fall through to
    // neutral.
    const QString s = status->toLower();
    if (s == u"error"_s)
        return ItemDetail::Tone::failed;
    if (s == u"success"_s)
        return ItemDetail::Tone::success;
    if (s == u"queued"_s || s == u"starting"_s || s == u"running"_s)
        return ItemDetail::Tone::progress;
    return ItemDetail::Tone::neutral;
}

std::pair<std::optional<QString>, ItemDetail::Tone> dbtFreshness(const std::optional<QString> &status)
{
    using Tone = ItemDetail::Tone;
    if (!status)
        return {std::nullopt, Tone::neutral};
    // These are the words of the freshness results, compared exactly and with a space in "runtime
    // error"; the query filter writes that one with a hyphen. A word not listed keeps its own
    // text, made readable, with a neutral tone.
    if (*status == u"error"_s)
        return {u"Stale"_s, Tone::failed};
    if (*status == u"warn"_s)
        return {u"Stale, warning"_s, Tone::warning};
    if (*status == u"runtime error"_s)
        return {u"Check failed"_s, Tone::failed};
    if (*status == u"pass"_s)
        return {u"Fresh"_s, Tone::success};
    return {DbtCloudNames::readable(*status), Tone::neutral};
}

QString dbtTitle(const std::optional<QString> &message, const std::optional<QString> &job, bool longRun,
                 const std::optional<QString> &duration)
{
    // A long run is named by its time. If the time is unknown it is titled like any other run: by
    // the message, then the job, then "Run".
    if (longRun && duration)
        return u"Running "_s + *duration;
    if (message) {
        // Only the first line that is not empty can become the title. "\nBoom\nmore" gives "Boom",
        // while a first line of spaces ends the search and the job name is used.
        for (const QString &line : message->split(QRegularExpression(u"[\\n\\r\\x{2028}\\x{2029}\\v\\f\\x{85}]"_s))) {
            if (line.isEmpty())
                continue;
            if (!line.trimmed().isEmpty())
                return line;
            break;
        }
    }
    return job.value_or(u"Run"_s);
}

void dbtFact(ItemDetail &item, const QString &label, const std::optional<QString> &value)
{
    // Missing and empty values add no fact, so callers can pass optional values straight in.
    if (value && !value->isEmpty())
        item.facts.append({label, *value});
}

std::optional<QString> dbtDuration(const std::optional<double> &seconds)
{
    // NaN and infinity have no readable duration and are treated like a missing value.
    if (!seconds || !std::isfinite(*seconds))
        return std::nullopt;
    return Durations::text(*seconds);
}

std::optional<double> dbtSeconds(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const double value = text->toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

std::optional<QString> dbtJobLabel(const SavedFields &row)
{
    // The name is preferred; a row that has only JOB_ID 77 gives "Job 77".
    if (const auto job = row[u"JOB"_s])
        return job;
    if (const auto id = row[u"JOB_ID"_s])
        return u"Job "_s + *id;
    return std::nullopt;
}

} // namespace

QString DbtCloudItems::sourceName(const std::optional<QString> &uniqueID)
{
    if (!uniqueID)
        return u"Source"_s;
    const QStringList pieces = uniqueID->split(u'.', Qt::SkipEmptyParts);
    // The first two pieces, "source" and the one after it, are dropped. An ID with nothing after
    // them, such as "source.shop", is returned whole so that the title is not empty.
    if (pieces.size() > 2 && pieces.first() == u"source"_s)
        return pieces.mid(2).join(u'.');
    return *uniqueID;
}

std::optional<ItemDetail> DbtCloudItems::run(const SavedFields &row, bool longRun)
{
    const auto runID = row[u"RUN_ID"_s];
    const auto job = row[u"JOB"_s];
    // Without a run ID or a job name nothing would identify the item, so no item is made.
    if (!runID && !job)
        return std::nullopt;
    // DURATION was saved as text in whole seconds by DbtCloudRuns::seconds, and is parsed back
    // here before being worded.
    const auto duration = dbtDuration(dbtSeconds(row[u"DURATION"_s]));
    ItemDetail item;
    // The title of a long run shows its time, so the message would be lost if it were not listed
    // as a fact.
    if (longRun)
        dbtFact(item, u"Message"_s, row[u"MESSAGE"_s]);
    dbtFact(item, u"Duration"_s, duration);
    dbtFact(item, u"Branch"_s, row[u"BRANCH"_s]);
    dbtFact(item, u"Trigger"_s, row[u"TRIGGER"_s]);
    item.reference = dbtReference(dbtJobLabel(row), row[u"ENVIRONMENT"_s], runID);
    item.title = dbtTitle(row[u"MESSAGE"_s], job, longRun, duration);
    item.state = row[u"STATUS"_s];
    item.tone = dbtTone(item.state);
    item.url = WebLink::url(row[u"URL"_s]);
    const QTimeZone zone = QTimeZone::systemTimeZone();
    item.date = row.date(u"FINISHED"_s, zone);
    // The latest moment known is used: the finish, else the start, else the creation. A run still
    // going has no finish time.
    if (!item.date)
        item.date = row.date(u"STARTED"_s, zone);
    if (!item.date)
        item.date = row.date(u"CREATED"_s, zone);
    // The glance of a long run shows how long it took, that of another run what set it off.
    if (longRun) {
        if (duration)
            item.glance.append(*duration);
    } else if (const auto trigger = row[u"TRIGGER"_s]) {
        item.glance.append(*trigger);
    }
    item.remoteImages = true;
    return item;
}

std::optional<ItemDetail> DbtCloudItems::source(const SavedFields &row)
{
    const auto unique = row[u"SOURCE"_s];
    // The source ID gives the item its title, so a row without one makes no item.
    if (!unique)
        return std::nullopt;
    ItemDetail item;
    const auto [state, tone] = dbtFreshness(row[u"STATUS"_s]);
    item.state = state;
    item.tone = tone;
    // AGE holds seconds as text. When it is missing or not a number, both the fact and the glance
    // line are left out.
    const auto age = dbtDuration(dbtSeconds(row[u"AGE"_s]));
    dbtFact(item, u"Last loaded"_s, age ? std::optional<QString>(*age + u" ago"_s) : std::nullopt);
    dbtFact(item, u"Error after"_s, row[u"ERROR_AFTER"_s]);
    dbtFact(item, u"Warn after"_s, row[u"WARN_AFTER"_s]);
    dbtFact(item, u"Error"_s, row[u"ERROR"_s]);
    item.reference = dbtJobLabel(row).value_or(u"Freshness"_s);
    item.title = sourceName(unique);
    item.url = WebLink::url(row[u"URL"_s]);
    item.date = row.date(u"SNAPSHOTTED_AT"_s, QTimeZone::systemTimeZone());
    if (age)
        item.glance.append(u"Loaded "_s + *age + u" ago"_s);
    item.remoteImages = true;
    return item;
}

std::optional<QString> DbtCloudItems::stepsHTML(const QList<DbtCloudRun::Step> &steps, const DbtCloudRun::Step *failed)
{
    if (steps.isEmpty())
        return std::nullopt;
    QStringList lines{u"<h4>Steps</h4>"_s, u"<table>"_s, u"<tr><th>Step</th><th>Result</th></tr>"_s};
    // Step names come from the API and are escaped. The status word is one of the fixed words of
    // DbtCloudRun::statusName and goes in as it is.
    for (const DbtCloudRun::Step &step : steps)
        lines.append(u"<tr><td>"_s + PlainText::escaped(step.name.value_or(u"Step"_s)) + u"</td><td>"_s
                     + DbtCloudRun::statusName(step.status) + u"</td></tr>"_s);
    lines.append(u"</table>"_s);
    QString html = lines.join(u'\n');
    // The log is added only when a failed step was found and its logs came with the answer;
    // otherwise the table stands alone.
    if (failed && failed->logs) {
        const LogTail tail =
            LogTail::fromText(*failed->logs, 80, failed->name.value_or(u"Failed step"_s) + u", last lines"_s);
        if (const auto shown = tail.html())
            html += u'\n' + *shown;
    }
    return html;
}

ItemDetail DbtCloudItems::liveRun(const QString &id, bool longRun, const DbtCloudClient &client, const QDateTime &now)
{
    // Steps, job, trigger and environment are asked for in the same request, since the code below
    // reads them all from this one answer.
    const DbtCloudRun run =
        client
            .file<DbtCloudClient::Envelope<DbtCloudRun>>(
                u"runs/"_s + id, {DbtCloudClient::related({u"run_steps"_s, u"job"_s, u"trigger"_s, u"environment"_s})},
                u"Run "_s + id)
            .data;
    const auto duration = dbtDuration(run.elapsed(now));
    // failed points into this list, so the list must live, unchanged, until stepsHTML has
    // returned.
    const QList<DbtCloudRun::Step> steps = run.runSteps.value_or(QList<DbtCloudRun::Step>());
    const DbtCloudRun::Step *failed = nullptr;
    for (const DbtCloudRun::Step &step : steps) {
        // 20 is the code that statusName words as "Error". The first such step is taken, so later
        // failures do not replace it.
        if (step.status == 20) {
            failed = &step;
            break;
        }
    }
    ItemDetail item;
    if (longRun)
        dbtFact(item, u"Message"_s, run.statusMessage);
    dbtFact(item, u"Failed step"_s, failed ? failed->name : std::nullopt);
    // The elapsed time of an unfinished run is measured up to now, so the label says that it is
    // still counting.
    dbtFact(item, run.isUnfinished() ? u"Running for"_s : u"Duration"_s, duration);
    dbtFact(item, u"Branch"_s, run.gitBranch);
    dbtFact(item, u"Commit"_s, run.gitSHA ? std::optional<QString>(run.gitSHA->left(7)) : std::nullopt);
    dbtFact(item, u"Trigger"_s, run.trigger ? run.trigger->cause : std::nullopt);
    const auto jobName = run.job ? run.job->name : std::nullopt;
    item.reference = dbtReference(jobName, run.environment ? run.environment->name : std::nullopt,
                                  QString::number(run.id));
    item.title = dbtTitle(run.statusMessage, jobName, longRun, duration);
    item.state = run.statusName();
    item.tone = dbtTone(item.state);
    item.url = WebLink::url(run.href);
    // When the answer has no usable link, the page address is built from the connector's host and
    // account.
    if (!item.url)
        item.url = WebLink::url(client.place().page(u"runs/"_s + id));
    item.date = ISOTime::date(run.finishedAt);
    if (!item.date)
        item.date = ISOTime::date(run.startedAt);
    item.bodyHTML = stepsHTML(steps, failed);
    if (longRun) {
        if (duration)
            item.glance.append(*duration);
    } else if (run.trigger && run.trigger->cause) {
        item.glance.append(*run.trigger->cause);
    }
    item.remoteImages = true;
    item.isLive = true;
    return item;
}

ItemDetail DbtCloudItems::liveSource(const SavedFields &row, const DbtCloudClient &client)
{
    QStringList jobs;
    const auto jobID = row[u"JOB_ID"_s];
    bool numeric = false;
    if (jobID) {
        jobID->toLongLong(&numeric);
        // The ID must fit a 64-bit number and pass the filter's name test before it is used to
        // narrow the request.
        if (numeric && KeyValueFilters::isName(*jobID))
            jobs.append(*jobID);
    }
    const auto latest = DbtCloudFreshness::latestRuns(client, jobs);
    DbtCloudRun run;
    if (!latest.runs.isEmpty()) {
        // latestRuns returns the newest run first, so this is the latest known check and may be
        // newer than the one that raised the alert.
        run = latest.runs.first();
    } else {
        const QString id = row[u"RUN_ID"_s].value_or(QString());
        // With no run listed, the run saved in the row is fetched by its ID.
        run = client.file<DbtCloudClient::Envelope<DbtCloudRun>>(u"runs/"_s + id, {}, u"Run "_s + id).data;
    }
    const auto unique = row[u"SOURCE"_s];
    std::optional<DbtCloudSource> found;
    for (const DbtCloudSource &result : DbtCloudFreshness::results(run, client)) {
        // The full unique ID is compared, not the short name, because two projects can share a
        // short name. A row without SOURCE matches nothing and ends in the notFound below.
        if (unique && result.uniqueID == *unique) {
            found = result;
            break;
        }
    }
    if (!found)
        throw DbtCloudError::notFound(u"Source "_s + sourceName(unique) + u" in run "_s + QString::number(run.id));
    ItemDetail item;
    const auto [state, tone] = dbtFreshness(found->status);
    item.state = state;
    item.tone = tone;
    const auto age = dbtDuration(found->age);
    std::optional<QString> loaded;
    // The load time is shown in the system's short format and local time; the saved item has only
    // the age to show under this label.
    if (const auto when = ISOTime::date(found->maxLoadedAt))
        loaded = QLocale::system().toString(when->toLocalTime(), QLocale::ShortFormat);
    dbtFact(item, u"Last loaded"_s, loaded);
    dbtFact(item, u"Age"_s, age);
    // The criteria and each of their limits are optional on their own, so a source may show one
    // limit, both or none.
    dbtFact(item, u"Warn after"_s,
            found->criteria && found->criteria->warnAfter ? found->criteria->warnAfter->text() : std::nullopt);
    dbtFact(item, u"Error after"_s,
            found->criteria && found->criteria->errorAfter ? found->criteria->errorAfter->text() : std::nullopt);
    dbtFact(item, u"Checked in run"_s, u"#"_s + QString::number(run.id));
    dbtFact(item, u"Error"_s, found->error);
    // The job name of the live answer is preferred, then the one saved in the row, then the plain
    // word.
    item.reference = (run.job ? run.job->name : std::nullopt).value_or(row[u"JOB"_s].value_or(u"Freshness"_s));
    item.title = sourceName(found->uniqueID);
    item.url = WebLink::url(run.href);
    if (!item.url)
        item.url = WebLink::url(row[u"URL"_s]);
    item.date = ISOTime::date(found->snapshottedAt);
    if (age)
        item.glance.append(u"Loaded "_s + *age + u" ago"_s);
    item.remoteImages = true;
    item.isLive = true;
    return item;
}
