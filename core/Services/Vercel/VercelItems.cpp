/*
 * Builds an ItemDetail for a deployment or a domain problem. Each subject has a quick form, which
 * reads only the saved cells of an alert row, and a live form, which asks the service through
 * VercelClient and sets isLive. Both deployment forms fill a PipelineRun and hand it to
 * vercelComposed, then add their own facts. In the live deployment form a failed main request ends
 * the call, while a failed build log or check-run request just leaves less detail. Both domain
 * forms word the problem through problemState, unless the live one finds it fixed.
 */
#include "Services/Vercel/VercelItems.h"

#include "Connectors/KeyValueFilters.h"
#include "Services/Vercel/VercelMonitors.h"
#include "Support/WhitespaceAndNewlines.h"

#include <QtCore/QLocale>

using namespace Qt::StringLiterals;

namespace VercelItems {

// ---------------------------------------------------------------- build log and checks

BuildLog::BuildLog(const QList<LogEvent> &events)
{
    // Events of other types are dropped before their text is looked at. "command" has to stay in
    // this list because failingStep picks its answer from those lines.
    static const QStringList kept{u"stdout"_s, u"stderr"_s, u"command"_s, u"fatal"_s, u"exit"_s};
    // Walking the events from the back puts the lines in time order, oldest first. failingStep
    // depends on that order when it looks for the command that came before an error.
    for (auto it = events.crbegin(); it != events.crend(); ++it) {
        const LogEvent &event = *it;
        if (!kept.contains(event.type))
            continue;
        // The event's own text wins over the payload's. An event with neither is skipped, while an
        // empty text is still a text and becomes a line.
        std::optional<QString> text = event.text;
        if (!text && event.payload)
            text = event.payload->text;
        if (!text)
            continue;
        // The level is looked up the same way as the text, but a line without one is kept, since
        // its type alone can mark it as an error.
        std::optional<QString> level = event.level;
        if (!level && event.payload)
            level = event.payload->level;
        lines.append({*text, event.type, level});
    }
}

namespace {

// A stdout line with level "error" counts as well as one from stderr. failingStep and html share
// this test, so the step that is named and the lines that are flagged follow the same rule.
bool vercelErrorLine(const BuildLog::Line &line)
{
    return line.type == u"stderr"_s || line.type == u"fatal"_s || line.level == u"error"_s;
}

QString vercelEscaped(QString text)
{
    // The ampersand has to go first. Replaced later, it would also hit the ampersands that the
    // other replacements insert, and a less-than sign would be escaped twice.
    text.replace(u'&', u"&amp;"_s);
    text.replace(u'<', u"&lt;"_s);
    text.replace(u'>', u"&gt;"_s);
    text.replace(u'"', u"&quot;"_s);
    text.replace(u"\r\n"_s, u"\n"_s);
    return text;
}

} // namespace

std::optional<QString> BuildLog::failingStep() const
{
    // Starting at the size covers a log without an error line: the search below then begins at the
    // last line and finds the last command.
    qsizetype position = lines.size();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (vercelErrorLine(lines[i])) {
            position = i;
            break;
        }
    }
    // For the lines command A, stdout, command B, stderr the error is at 3, so the search starts
    // at 2 and returns B. An error at 0 starts the loop at -1, so it doesn't run and there is no
    // step.
    for (qsizetype i = position - 1; i >= 0; --i) {
        if (lines[i].type == u"command"_s)
            return lines[i].text;
    }
    return std::nullopt;
}

std::optional<QString> BuildLog::html() const
{
    QList<LogTail::Line> tail;
    // The warning flag depends on the level alone, so a stderr line with level "warning" carries
    // both flags.
    for (const Line &line : lines)
        tail.append({line.text, vercelErrorLine(line), line.level == u"warning"_s});
    return LogTail(tail, u"Build log, last lines"_s).html();
}

QString checkSummary(const QList<CheckRun> &runs)
{
    // The hash has no order of its own, so this list sets the order of the summary. A word that is
    // not listed here is counted but not shown.
    static const QStringList words{u"succeeded"_s, u"failed"_s,  u"timeout"_s, u"canceled"_s, u"skipped"_s,
                                   u"neutral"_s,   u"running"_s, u"queued"_s,  u"pending"_s};
    QHash<QString, int> counts;
    QStringList failing;
    for (const CheckRun &run : runs) {
        // The conclusion counts before the status, and a run with neither counts as pending.
        ++counts[run.conclusion ? *run.conclusion : run.status ? *run.status : u"pending"_s];
        // A timeout is named along with the failures. A failing run without a name still adds to
        // the counts but can't be listed.
        if ((run.conclusion == u"failed"_s || run.conclusion == u"timeout"_s) && run.name)
            failing.append(*run.name);
    }
    QStringList parts;
    for (const QString &word : words) {
        if (counts.value(word) > 0)
            parts.append(QString::number(counts.value(word)) + u' ' + word);
    }
    QString summary = parts.join(u", "_s);
    // Names exist only if "failed" or "timeout" was counted, and both are in the word list, so
    // there is text before the colon. Two succeeded runs and a failed one called Lint give "2
    // succeeded, 1 failed: Lint".
    if (!failing.isEmpty())
        summary += u": "_s + failing.join(u", "_s);
    return summary;
}

// ---------------------------------------------------------------- deployments

std::pair<std::optional<QString>, ItemDetail::Tone> state(const std::optional<QString> &state,
                                                         const std::optional<QString> &substate,
                                                         const std::optional<QString> &error)
{
    using Tone = ItemDetail::Tone;
    // Without a state there is no text to show, which differs from an unknown state: that one is
    // shown in readable form at the end.
    if (!state)
        return {std::nullopt, Tone::neutral};
    const QString &s = *state;
    // The error code, when there is one, replaces the plain word "Error", so the state itself
    // tells what went wrong.
    if (s == u"ERROR"_s)
        return {error ? VercelNames::readable(*error) : u"Error"_s, Tone::failed};
    // Only the substate PROMOTED turns a ready deployment into "Live"; a missing or different
    // substate stays "Ready".
    if (s == u"READY"_s)
        return {substate == u"PROMOTED"_s ? u"Live"_s : u"Ready"_s, Tone::success};
    if (s == u"BUILDING"_s || s == u"QUEUED"_s || s == u"INITIALIZING"_s)
        return {VercelNames::readable(s), Tone::progress};
    if (s == u"CANCELED"_s)
        return {u"Canceled"_s, Tone::neutral};
    if (s == u"BLOCKED"_s)
        return {u"Blocked"_s, Tone::warning};
    return {VercelNames::readable(s), Tone::neutral};
}

namespace {

QList<ItemDetail::Label> vercelLabels(const std::optional<QString> &target, const std::optional<QString> &checks)
{
    // A missing target is labelled "preview", the same default that both callers put in
    // run.target.
    QList<ItemDetail::Label> labels{{target.value_or(u"preview"_s), std::nullopt}};
    if (checks == u"failed"_s)
        labels.append({u"Checks failed"_s, std::nullopt});
    return labels;
}

// The item both entry points share, before their own facts.
ItemDetail vercelComposed(const PipelineRun &run, std::optional<double> stuckFor, const QString &fallback,
                          std::pair<std::optional<QString>, ItemDetail::Tone> state,
                          const std::optional<QString> &target, const std::optional<QString> &checks)
{
    ItemDetail item;
    item.reference = PipelineRuns::reference(run, stuckFor.has_value());
    item.title = PipelineRuns::title(run, fallback);
    item.state = state.first;
    item.tone = state.second;
    item.url = WebLink::url(run.url);
    if (run.author)
        item.author = ItemDetail::Person{*run.author, std::nullopt};
    // A stuck item is dated by its start, to match the "Stuck for" fact. If the start is unknown,
    // the creation date is used as for other items.
    item.date = stuckFor && run.started ? run.started : run.created;
    item.labels = vercelLabels(target, checks);
    // Added before the shared facts so that the duration leads the list.
    if (stuckFor)
        item.facts.append({u"Stuck for"_s, Durations::text(*stuckFor)});
    item.facts.append(PipelineRuns::facts(run));
    item.remoteImages = true;
    return item;
}

void vercelAddFact(ItemDetail &item, const QString &label, const std::optional<QString> &value)
{
    // Callers can pass optional values straight in, because a missing or empty one adds no row.
    if (value && !value->isEmpty())
        item.facts.append({label, *value});
}

std::optional<QDateTime> vercelMoment(const std::optional<double> &milliseconds)
{
    // The negated comparison also turns away NaN, along with zero and negative values. The upper
    // bound keeps the cast to qint64 below in range, whose limit is about 9.2e18.
    if (!milliseconds || !(*milliseconds > 0) || *milliseconds > 1e17)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(*milliseconds), QTimeZone::utc());
}

struct VercelDeploymentRecord : Wire::Record<VercelDeploymentRecord> {
    struct AliasError : Wire::Record<AliasError> {
        std::optional<QString> message;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"message", &AliasError::message)); }
    };
    QString id;
    std::optional<QString> name, url, readyState, readySubstate, target;
    // These times are milliseconds since the epoch, read as doubles; vercelMoment checks the range
    // before turning them into dates.
    std::optional<double> createdAt, buildingAt, ready;
    std::optional<QString> errorCode, errorMessage, errorStep, checksConclusion;
    std::optional<bool> aliasAssigned;
    std::optional<AliasError> aliasError;
    std::optional<QString> inspectorUrl;
    std::optional<VercelCreator> creator;
    std::optional<VercelMeta> meta;
    static constexpr auto wire()
    {
        using D = VercelDeploymentRecord;
        return Wire::fields(
            Wire::field(u"id", &D::id), Wire::field(u"name", &D::name), Wire::field(u"url", &D::url),
            Wire::field(u"readyState", &D::readyState), Wire::field(u"readySubstate", &D::readySubstate),
            Wire::field(u"target", &D::target), Wire::field(u"createdAt", &D::createdAt),
            Wire::field(u"buildingAt", &D::buildingAt), Wire::field(u"ready", &D::ready),
            Wire::field(u"errorCode", &D::errorCode), Wire::field(u"errorMessage", &D::errorMessage),
            Wire::field(u"errorStep", &D::errorStep), Wire::field(u"checksConclusion", &D::checksConclusion),
            Wire::field(u"aliasAssigned", &D::aliasAssigned), Wire::field(u"aliasError", &D::aliasError),
            Wire::field(u"inspectorUrl", &D::inspectorUrl), Wire::field(u"creator", &D::creator),
            Wire::field(u"meta", &D::meta));
    }
};

// An element of the events answer: an event, or null.
struct VercelMaybeEvent {
    std::optional<LogEvent> event;
    static VercelMaybeEvent decode(const JsonReader &reader)
    {
        // A null element becomes an empty event here, so it doesn't have to pass through
        // LogEvent::decode, and the caller can skip it.
        return VercelMaybeEvent{reader.isNull() ? std::nullopt : std::optional<LogEvent>(LogEvent::decode(reader))};
    }
};

struct VercelCheckRuns : Wire::Record<VercelCheckRuns> {
    QList<CheckRun> runs;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"runs", &VercelCheckRuns::runs)); }
};

} // namespace

std::optional<ItemDetail> deployment(const SavedFields &row, bool stuck)
{
    // Either cell is enough to identify the deployment; a row with neither gives no item.
    if (!row[u"ID"_s] && !row[u"PROJECT"_s])
        return std::nullopt;
    const QTimeZone zone = QTimeZone::systemTimeZone();
    PipelineRun run;
    run.project = row[u"PROJECT"_s].value_or(u"Deployment"_s);
    run.target = row[u"TARGET"_s].value_or(u"preview"_s);
    run.branch = row[u"BRANCH"_s];
    run.commit = row[u"COMMIT"_s];
    run.message = row[u"MESSAGE"_s];
    run.author = row[u"AUTHOR"_s];
    run.error = row[u"ERROR"_s];
    run.created = row.date(u"CREATED"_s, zone);
    run.started = row.date(u"STARTED"_s, zone);
    run.url = row[u"URL"_s];
    run.id = row[u"ID"_s].value_or(QString());
    std::optional<double> stuckFor;
    if (stuck) {
        // The FOR cell holds seconds as text, so "1800" becomes 1800.0. Text that isn't a number,
        // an infinite value or one outside the bound leaves stuckFor empty, and the item is then
        // composed like one that isn't stuck.
        if (const auto text = row[u"FOR"_s]) {
            bool ok = false;
            const double seconds = text->toDouble(&ok);
            if (ok && std::isfinite(seconds) && std::abs(seconds) < 9e18)
                stuckFor = seconds;
        }
    }
    const auto deploymentCell = row[u"DEPLOYMENT"_s];
    ItemDetail item = vercelComposed(run, stuckFor, deploymentCell.value_or(u"Deployment"_s),
                                     state(row[u"STATE"_s], row[u"SUBSTATE"_s], row[u"ERROR"_s]), row[u"TARGET"_s],
                                     row[u"CHECKS"_s]);
    vercelAddFact(item, u"Deployment"_s, deploymentCell);
    return item;
}

ItemDetail deployment(const QString &id, const std::optional<QString> &team, bool stuck, const VercelClient &client,
                      const QDateTime &now)
{
    const QList<URLEncoding::QueryItem> teamItem = VercelAPI::team(team);
    VercelDeploymentRecord record;
    try {
        record = client.get<VercelDeploymentRecord>(QStringList{u"v13"_s, u"deployments"_s, id}, teamItem,
                                                    u"deployment"_s);
    } catch (const VercelError &error) {
        // Only a not-found answer means that the deployment is gone. Other failures go on to the
        // caller unchanged.
        if (error.kind() == VercelErrorKind::failed && error.fetch()
            && error.fetch()->kind() == HTTPFetchError::Kind::notFound)
            throw VercelError::deploymentGone();
        throw;
    }
    static const QStringList moving{u"QUEUED"_s, u"INITIALIZING"_s, u"BUILDING"_s};
    static const QStringList failedStates{u"ERROR"_s, u"CANCELED"_s};
    const bool inProgress = record.readyState && moving.contains(*record.readyState);
    const bool failed = record.readyState && failedStates.contains(*record.readyState);
    // The log is fetched for a failed or canceled deployment, or for one that is still moving when
    // the caller asks about being stuck. A deployment that has since become ready costs no log
    // request, even with stuck set.
    const bool wantsLog = (stuck && inProgress) || failed;
    std::optional<BuildLog> log;
    bool logMissing = false;
    if (wantsLog) {
        try {
            QList<URLEncoding::QueryItem> query = teamItem;
            // Reading backward with a limit gets the last 100 events rather than the first ones,
            // and gives the newest-first order that the BuildLog constructor turns round.
            query.append({u"direction"_s, u"backward"_s});
            query.append({u"limit"_s, u"100"_s});
            const auto events = client.get<QList<VercelMaybeEvent>>(
                QStringList{u"v3"_s, u"deployments"_s, id, u"events"_s}, query, std::nullopt);
            QList<LogEvent> present;
            for (const VercelMaybeEvent &each : events) {
                if (!each.event)
                    continue;
                // A build that prints the token shows it redacted.
                LogEvent event = *each.event;
                if (event.text)
                    event.text = client.redact(*event.text);
                if (event.payload && event.payload->text)
                    event.payload->text = client.redact(*event.payload->text);
                present.append(event);
            }
            // The redaction above has to be finished here, as both the body and the failing step
            // are made from this log. It covers the two places BuildLog takes text from.
            log.emplace(present);
        } catch (const std::exception &) {
            // A missing log doesn't fail the item; the flag becomes a "not available" fact further
            // down.
            logMissing = true;
        }
    }
    std::optional<QString> summary;
    // Check runs are requested only if the deployment reports a conclusion. If the request fails,
    // summary stays empty and that conclusion is shown instead.
    if (record.checksConclusion) {
        try {
            summary = checkSummary(client.get<VercelCheckRuns>(
                QStringList{u"v2"_s, u"deployments"_s, id, u"check-runs"_s}, teamItem, std::nullopt).runs);
        } catch (const std::exception &) {
        }
    }
    const auto git = [&](const QString &suffix) { return record.meta ? record.meta->git(suffix) : std::nullopt; };
    PipelineRun run;
    run.project = record.name.value_or(u"Deployment"_s);
    run.target = record.target.value_or(u"preview"_s);
    run.branch = git(u"CommitRef"_s);
    run.commit = git(u"CommitSha"_s);
    run.message = git(u"CommitMessage"_s);
    run.author = git(u"CommitAuthorLogin"_s);
    // The login is preferred, then the commit author's name, then the user who created the
    // deployment.
    if (!run.author)
        run.author = git(u"CommitAuthorName"_s);
    if (!run.author && record.creator)
        run.author = record.creator->username;
    QStringList error;
    for (const auto &part : {record.errorCode, record.errorMessage}) {
        if (part)
            error.append(*part);
    }
    const QString joined = error.join(u": "_s);
    // Code and message are joined as "code: message", or stand alone if one is missing. A result
    // of nothing but whitespace is not set as an error.
    if (!Text::trimmedWhitespaceAndNewlines(joined).isEmpty())
        run.error = LogTail::printable(joined);
    run.created = vercelMoment(record.createdAt);
    run.started = vercelMoment(record.buildingAt);
    run.finished = vercelMoment(record.ready);
    run.url = record.inspectorUrl;
    run.id = id;
    std::optional<double> stuckFor;
    // Only a deployment still in progress with a known build start gets a duration: 90000 ms
    // before now gives 90.0 seconds. A queued one without buildingAt gets none and is dated by its
    // creation.
    if (stuck && inProgress && run.started)
        stuckFor = double(run.started->msecsTo(now)) / 1000.0;
    ItemDetail item = vercelComposed(run, stuckFor, record.url.value_or(u"Deployment"_s),
                                     state(record.readyState, record.readySubstate, record.errorCode), record.target,
                                     record.checksConclusion);
    // The step named by the service wins. The log is searched only without one, and
    // LogTail::printable is applied in both cases.
    if (record.errorStep)
        vercelAddFact(item, u"Failing step"_s, LogTail::printable(*record.errorStep));
    else if (log)
        if (const auto step = log->failingStep())
            vercelAddFact(item, u"Failing step"_s, LogTail::printable(*step));
    vercelAddFact(item, u"Deployment"_s, record.url);
    if (summary) {
        vercelAddFact(item, u"Checks"_s, summary);
    } else if (record.checksConclusion) {
        // The plain conclusion is made readable: a value such as "not_run" would show as "Not
        // run".
        QString checks = *record.checksConclusion;
        checks.replace(u'_', u' ');
        checks.replace(u'-', u' ');
        if (!checks.isEmpty())
            checks = checks.left(1).toUpper() + checks.mid(1);
        vercelAddFact(item, u"Checks"_s, checks);
    }
    // An alias error with a message hides "assigned", even if aliasAssigned is true as well.
    if (record.aliasError && record.aliasError->message)
        vercelAddFact(item, u"Alias"_s, record.aliasError->message);
    else if (record.aliasAssigned == true)
        vercelAddFact(item, u"Alias"_s, u"assigned"_s);
    if (logMissing)
        vercelAddFact(item, u"Build log"_s, u"not available"_s);
    if (log)
        item.bodyHTML = log->html();
    item.isLive = true;
    return item;
}

// ---------------------------------------------------------------- domains

std::pair<QString, ItemDetail::Tone> problemState(const std::optional<QString> &problem,
                                                  const std::optional<QString> &detail)
{
    using Tone = ItemDetail::Tone;
    if (!problem)
        return {u"Problem"_s, Tone::neutral};
    if (*problem == u"misconfigured"_s)
        return {u"Misconfigured"_s, Tone::failed};
    if (*problem == u"unverified"_s)
        return {u"Unverified"_s, Tone::warning};
    // The detail written by VercelDomains::run fits this replacement: "Expires in 5 days" becomes
    // "Cert expires in 5 days". The copy keeps the caller's text unchanged.
    if (*problem == u"certificate"_s)
        return {detail ? QString(*detail).replace(u"Expires"_s, u"Cert expires"_s) : u"Cert expiring"_s, Tone::warning};
    // An unknown problem is still shown in its own words, with a neutral tone because its severity
    // isn't known.
    QString word = *problem;
    word.replace(u'_', u' ');
    word.replace(u'-', u' ');
    if (!word.isEmpty())
        word = word.left(1).toUpper() + word.mid(1);
    return {word, Tone::neutral};
}

namespace {

QString vercelShortDate(const QDateTime &date)
{
    // Converted to local time before the time of day is cut off, because the day can differ from
    // the UTC one near midnight.
    return QLocale().toString(date.toLocalTime().date(), QLocale::ShortFormat);
}

// The table of DNS records to add, or none.
std::optional<QString> vercelRecords(const VercelDomainConfig &config, const VercelDomain &domain)
{
    struct Record {
        QString type, name, value;
    };
    QList<Record> records;
    // A domain can need both kinds of record: one to point it at the service and others to prove
    // ownership. Both conditions need an explicit answer, so a missing flag adds nothing.
    if (config.misconfigured == true) {
        if (const auto recommended = config.recommended())
            records.append({recommended->first, domain.name, recommended->second});
    }
    if (domain.verified == false && domain.verification) {
        // Gaps in an entry are filled with type TXT, the domain's own name and an empty value, so
        // that each entry gives a complete table row.
        for (const VercelVerification &entry : *domain.verification)
            records.append({entry.type.value_or(u"TXT"_s), entry.domain.value_or(domain.name), entry.value.value_or(QString())});
    }
    if (records.isEmpty())
        return std::nullopt;
    QStringList lines{u"<h4>Add this record at your DNS provider</h4>"_s, u"<table>"_s,
                      u"<tr><th>Type</th><th>Name</th><th>Value</th></tr>"_s};
    // Type, name and value come from the service's answer, so they are escaped before they go into
    // the HTML.
    for (const Record &record : records)
        lines.append(u"<tr><td>"_s + vercelEscaped(record.type) + u"</td><td>"_s + vercelEscaped(record.name)
                     + u"</td><td><code>"_s + vercelEscaped(record.value) + u"</code></td></tr>"_s);
    lines.append(u"</table>"_s);
    return lines.join(u'\n');
}

} // namespace

std::optional<ItemDetail> domain(const SavedFields &row)
{
    const auto name = row[u"DOMAIN"_s];
    if (!name)
        return std::nullopt;
    const auto [text, tone] = problemState(row[u"PROBLEM"_s], row[u"DETAIL"_s]);
    ItemDetail item;
    item.reference = row[u"PROJECT"_s].value_or(u"Domain"_s);
    item.title = *name;
    item.state = text;
    item.tone = tone;
    item.url = WebLink::url(row[u"URL"_s]);
    vercelAddFact(item, u"Problem"_s, row[u"DETAIL"_s]);
    if (const auto expires = row.date(u"EXPIRES"_s, QTimeZone::systemTimeZone()))
        vercelAddFact(item, u"Expires"_s, vercelShortDate(*expires));
    item.remoteImages = true;
    return item;
}

ItemDetail domain(const QString &domainName, const QString &project, const std::optional<QString> &team,
                  const SavedFields &saved, const VercelClient &client)
{
    const QList<URLEncoding::QueryItem> teamItem = VercelAPI::team(team);
    VercelDomain domain;
    try {
        // This request comes first so that a domain removed from the project is reported as gone
        // before the configuration is requested.
        domain = client.get<VercelDomain>(QStringList{u"v9"_s, u"projects"_s, project, u"domains"_s, domainName},
                                          teamItem, domainName);
    } catch (const VercelError &error) {
        if (error.kind() == VercelErrorKind::failed && error.fetch()
            && error.fetch()->kind() == HTTPFetchError::Kind::notFound)
            throw VercelError::domainGone(domainName, project);
        throw;
    }
    QList<URLEncoding::QueryItem> configQuery = teamItem;
    configQuery.append({u"projectIdOrName"_s, project});
    const auto config = client.get<VercelDomainConfig>(QStringList{u"v6"_s, u"domains"_s, domainName, u"config"_s},
                                                       configQuery, domainName);
    const auto problem = saved[u"PROBLEM"_s];
    std::optional<VercelCertificate> certificate;
    // Certificates are fetched only for a certificate problem, so the "Expires" and "Auto renew"
    // facts appear only then.
    if (problem == u"certificate"_s) {
        const auto page = client.get<VercelCertificatePage>(u"v8/certs"_s, teamItem, std::nullopt);
        for (const VercelCertificate &each : page.certs) {
            if (!each.cns || !each.cns->contains(domainName))
                continue;
            // The certificate that expires last is kept, because a renewal shows up as a newer one
            // beside the old. A missing expiry counts as 0 and loses to a real one.
            if (!certificate || each.expiresAt.value_or(0) > certificate->expiresAt.value_or(0))
                certificate = each;
        }
    }
    // Stays false for an unknown problem, so the saved state is shown. Flags missing from the
    // answer don't count as fixed either, since the comparisons need an explicit false or true.
    bool fixed = false;
    if (problem == u"misconfigured"_s)
        fixed = config.misconfigured == false;
    else if (problem == u"unverified"_s)
        fixed = domain.verified == true;
    else if (problem == u"certificate"_s && certificate && certificate->expiresAt.value_or(0) > 0) {
        const auto saw = saved.date(u"EXPIRES"_s, QTimeZone::systemTimeZone());
        // The certificate counts as renewed only if it expires later than the saved row said.
        // Without a saved date there is nothing to compare and the problem stands.
        fixed = saw && vercelMoment(certificate->expiresAt) > *saw;
    }
    ItemDetail item;
    item.reference = project;
    item.title = domainName;
    if (fixed) {
        item.state = u"Fixed"_s;
        item.tone = ItemDetail::Tone::success;
    } else {
        const auto [text, tone] = problemState(problem, saved[u"DETAIL"_s]);
        item.state = text;
        item.tone = tone;
    }
    item.url = WebLink::url(saved[u"URL"_s]);
    if (domain.redirect)
        item.labels.append({u"Redirect"_s, std::nullopt});
    if (!fixed)
        vercelAddFact(item, u"Problem"_s, saved[u"DETAIL"_s]);
    std::optional<QString> configuredBy;
    // A misconfigured domain gets this text even if the service also names a method. Otherwise "A"
    // and "CNAME" get the word "record" added, and other methods are shown as they are.
    if (config.misconfigured == true)
        configuredBy = u"not pointing at Vercel"_s;
    else if (config.configuredBy)
        configuredBy = *config.configuredBy
                       + (*config.configuredBy == u"A"_s || *config.configuredBy == u"CNAME"_s ? u" record"_s : QString());
    vercelAddFact(item, u"Configured by"_s, configuredBy);
    if (domain.verified)
        vercelAddFact(item, u"Verified"_s, *domain.verified ? u"yes"_s : u"no"_s);
    if (certificate && certificate->expiresAt.value_or(0) > 0)
        vercelAddFact(item, u"Expires"_s, vercelShortDate(*vercelMoment(certificate->expiresAt)));
    if (certificate && certificate->autoRenew)
        vercelAddFact(item, u"Auto renew"_s, *certificate->autoRenew ? u"yes"_s : u"no"_s);
    // The records to add, like the "Problem" fact above, are left out once the problem is fixed.
    if (!fixed)
        item.bodyHTML = vercelRecords(config, domain);
    item.remoteImages = true;
    item.isLive = true;
    return item;
}

} // namespace VercelItems
