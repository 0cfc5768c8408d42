/*
 * Turns a monitor's words into checked filters, and the filters into Cloudflare requests and table
 * rows. A query is parsed once, in the CloudflareFilters constructor, which the monitors and the
 * edit forms share, so a bad word is refused before a request is made. The Pages and Workers
 * constructors then add what their kind cannot do without, such as an account. Pages asks REST for
 * one page of deployments per project, Workers sums one GraphQL answer by script name, and Zones
 * walks a paged REST list. Time limits are measured from the moment given at construction, not
 * from the clock during the run.
 */
#include "Services/Cloudflare/CloudflareMonitors.h"

#include "Connectors/KeyValueFilters.h"
#include "Connectors/QueryForms.h"
#include "Support/Text.h"

#include <QtCore/QMap>

#include <limits>


using namespace Qt::StringLiterals;

namespace {

// True for exactly 32 hexadecimal digits in either case. The ranges are spelled out in ASCII
// because Unicode-aware digit tests would also accept digits of other scripts, and the text ends
// up in URL paths and query variables.
bool isAccountID(const QString &text)
{
    if (text.size() != 32)
        return false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')))
            return false;
    }
    return true;
}

// Shared by the Pages and Workers constructors; zones can be listed without an account.
const QString missingAccount = u"Name the account: account: and its ID, from the dashboard's URL or Account Home."_s;

} // namespace

// ---------------------------------------------------------------- filters

const KindWords &CloudflareQueries::pages()
{
    // Built on the first call and kept for the life of the program, so the address that of() takes
    // stays valid.
    static const KindWords words{.kind = CloudflareKindIDs::pages(),
                                 .keys = {u"account"_s, u"project"_s, u"env"_s, u"branch"_s}};
    return words;
}

const KindWords &CloudflareQueries::workers()
{
    static const KindWords words{.kind = CloudflareKindIDs::workers(),
                                 .keys = {u"account"_s, u"script"_s, u"errors"_s, u"window"_s}};
    return words;
}

const KindWords &CloudflareQueries::zones()
{
    static const KindWords words{.kind = CloudflareKindIDs::zones(), .keys = {u"account"_s}};
    return words;
}

const KindWords &CloudflareQueries::of(const QString &kind)
{
    // The lookup gets pointers to the three static word sets, so the reference it hands back does
    // not dangle.
    return KindQueries::of<CloudflareError>({&pages(), &workers(), &zones()}, kind);
}

// The kind is looked up before the body is parsed, so an unknown kind is reported ahead of any
// fault in the words.
CloudflareFilters::CloudflareFilters(const QString &kind, const QString &body)
    : CloudflareFilters(CloudflareQueries::of(kind), body)
{
}

// One reader serves the three kinds; a field whose word is not given keeps its default, such as 1
// error or 15 minutes.
CloudflareFilters::CloudflareFilters(const KindWords &query, const QString &body)
{
    // project and script are read below as lists of values, while the other words are read through
    // their first value.
    const KeyValueFilters filters = KeyValueFilters::parse<CloudflareError>(
        body, query.keys, {u"project"_s, u"script"_s}, {}, u"account:0123abcd\u2026"_s);
    // "all" in any case leaves the account unset, exactly as if the word were missing. Zones then
    // asks without an account filter, while Pages and Workers refuse.
    if (const auto value = filters.first(u"account"_s); value && value->toLower() != u"all"_s) {
        if (!isAccountID(*value))
            throw CloudflareError::invalid(u"account:"_s + *value
                                           + u" is not an account ID: 32 letters and digits, from the dashboard's URL "_s
                                             u"or Account Home."_s);
        // Lower case makes two spellings of one ID equal, both in comparisons of filters and in
        // the URLs built from it.
        account = value->toLower();
    }
    for (const QString &project : filters.values.value(u"project"_s)) {
        // The name is checked here because it later becomes a segment of the deployments path.
        if (!KeyValueFilters::isName(project))
            throw CloudflareError::invalid(u"project:"_s + project + u" is not a Pages project name, like project:web."_s);
        projects.append(project);
    }
    if (const auto value = filters.first(u"env"_s)) {
        const QString lower = value->toLower();
        // Checked against the form's own list, so the query and the form accept the same words.
        if (!CloudflarePagesForm::environments().contains(lower))
            throw CloudflareError::invalid(u"env:"_s + lower + u" is not production or preview."_s);
        environment = lower;
    }
    // Kept as written, without a check or a change of case; it is compared exactly with a
    // deployment's branch.
    branch = filters.first(u"branch"_s);
    for (const QString &script : filters.values.value(u"script"_s)) {
        if (!KeyValueFilters::isName(script))
            throw CloudflareError::invalid(u"script:"_s + script + u" is not a Worker's name, like script:api."_s);
        scripts.append(script);
    }
    if (const auto value = filters.first(u"errors"_s)) {
        const auto number = Text::parseInteger(*value, true);
        // Zero is refused because a minimum of 0 would let through scripts that had no errors.
        if (!number || *number <= 0)
            throw CloudflareError::invalid(u"errors:"_s + *value
                                           + u" is not a number of errors above 0, like errors:10."_s);
        minimumErrors = *number;
    }
    if (const auto value = filters.first(u"window"_s)) {
        // Every call of this throws, so the code after a refuse() may rely on the condition it
        // tested, such as number holding a value.
        const auto refuse = [&] {
            throw CloudflareError::invalid(u"window:"_s + *value
                                           + u" is not a time from 5m to 24h, like window:15m or window:1h."_s);
        };
        // A number and a unit need at least two characters; "h" alone stops here.
        if (value->size() < 2)
            refuse();
        // The last character is the unit and the rest the number: "2h" gives 2 and "h", which
        // become 120 minutes below.
        const QString unit = value->right(1).toLower();
        const auto number = Text::parseInteger(value->chopped(1), true);
        if (!number || (unit != u"m"_s && unit != u"h"_s))
            refuse();
        qint64 minutes = *number;
        // The multiplication is checked because a huge number of hours could otherwise wrap round
        // to a value inside the accepted range.
        if (unit == u"h"_s && __builtin_mul_overflow(*number, qint64(60), &minutes))
            refuse();
        // Both ends are allowed: 24h is 1440 and passes, 25h is 1500 and is refused, as is 4m.
        if (minutes < 5 || minutes > 1440)
            refuse();
        windowMinutes = minutes;
    }
}

// ---------------------------------------------------------------- Pages

CloudflarePages::CloudflarePages(const QString &query, const QDateTime &now)
    : filters(CloudflareQueries::pages(), query), now(now)
{
    if (!filters.account)
        throw CloudflareError::invalid(missingAccount);
    if (filters.projects.isEmpty())
        throw CloudflareError::invalid(u"Name a Pages project: project:web, one or more."_s);
    // A project costs one request, so this caps a check at 10 requests.
    if (filters.projects.size() > 10)
        throw CloudflareError::invalid(u"Name 10 projects at most; each is asked on every check."_s);
    account = *filters.account;
}

ResultSet CloudflarePages::run(const CloudflareClient &client) const
{
    // Gives the same rows as answer() but drops the warnings.
    return answer(client).result;
}

QueryAnswer CloudflarePages::answer(const CloudflareClient &client) const
{
    QStringList warnings;
    // The same parameters serve all the projects. The environment is filtered by the service, so
    // the 25 deployments read are already of that environment; the branch is filtered here, after
    // the page is read.
    QList<URLEncoding::QueryItem> query;
    if (filters.environment)
        query.append({u"env"_s, *filters.environment});
    query.append({u"page"_s, u"1"_s});
    query.append({u"per_page"_s, u"25"_s});
    QList<ResultRow> rows;
    for (const QString &project : filters.projects) {
        // An answer without a result throws, so one failing project fails the whole check instead
        // of leaving its rows silently out.
        const auto deployments = CloudflareAPI::result<QList<CloudflarePagesDeployment>>(
            client, u"accounts/"_s + account + u"/pages/projects/"_s + project + u"/deployments"_s, query,
            u"Pages project "_s + project + u" (needs Cloudflare Pages: Read)"_s);
        // A full page may hide older deployments. The last entry is taken as the oldest, which
        // relies on the list coming newest first. If it is 3 days old (259200 seconds, under the
        // 604800 of 7 days), the window reaches past the page and a warning is added; at 8 days
        // the page covers the window.
        if (deployments.size() >= 25) {
            const auto oldest = ISOTime::date(deployments.last().created_on);
            if (oldest && oldest->secsTo(now) < 604800)
                warnings.append(u"Pages project "_s + project
                                + u": its newest 25 deployments are all from the last 7 days, so failures before "_s
                                  u"them are not seen."_s);
        }
        for (const CloudflarePagesDeployment &deployment : deployments) {
            // A missing status does not equal "failure", so such a deployment is skipped as well.
            if (!deployment.latest_stage || deployment.latest_stage->status != u"failure"_s)
                continue;
            const auto created = ISOTime::date(deployment.created_on);
            // A deployment without a readable date is left out, and so is one exactly 7 days old.
            // This limit must stay equal to the one in the warning above, or the warning would
            // describe a different window.
            if (!created || created->secsTo(now) >= 604800)
                continue;
            if (filters.branch) {
                const auto &trigger = deployment.deployment_trigger;
                // With a branch asked for, a deployment that does not say its branch cannot match
                // and is dropped.
                if (!trigger || !trigger->metadata || trigger->metadata->branch != *filters.branch)
                    continue;
            }
            rows.append(PipelineRuns::cells(deployment.run(account, project)));
        }
    }
    QueryAnswer answer;
    // The last argument marks a table as incomplete, as in the zones run; here possible gaps are
    // told through the warnings instead.
    answer.result = ResultSet(PipelineRuns::columns(), std::move(rows), false);
    answer.warnings = warnings;
    return answer;
}

// ---------------------------------------------------------------- Workers

CloudflareWorkers::CloudflareWorkers(const QString &query, const QDateTime &now)
    : filters(CloudflareQueries::workers(), query), now(now)
{
    if (!filters.account)
        throw CloudflareError::invalid(missingAccount);
    account = *filters.account;
}

const QList<ResultColumn> &CloudflareWorkers::columns()
{
    // The cells of a row in run() are written in this order, so a change here needs the same
    // change there.
    static const QList<ResultColumn> list{{u"ACCOUNT"_s, u"text"_s},  {u"SCRIPT"_s, u"text"_s},
                                          {u"ERRORS"_s, u"text"_s},   {u"REQUESTS"_s, u"text"_s},
                                          {u"WINDOW"_s, u"text"_s},   {u"SINCE"_s, u"timestamp_ltz"_s},
                                          {u"URL"_s, u"text"_s}};
    return list;
}

QString CloudflareWorkers::analyticsQuery()
{
    // The variable names must match the keys of the map in run(), and the selected fields must
    // match the names in the records below. Groups are split by script name alone, and at most
    // 1000 of them are asked for.
    return u"query WorkerErrors($accountTag: string!, $from: Time!, $to: Time!) {\n"
           u"  viewer {\n"
           u"    accounts(filter: {accountTag: $accountTag}) {\n"
           u"      workersInvocationsAdaptive(limit: 1000, filter: {datetime_geq: $from, datetime_leq: $to}) {\n"
           u"        sum { errors requests }\n"
           u"        dimensions { scriptName }\n"
           u"      }\n"
           u"    }\n"
           u"  }\n"
           u"}"_s;
}

namespace {

// This record and the next ones mirror the nesting of the query: viewer, accounts, groups, then a
// group's sum and dimensions. An absent count is added as 0.
struct WorkersSum : Wire::Record<WorkersSum> {
    std::optional<qint64> errors, requests;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"errors", &WorkersSum::errors), Wire::field(u"requests", &WorkersSum::requests));
    }
};
struct WorkersDimensions : Wire::Record<WorkersDimensions> {
    std::optional<QString> scriptName;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"scriptName", &WorkersDimensions::scriptName)); }
};
struct WorkersGroup : Wire::Record<WorkersGroup> {
    std::optional<WorkersSum> sum;
    std::optional<WorkersDimensions> dimensions;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"sum", &WorkersGroup::sum), Wire::field(u"dimensions", &WorkersGroup::dimensions));
    }
};
struct WorkersAccount : Wire::Record<WorkersAccount> {
    QList<WorkersGroup> workersInvocationsAdaptive;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"workersInvocationsAdaptive", &WorkersAccount::workersInvocationsAdaptive));
    }
};
struct WorkersViewer : Wire::Record<WorkersViewer> {
    QList<WorkersAccount> accounts;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"accounts", &WorkersViewer::accounts)); }
};
struct WorkersAnswer : Wire::Record<WorkersAnswer> {
    WorkersViewer viewer;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"viewer", &WorkersAnswer::viewer)); }
};

} // namespace

ResultSet CloudflareWorkers::run(const CloudflareClient &client) const
{
    // 15 minutes become 900 seconds. The filter's limit of 1440 minutes keeps the product small,
    // and both ends come from the same now, so the span is exactly the window.
    const QDateTime since = now.toUTC().addSecs(-filters.windowMinutes * 60);
    const QVariantMap variables{{u"accountTag"_s, account},
                                {u"from"_s, ISOTime::text(since, false)},
                                {u"to"_s, ISOTime::text(now.toUTC(), false)}};
    // An answer with errors throws even when it also has data, so the totals below are not built
    // from a partly failed query.
    const auto answer = CloudflareAPI::graphQL<WorkersAnswer>(client, analyticsQuery(), variables,
                                                              u"Workers analytics (needs Account Analytics: Read)"_s);
    // Sums per script name; a map keyed by the names in NFC compares them
    // code point by code point.
    struct Totals {
        qint64 errors = 0, requests = 0;
        QString name;
    };
    // Iteration follows key order, so the rows come out sorted by script name whatever order the
    // service used.
    QMap<std::u32string, Totals> totals;
    for (const WorkersAccount &each : answer.viewer.accounts) {
        for (const WorkersGroup &group : each.workersInvocationsAdaptive) {
            // Without a script name there is no row to count the group under.
            if (!group.dimensions || !group.dimensions->scriptName)
                continue;
            const QString &name = *group.dimensions->scriptName;
            // Normalizing first makes an accented letter written as one code point and the same
            // letter written with a combining mark share one entry.
            const QList<uint> points = name.normalized(QString::NormalizationForm_C).toUcs4();
            Totals &total = totals[std::u32string(points.cbegin(), points.cend())];
            // The spelling shown, and matched against the script filter, is that of the last group
            // read for this key.
            total.name = name;
            // Sums that leave 64 bits saturate; their cells then show nothing.
            if (group.sum) {
                // The builtin stores the wrapped sum even when it reports overflow, so the total
                // has to be overwritten with the maximum.
                if (__builtin_add_overflow(total.errors, group.sum->errors.value_or(0), &total.errors))
                    total.errors = std::numeric_limits<qint64>::max();
                if (__builtin_add_overflow(total.requests, group.sum->requests.value_or(0), &total.requests))
                    total.requests = std::numeric_limits<qint64>::max();
            }
        }
    }
    const QString window = Durations::spoken(filters.windowMinutes);
    const QString url = u"https://"_s + CloudflareNames::dashboardHost() + u"/"_s + account + u"/workers-and-pages"_s;
    QList<ResultRow> rows;
    for (const Totals &total : totals) {
        // Compared after summing, so several groups of one script can reach the minimum together:
        // 4 and 7 errors pass errors:10.
        if (total.errors < filters.minimumErrors)
            continue;
        // An empty filter means every script; otherwise the name must match exactly, including
        // case.
        if (!filters.scripts.isEmpty() && !filters.scripts.contains(total.name))
            continue;
        // The maximum stands for a saturated sum, so the cell stays empty rather than showing a
        // false count; a negative sum is treated the same way.
        const auto counted = [](qint64 value) {
            return value == std::numeric_limits<qint64>::max() || value < 0 ? ResultCell() : ResultCell(QString::number(value));
        };
        rows.append({account, total.name, counted(total.errors), counted(total.requests), window,
                     Cells::time(std::optional<QDateTime>(since)), url});
    }
    return ResultSet(columns(), std::move(rows), false);
}

// ---------------------------------------------------------------- Zones

std::optional<QString> CloudflareZone::problem() const
{
    // A status other than "active" wins over the pause: a zone both pending and paused reads
    // "pending". A missing status is not a problem by itself.
    if (status && *status != u"active"_s)
        return status;
    if (paused.value_or(false))
        return u"paused"_s;
    return std::nullopt;
}

const QList<ResultColumn> &CloudflareZones::columns()
{
    static const QList<ResultColumn> list{{u"ACCOUNT"_s, u"text"_s},      {u"ZONE"_s, u"text"_s},
                                          {u"PROBLEM"_s, u"text"_s},      {u"NAME_SERVERS"_s, u"text"_s},
                                          {u"MODIFIED"_s, u"timestamp_ltz"_s}, {u"URL"_s, u"text"_s},
                                          {u"ID"_s, u"text"_s}};
    return list;
}

ResultSet CloudflareZones::run(const CloudflareClient &client) const
{
    // Without an account the list is not narrowed, so zones of the different accounts the token
    // can read may appear together.
    QList<URLEncoding::QueryItem> accountItems;
    if (filters.account)
        accountItems.append({u"account.id"_s, *filters.account});
    // A page without its list is a failure, not an empty success; a page of
    // zones already read (a page number the service ignores) ends the list
    // incomplete, and no zone is kept twice.
    const Paging::Pages<CloudflareZone> read = CloudflareAPI::pages<CloudflareZone>(
        client, u"zones"_s, accountItems, 50, u"Zones (needs Zone: Read)"_s, CloudflareAPI::ListResult::required);
    QList<ResultRow> rows;
    for (const CloudflareZone &zone : read.items) {
        const auto problem = zone.problem();
        if (!problem)
            continue;
        std::optional<QString> accountText;
        std::optional<QString> url;
        if (zone.account) {
            // The name is preferred and the ID fills in for it; with neither, the cell has no
            // value.
            accountText = zone.account->name ? zone.account->name : zone.account->id;
            // The dashboard path starts with the account's ID, so no link is made when only the
            // name is known.
            if (zone.account->id)
                url = u"https://"_s + CloudflareNames::dashboardHost() + u"/"_s + *zone.account->id + u"/"_s + zone.name;
        }
        rows.append({accountText, zone.name, problem, zone.name_servers.value_or(QStringList()).join(u", "_s),
                     Cells::time(ISOTime::date(zone.modified_on)), url, zone.id});
    }
    // Reading stops after five pages of 50, so 250 zones at most. A list that paging reports as
    // not complete marks the table incomplete, since problems may lie in the part not read.
    return ResultSet(columns(), std::move(rows), !read.complete);
}

// ---------------------------------------------------------------- forms

const QStringList &CloudflarePagesForm::environments()
{
    static const QStringList list{u"production"_s, u"preview"_s};
    return list;
}

CloudflarePagesForm CloudflarePagesForm::read(const QString &query)
{
    // Goes through the filters and not through CloudflarePages, so a query that still lacks an
    // account or project opens as a form with empty fields, while malformed words throw.
    const CloudflareFilters filters(CloudflareQueries::pages(), query);
    return CloudflarePagesForm{filters.account.value_or(QString()), filters.projects,
                               filters.environment.value_or(QString()), filters.branch.value_or(QString())};
}

const QList<int> &CloudflareWorkersForm::windows()
{
    // Choices in minutes, from 5 minutes to 24 hours, all inside the range the filters accept. A
    // query may hold another value, such as window:10m, and read() keeps it as 10.
    static const QList<int> list{5, 15, 30, 60, 180, 360, 1440};
    return list;
}

CloudflareWorkersForm CloudflareWorkersForm::read(const QString &query)
{
    const CloudflareFilters filters(CloudflareQueries::workers(), query);
    return CloudflareWorkersForm{filters.account.value_or(QString()), filters.scripts, filters.minimumErrors,
                                 filters.windowMinutes};
}

QStringList CloudflareWorkersForm::errorsWords(const qint64 &minimum)
{
    // The word is left out for 1 because a query without it reads back as 1.
    if (minimum < 2)
        return {};
    return {u"errors:"_s + QString::number(minimum)};
}

QStringList CloudflareWorkersForm::windowWords(const qint64 &minutes)
{
    // Leaving the word out is lossless as long as defaultWindow equals the default of
    // windowMinutes in CloudflareFilters; both are 15.
    if (minutes == defaultWindow)
        return {};
    return {u"window:"_s + Durations::word(minutes)};
}

CloudflareZonesForm CloudflareZonesForm::read(const QString &query)
{
    // A missing account and account:all both give an empty text here.
    return CloudflareZonesForm{CloudflareFilters(CloudflareQueries::zones(), query).account.value_or(QString())};
}
