/*
 * Reads the query text of three dbt monitors into DbtCloudFilters, fetches the matching runs or
 * source results, and returns them as table rows. A DbtCloudQuery names the keys a kind accepts
 * and the function that reads them; the filter constructor parses the text and then calls that
 * function. The two run monitors share DbtCloudRuns::recent, which pages through the newest runs
 * and leaves exact filtering to them. The freshness monitor first finds the latest run of each
 * job, then reads that run's sources file. Each result also says whether the listing was cut
 * short. The forms at the end reuse the same filters.
 */
#include "Services/DbtCloud/DbtCloudMonitors.h"

#include "Connectors/KeyValueFilters.h"
#include "REST/Paging.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------- filters

const QStringList &DbtCloudFilters::runStatusWords()
{
    // The order here matters as well: dbtInOrder writes the chosen statuses back in this order.
    static const QStringList words{u"error"_s, u"cancelled"_s};
    return words;
}

const QStringList &DbtCloudFilters::lookbacks()
{
    static const QStringList words{u"6h"_s, u"24h"_s, u"3d"_s, u"7d"_s};
    return words;
}

const QStringList &DbtCloudFilters::freshnessWords()
{
    // "runtime-error" has a hyphen so that it stays one word in the query; DbtCloudFreshness::run
    // turns it into a space before comparing.
    static const QStringList words{u"error"_s, u"warn"_s, u"runtime-error"_s};
    return words;
}

// Every word but "cancelled" gives 20, so a new word in runStatusWords needs a code of its own
// here.
int DbtCloudFilters::statusCode(const QString &word) { return word == u"cancelled"_s ? 30 : 20; }

namespace {

bool dbtPositiveNumber(const QString &text)
{
    // A leading plus is accepted, so "+5" passes; "", "0", "-5" and a number beyond 64 bits do
    // not.
    QString digits = text;
    bool negative = false;
    if (digits.startsWith(u'+') || digits.startsWith(u'-')) {
        negative = digits.front() == u'-';
        digits.remove(0, 1);
    }
    if (digits.isEmpty())
        return false;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return false;
    }
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    return ok && !negative && value > 0;
}

// "45m", "2h": minutes, range-checked on the digits before multiplying.
qint64 dbtOverMinutes(const QString &value)
{
    // Two messages are kept apart: one for text that is not a time at all, one for a time that is
    // out of range.
    const QString notATime = u"over:"_s + value + u" is not a time like over:45m or over:2h."_s;
    const QString outside = u"over:"_s + value + u" is outside 5m to 24h."_s;
    // At least one digit and a unit are needed, so "m" and "5" both end here.
    if (value.size() < 2)
        throw DbtCloudError::invalid(notATime);
    // The unit may be in either case: "2H" reads like "2h".
    const QChar unit = value.back().toLower();
    if (unit != u'm' && unit != u'h')
        throw DbtCloudError::invalid(notATime);
    QString digits = value.left(value.size() - 1);
    bool negative = false;
    if (digits.startsWith(u'+') || digits.startsWith(u'-')) {
        negative = digits.front() == u'-';
        digits.remove(0, 1);
    }
    if (digits.isEmpty())
        throw DbtCloudError::invalid(notATime);
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            throw DbtCloudError::invalid(notATime);
    }
    // Leading zeros go before the length is tested, so "0000045m" counts as two digits. One zero
    // is kept, and "0m" is then reported as out of range.
    while (digits.size() > 1 && digits.front() == u'0')
        digits.remove(0, 1);
    // More than five digits is beyond 24 hours in either unit, so it is refused before the
    // conversion. The largest product left is 99999 * 60 = 5999940, far within 64 bits. A negative
    // time is a readable time, so it gets the range message.
    if (negative || digits.size() > 5)
        throw DbtCloudError::invalid(outside);
    const qint64 minutes = digits.toLongLong() * (unit == u'h' ? 60 : 1);
    // Both ends are allowed: "2h" gives 120, "24h" gives exactly 1440 and passes, and "25h" gives
    // 1500 and is refused.
    if (minutes < 5 || minutes > 1440)
        throw DbtCloudError::invalid(outside);
    return minutes;
}

QStringList dbtInOrder(const QStringList &given, const QStringList &order)
{
    // Walking the fixed order and not the given one sorts the words and drops repeats: cancelled,
    // error, error becomes error, cancelled.
    QStringList out;
    for (const QString &word : order) {
        if (given.contains(word))
            out.append(word);
    }
    return out;
}

void dbtReadRuns(DbtCloudFilters &filters, const KeyValueFilters &parsed)
{
    const QStringList items = parsed.items(u"status"_s, DbtCloudFilters::runStatusWords());
    // Without a status in the query the filter keeps the value it started with; an empty list is
    // not written over it.
    if (!items.isEmpty())
        filters.runStatuses = dbtInOrder(items, DbtCloudFilters::runStatusWords());
    if (const auto value = parsed.first(u"lookback"_s)) {
        const QString lowered = value->toLower();
        if (!DbtCloudFilters::lookbacks().contains(lowered))
            throw DbtCloudError::invalid(u"lookback:"_s + lowered + u" is not one of "_s
                                         + KeyValueFilters::list(DbtCloudFilters::lookbacks()) + u"."_s);
        // The lower-case form is stored, so "24H" and "24h" give the same filter.
        filters.lookback = lowered;
    }
}

void dbtReadLongRuns(DbtCloudFilters &filters, const KeyValueFilters &parsed)
{
    // Without "over" the starting limit of the filter stays.
    if (const auto value = parsed.first(u"over"_s))
        filters.overMinutes = dbtOverMinutes(*value);
}

void dbtReadFreshness(DbtCloudFilters &filters, const KeyValueFilters &parsed)
{
    const QStringList items = parsed.items(u"status"_s, DbtCloudFilters::freshnessWords());
    if (!items.isEmpty())
        filters.freshness = dbtInOrder(items, DbtCloudFilters::freshnessWords());
}

} // namespace

const DbtCloudQuery &DbtCloudQueries::runs()
{
    // The keys listed here must match what the read function asks for, since the parser is given
    // only these keys.
    static const DbtCloudQuery query{
        .kind = DbtCloudKindIDs::runs(), .keys = {u"job"_s, u"status"_s, u"lookback"_s}, .read = dbtReadRuns};
    return query;
}

const DbtCloudQuery &DbtCloudQueries::longRuns()
{
    static const DbtCloudQuery query{
        .kind = DbtCloudKindIDs::longRuns(), .keys = {u"job"_s, u"over"_s}, .read = dbtReadLongRuns};
    return query;
}

const DbtCloudQuery &DbtCloudQueries::freshness()
{
    static const DbtCloudQuery query{
        .kind = DbtCloudKindIDs::freshness(), .keys = {u"job"_s, u"status"_s}, .read = dbtReadFreshness};
    return query;
}

const DbtCloudQuery &DbtCloudQuery::of(const QString &kind)
{
    using namespace DbtCloudQueries;
    return KindQueries::of<DbtCloudError>({&runs(), &longRuns(), &freshness()}, kind);
}

// Parses the body with the keys of the query's kind, checks the job IDs that all three kinds
// share, then hands over to the kind's own reader. Throws DbtCloudError::invalid on a job that is
// not a positive number. Leaving jobs empty means the whole account to the code that lists runs.
DbtCloudFilters::DbtCloudFilters(const DbtCloudQuery &query, const QString &body)
{
    const KeyValueFilters parsed =
        KeyValueFilters::parse<DbtCloudError>(body, query.keys, {u"job"_s}, {}, u"job:123456"_s);
    for (const QString &job : parsed.values.value(u"job"_s)) {
        if (!dbtPositiveNumber(job))
            throw DbtCloudError::invalid(u"job:"_s + job + u" is not a job ID, the number after /jobs/ in its address."_s);
        jobs.append(job);
    }
    query.read(*this, parsed);
}

// ---------------------------------------------------------------- runs

std::optional<double> DbtCloudRun::elapsed(const QDateTime &now) const
{
    // A run that has not started is timed from its creation, and one that has not finished is
    // timed up to now. Started 10:00:00 and finished 10:02:30 gives 150.0 seconds. Nothing is
    // returned when neither start nor creation can be read.
    auto start = DbtCloudNames::time(startedAt);
    if (!start)
        start = DbtCloudNames::time(createdAt);
    if (!start)
        return std::nullopt;
    const QDateTime end = DbtCloudNames::time(finishedAt).value_or(now);
    return double(start->msecsTo(end)) / 1000.0;
}

// These are Queued, Starting and Running. A missing status equals none of them, so such a run
// counts as finished.
bool DbtCloudRun::isUnfinished() const { return status == 1 || status == 2 || status == 3; }

QString DbtCloudRun::statusName(std::optional<qint64> code)
{
    // A missing code is read as 0, which has no case and so gives "Unknown".
    switch (code.value_or(0)) {
    case 1:
        return u"Queued"_s;
    case 2:
        return u"Starting"_s;
    case 3:
        return u"Running"_s;
    case 10:
        return u"Success"_s;
    case 20:
        return u"Error"_s;
    case 30:
        return u"Cancelled"_s;
    default:
        return u"Unknown"_s;
    }
}

QString DbtCloudRun::statusName() const
{
    // dbt's own wording wins over the code. A text of only spaces counts as missing.
    if (statusHumanized && !statusHumanized->trimmed().isEmpty())
        return *statusHumanized;
    return statusName(status);
}

QString DbtCloudRun::page(const DbtCloudPlace &place) const
{
    // The link of the answer is used if WebLink accepts it; otherwise the address is built from
    // the place and the run ID.
    if (const auto url = WebLink::url(href))
        return url->toString(QUrl::FullyEncoded);
    return place.page(u"runs/"_s + QString::number(id));
}

const QList<ResultColumn> &DbtCloudRun::columns()
{
    // row() fills its cells by position, so both lists must keep the same fifteen entries in the
    // same order. DbtCloudItems reads the saved cells by these names.
    static const QList<ResultColumn> list{
        {u"RUN_ID"_s, u"text"_s},          {u"JOB_ID"_s, u"text"_s},          {u"JOB"_s, u"text"_s},
        {u"PROJECT_ID"_s, u"text"_s},      {u"ENVIRONMENT"_s, u"text"_s},     {u"STATUS"_s, u"text"_s},
        {u"MESSAGE"_s, u"text"_s},         {u"BRANCH"_s, u"text"_s},          {u"SHA"_s, u"text"_s},
        {u"TRIGGER"_s, u"text"_s},         {u"CREATED"_s, u"timestamp_ltz"_s}, {u"STARTED"_s, u"timestamp_ltz"_s},
        {u"FINISHED"_s, u"timestamp_ltz"_s}, {u"DURATION"_s, u"text"_s},      {u"URL"_s, u"text"_s}};
    return list;
}

ResultRow DbtCloudRun::row(const QDateTime &now, const DbtCloudPlace &place) const
{
    // Missing values stay empty cells, so a run without a job or trigger keeps the other cells in
    // their columns.
    return {QString::number(id),
            Cells::number(jobDefinitionID),
            job ? job->name : std::nullopt,
            Cells::number(projectID),
            environment ? environment->name : std::nullopt,
            statusName(),
            statusMessage,
            gitBranch,
            gitSHA,
            trigger ? trigger->cause : std::nullopt,
            ISOTime::epoch(DbtCloudNames::time(createdAt)),
            ISOTime::epoch(DbtCloudNames::time(startedAt)),
            ISOTime::epoch(DbtCloudNames::time(finishedAt)),
            DbtCloudRuns::seconds(elapsed(now)),
            page(place)};
}

URLEncoding::QueryItem DbtCloudRuns::related() { return DbtCloudClient::related({u"job"_s, u"trigger"_s, u"environment"_s}); }

ResultCell DbtCloudRuns::seconds(std::optional<double> value)
{
    // Checked before the conversion: a value beyond 64 bits (or not a
    // number at all) shows no cell rather than a wrapped one.
    if (!value || !std::isfinite(*value) || std::fabs(*value) >= 9.2e18)
        return std::nullopt;
    // The fraction is cut off, not rounded: 90.9 becomes "90". The limit above lies just under the
    // 64-bit maximum of about 9.22e18.
    return QString::number(static_cast<qint64>(std::trunc(*value)));
}

DbtCloudRuns::Recent DbtCloudRuns::recent(const DbtCloudClient &client, const QStringList &jobs,
                                          const QList<URLEncoding::QueryItem> &parameters, const QDateTime &since)
{
    // Each job is listed on its own, and with no jobs a single listing covers the account. The
    // runs are not trimmed to since: the last page read can hold older ones, so callers must test
    // the times themselves.
    Recent out;
    QList<std::optional<QString>> targets;
    for (const QString &job : jobs)
        targets.append(job);
    if (targets.isEmpty())
        targets.append(std::nullopt);
    // 100 runs a page, at most five pages a job.
    constexpr qsizetype pageSize = 100;
    // The cap holds for each job, so a listing reads at most 500 runs for a job, or for the whole
    // account when no job is given.
    constexpr int pageCap = 5;
    using Page = DbtCloudClient::Envelope<QList<DbtCloudRun>>;
    const auto olderThanSince = [&](const Page &page) {
        return std::ranges::any_of(page.data, [&](const DbtCloudRun &run) {
            const auto created = DbtCloudNames::time(run.createdAt);
            // A run whose creation time cannot be read counts as older and ends the paging, since
            // its place in the window is unknown.
            return !created || *created < since;
        });
    };
    for (const std::optional<QString> &job : targets) {
        const QString about = job ? u"Job "_s + *job : u"Runs"_s;
        // The fetch sets this offset and the next-position function adds a page to it, so the two
        // must stay in step. The positions run 0, 100, 200, 300, 400. It starts again at 0 for
        // each job.
        qint64 offset = 0;
        const auto pages = Paging::collectByPosition<DbtCloudRun, Page>(
            [&](const std::optional<QString> &position) {
                offset = position ? position->toLongLong() : 0;
                QList<URLEncoding::QueryItem> query = parameters;
                query.append(related());
                // The newest-first order is what lets the paging stop at the first old run; with
                // another order, runs inside the window could be missed.
                query.append({u"order_by"_s, u"-id"_s});
                query.append({u"limit"_s, QString::number(pageSize)});
                if (job)
                    query.append({u"job_definition_id"_s, *job});
                query.append({u"offset"_s, QString::number(offset)});
                return client.file<Page>(u"runs"_s, query, about);
            },
            [](const Page &page) { return page.data; },
            [&](const Page &) { return std::optional<QString>(QString::number(offset + pageSize)); },
            // Newest first: a short page is the last, and a run older than
            // the window means every later page is older still.
            [&](const Page &page) { return page.data.size() >= pageSize && !olderThanSince(page); }, pageCap);
        out.runs.append(pages.items);
        // One listing cut short makes the whole answer incomplete, and a later complete one does
        // not undo that.
        out.complete = out.complete && pages.complete;
    }
    return out;
}

ResultSet DbtCloudFailedRuns::run(const DbtCloudClient &client) const
{
    // The window is counted back from now and is tested against the finish time further down.
    const QDateTime cutoff = now.addMSecs(-qint64(TimeWindow::seconds(filters.lookback) * 1000));
    QList<qint64> wanted;
    for (const QString &word : filters.runStatuses)
        wanted.append(DbtCloudFilters::statusCode(word));
    QList<URLEncoding::QueryItem> parameters;
    // The request carries a status only when one is wanted. With both wanted, runs of every status
    // come back and the loop below picks them out.
    if (wanted.size() == 1)
        parameters.append({u"status"_s, QString::number(wanted.first())});
    // Paging stops by creation time but the window is about finish time, so the listing reaches
    // one day further back. A run created 20 hours before the cutoff that failed inside the window
    // is still found.
    const auto recent = DbtCloudRuns::recent(client, filters.jobs, parameters, cutoff.addSecs(-86400));
    QList<ResultRow> rows;
    for (const DbtCloudRun &run : recent.runs) {
        if (!run.status || !wanted.contains(*run.status))
            continue;
        const auto finished = DbtCloudNames::time(run.finishedAt);
        // A run without a readable finish time cannot be placed in the window and is left out.
        if (!finished || *finished < cutoff)
            continue;
        rows.append(run.row(now, client.place()));
    }
    return ResultSet(DbtCloudRun::columns(), std::move(rows), !recent.complete);
}

ResultSet DbtCloudLongRuns::run(const DbtCloudClient &client) const
{
    // Here the window is the last 24 hours by creation time, so paging and the test below use the
    // same moment and need no extra day.
    const QDateTime start = now.addSecs(-86400);
    const double threshold = double(filters.overMinutes) * 60.0;
    const auto recent = DbtCloudRuns::recent(client, filters.jobs, {}, start);
    QList<ResultRow> rows;
    for (const DbtCloudRun &run : recent.runs) {
        // A queued run has no start time, so its elapsed time would be waiting and not running.
        if (run.status == 1)
            continue;
        const auto created = DbtCloudNames::time(run.createdAt);
        if (!created || *created < start)
            continue;
        // The run must be longer than the limit, not equal to it: with 45 minutes the threshold is
        // 2700 seconds, and a run of exactly 2700 is skipped. Finished runs count as well as
        // running ones.
        if (run.elapsed(now).value_or(0) <= threshold)
            continue;
        rows.append(run.row(now, client.place()));
    }
    return ResultSet(DbtCloudRun::columns(), std::move(rows), !recent.complete);
}

// ---------------------------------------------------------------- freshness

std::optional<QString> DbtCloudSource::Period::text() const
{
    // Both parts are needed. A count of 12 with "hour" gives "12 hours", and a count of 1 gives "1
    // hour".
    if (!count || !period)
        return std::nullopt;
    return QString::number(*count) + u' ' + *period + (*count == 1 ? QString() : u"s"_s);
}

DbtCloudFreshness::Latest DbtCloudFreshness::latestRuns(const DbtCloudClient &client, const QStringList &jobs)
{
    Latest out;
    // Holds one run for each job, keyed by job ID, so that an older check does not repeat the
    // sources of a newer one.
    QMap<qint64, DbtCloudRun> kept;
    QList<std::optional<QString>> targets;
    for (const QString &job : jobs)
        targets.append(job);
    if (targets.isEmpty())
        targets.append(std::nullopt);
    for (const std::optional<QString> &job : targets) {
        // Only one page of 50 is asked for, since the newest run of each job is enough.
        QList<URLEncoding::QueryItem> query{{u"has_sources_generated"_s, u"true"_s}, DbtCloudRuns::related(),
                                            {u"order_by"_s, u"-id"_s}, {u"limit"_s, u"50"_s}};
        if (job)
            query.append({u"job_definition_id"_s, *job});
        const auto runs = client.file<DbtCloudClient::Envelope<QList<DbtCloudRun>>>(
                                    u"runs"_s, query, job ? u"Job "_s + *job : u"Runs"_s)
                              .data;
        // Across the account the latest 50 runs may leave a job's latest
        // run unread: the answer then says it is incomplete.
        if (!job && runs.size() >= 50)
            out.complete = false;
        for (const DbtCloudRun &run : runs) {
            // Only a clear false is skipped. When the answer leaves the field out, the run is
            // kept, because the request already asked for runs with sources.
            if (run.hasSourcesGenerated == false)
                continue;
            // Runs without a job ID share the key 0, so just the newest of them is kept.
            const qint64 key = run.jobDefinitionID.value_or(0);
            // The larger ID wins, so the result does not depend on the order of the answer: with
            // 41 kept, 45 replaces it and 38 does not.
            if (!kept.contains(key) || kept.value(key).id < run.id)
                kept.insert(key, run);
        }
    }
    out.runs = kept.values();
    // The map yields runs by job ID, so they are sorted again by run ID. DbtCloudItems::liveSource
    // relies on the first being the newest.
    std::sort(out.runs.begin(), out.runs.end(), [](const DbtCloudRun &a, const DbtCloudRun &b) { return a.id > b.id; });
    return out;
}

QList<DbtCloudSource> DbtCloudFreshness::results(const DbtCloudRun &run, const DbtCloudClient &client)
{
    const QString id = QString::number(run.id);
    const QString about = u"Run "_s + id;
    // The steps are fetched first because the artifact request needs the number of the freshness
    // step.
    const auto detailed =
        client.file<DbtCloudClient::Envelope<DbtCloudRun>>(u"runs/"_s + id, {DbtCloudClient::related({u"run_steps"_s})}, about)
            .data;
    QList<URLEncoding::QueryItem> query;
    for (const DbtCloudRun::Step &step : detailed.runSteps.value_or(QList<DbtCloudRun::Step>())) {
        // The first step whose name contains "source freshness", in any case, decides. If it has
        // no index, or no step matches, the file is requested without a step.
        if (step.name.value_or(QString()).toLower().contains(u"source freshness"_s)) {
            if (step.index)
                query.append({u"step"_s, QString::number(*step.index)});
            break;
        }
    }
    return client.file<DbtCloudArtifact>(u"runs/"_s + id + u"/artifacts/sources.json"_s, query, about).results;
}

const QList<ResultColumn> &DbtCloudFreshness::columns()
{
    // As with the runs, row() fills these twelve columns by position, so a change in one list
    // needs the same change in the other.
    static const QList<ResultColumn> list{
        {u"SOURCE"_s, u"text"_s},      {u"STATUS"_s, u"text"_s},     {u"MAX_LOADED_AT"_s, u"timestamp_ltz"_s},
        {u"SNAPSHOTTED_AT"_s, u"timestamp_ltz"_s}, {u"AGE"_s, u"text"_s}, {u"WARN_AFTER"_s, u"text"_s},
        {u"ERROR_AFTER"_s, u"text"_s}, {u"ERROR"_s, u"text"_s},      {u"JOB_ID"_s, u"text"_s},
        {u"JOB"_s, u"text"_s},         {u"RUN_ID"_s, u"text"_s},     {u"URL"_s, u"text"_s}};
    return list;
}

ResultRow DbtCloudFreshness::row(const DbtCloudSource &source, const DbtCloudRun &run, const DbtCloudPlace &place)
{
    return {source.uniqueID,
            source.status,
            ISOTime::epoch(DbtCloudNames::time(source.maxLoadedAt)),
            ISOTime::epoch(DbtCloudNames::time(source.snapshottedAt)),
            DbtCloudRuns::seconds(source.age),
            source.criteria && source.criteria->warnAfter ? source.criteria->warnAfter->text() : std::nullopt,
            source.criteria && source.criteria->errorAfter ? source.criteria->errorAfter->text() : std::nullopt,
            source.error,
            Cells::number(run.jobDefinitionID),
            run.job ? run.job->name : std::nullopt,
            QString::number(run.id),
            run.page(place)};
}

ResultSet DbtCloudFreshness::run(const DbtCloudClient &client) const
{
    QStringList watched;
    // The words are copied, not referenced, because replace changes them in place. "runtime-error"
    // becomes "runtime error", the form the results use.
    for (QString word : filters.freshness)
        watched.append(word.replace(u'-', u' '));
    const Latest latest = latestRuns(client, filters.jobs);
    QList<ResultRow> rows;
    for (const DbtCloudRun &run : latest.runs) {
        // Each kept run costs two requests, one for its steps and one for its sources file, so ten
        // jobs mean twenty. An error in either ends the whole check.
        for (const DbtCloudSource &source : results(run, client)) {
            if (source.status && watched.contains(*source.status))
                rows.append(row(source, run, client.place()));
        }
    }
    return ResultSet(columns(), std::move(rows), !latest.complete);
}

// ---------------------------------------------------------------- forms

DbtCloudRunsForm DbtCloudRunsForm::read(const QString &query)
{
    // Reading through the monitor's own filter gives the form the same defaults and the same
    // errors as a check would.
    const DbtCloudFilters filters(DbtCloudQueries::runs(), query);
    // The set forgets the order of the statuses, but dbtInOrder restores it when the query is read
    // again.
    return DbtCloudRunsForm{filters.jobs, QSet<QString>(filters.runStatuses.begin(), filters.runStatuses.end()),
                            filters.lookback};
}

// The limit is taken over in minutes, whatever unit the query used: "over:2h" fills the form with
// 120.
DbtCloudLongRunsForm DbtCloudLongRunsForm::read(const QString &query)
{
    const DbtCloudFilters filters(DbtCloudQueries::longRuns(), query);
    return DbtCloudLongRunsForm{filters.jobs, filters.overMinutes};
}

QStringList DbtCloudLongRunsForm::overWords(const qint64 &minutes)
{
    // The word written here must be one that dbtOverMinutes can read back, such as 45m or 2h.
    return {u"over:"_s + Durations::word(minutes)};
}

DbtCloudFreshnessForm DbtCloudFreshnessForm::read(const QString &query)
{
    const DbtCloudFilters filters(DbtCloudQueries::freshness(), query);
    // The set holds the hyphenated query words, not the spaced ones that the results are compared
    // with.
    return DbtCloudFreshnessForm{filters.jobs, QSet<QString>(filters.freshness.begin(), filters.freshness.end())};
}
