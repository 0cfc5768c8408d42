/*
 * Turns a health monitor's kind and typed words into one SQL statement over ClickHouse's system
 * tables. A constant table pairs each kind with its threshold, its cluster flag and a statement
 * builder. The words are read against that threshold first, and the checked number and cluster
 * then go to the builder, so builders do no checking of their own. The editor's form at the end
 * works apart from this: it splits words into fields and leaves kinds and ranges unchecked.
 */
#include "Services/ClickHouse/ClickHouseHealth.h"

#include "Connectors/KeyValueFilters.h"
#include "Services/ClickHouse/ClickHouseClient.h"
#include "Support/Text.h"
#include "Support/Times.h"

#include <QtCore/QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace ClickHouseHealth {

// Writes a value so that it can be typed back. Whole days are handled here, so 1440 gives "1d" and
// 10080 gives "7d", while 90 is left to Durations::word.
QString Threshold::word(qint64 value) const
{
    switch (unit) {
    case Unit::minutes:
        // Zero also divides evenly by 1440, so without the first test it would be written as "0d".
        if (value != 0 && value % 1440 == 0)
            return QString::number(value / 1440) + u"d"_s;
        return Durations::word(value);
    case Unit::count:
        return QString::number(value);
    case Unit::percent:
        return QString::number(value) + u"%"_s;
    }
    // Keeps a return on every path should the unit hold a number outside the enum.
    return QString::number(value);
}

// The count unit is spoken as "parts", which fits the one kind that counts. A new kind counting
// something else would need its own wording here.
QString Threshold::spoken(qint64 value) const
{
    switch (unit) {
    case Unit::minutes:
        if (value != 0 && value % 1440 == 0)
            return QString::number(value / 1440) + (value == 1440 ? u" day"_s : u" days"_s);
        return Durations::spoken(value);
    case Unit::count:
        return QString::number(value) + u" parts"_s;
    case Unit::percent:
        return QString::number(value) + u"%"_s;
    }
    return QString::number(value);
}

// Reads a typed value into the threshold's unit: "2h" becomes 120 minutes, "300" stays 300, and
// both "15" and "15%" become 15. Minutes need a unit letter, so a bare "5" is refused there.
qint64 Threshold::value(const QString &text) const
{
    // Built at the throw, with the default as the example: a wrong disk value gives "below:abc is
    // not a value like below:15%."
    const auto formatFailure = [&]() -> ClickHouseError {
        return ClickHouseError::invalid(key + u":"_s + text + u" is not a value like "_s + key + u":"_s
                                        + word(defaultValue) + u"."_s);
    };
    // Stays empty when a count or a percentage does not read, which is caught once after the
    // switch. The minutes case throws on its own.
    std::optional<qint64> number;
    switch (unit) {
    case Unit::minutes: {
        if (text.isEmpty())
            throw formatFailure();
        // Needs the empty check above, since back() on an empty string is undefined. Lower-casing
        // lets "2H" read like "2h".
        const QChar last = text.back().toLower();
        qint64 factor = 0;
        if (last == u'm')
            factor = 1;
        else if (last == u'h')
            factor = 60;
        else if (last == u'd')
            factor = 1440;
        else
            throw formatFailure();
        const auto digits = Text::parseInteger(QStringView(text).chopped(1), true);
        if (!digits)
            throw formatFailure();
        qint64 minutes = 0;
        // A value too large to be minutes at all is refused, never wrapped.
        if (__builtin_mul_overflow(*digits, factor, &minutes))
            throw formatFailure();
        number = minutes;
        break;
    }
    case Unit::count:
        number = Text::parseInteger(text, true);
        break;
    case Unit::percent:
        number = Text::parseInteger(text.endsWith(u'%') ? QStringView(text).chopped(1) : QStringView(text), true);
        break;
    }
    if (!number)
        throw formatFailure();
    // Both ends are allowed. With the lookback range of 5 to 10080 minutes, "7d" passes, and "8d"
    // is 11520 and fails as "outside 5m to 7d".
    if (*number < lowest || *number > highest)
        throw ClickHouseError::invalid(key + u":"_s + text + u" is outside "_s + word(lowest) + u" to "_s
                                       + word(highest) + u"."_s);
    return *number;
}

namespace {

// Writes text as a ClickHouse string literal: it's becomes 'it''s'. ClickHouse also reads
// backslash escapes, so a lone trailing backslash would swallow the closing quote unless doubled.
QString clickHouseLiteral(const QString &text)
{
    QString escaped = text;
    escaped.replace(u"\\"_s, u"\\\\"_s);
    escaped.replace(u"'"_s, u"''"_s);
    return u"'"_s + escaped + u"'"_s;
}

// Without a cluster the system table is read on the connected server alone. With one, the source
// is clusterAllReplicas('default', system.query_log), for example.
QString clickHouseSource(const QString &table, const std::optional<QString> &cluster)
{
    if (!cluster)
        return u"system."_s + table;
    return u"clusterAllReplicas("_s + clickHouseLiteral(*cluster) + u", system."_s + table + u")"_s;
}

// Adds the HOST column just for cluster reads, where rows come from several servers. The trailing
// comma and space matter, because the text goes straight between SELECT and the first column.
QString clickHouseHost(const Filters &f) { return f.cluster ? u"hostName() AS HOST, "_s : QString(); }
// Prints the value in whatever unit the kind has, so the part count and the disk percentage go
// through here as well as minutes.
QString clickHouseMinutes(const Filters &f) { return QString::number(f.value); }
// For columns ClickHouse keeps in seconds, elapsed and absolute_delay: 5 minutes becomes 300.
QString clickHouseSeconds(const Filters &f) { return QString::number(f.value * 60); }

// The event_date condition narrows the read by whole days and event_time then sets the exact
// window. Taking the date of the window's start keeps midnight right: at 00:30 a 60-minute
// lookback still includes yesterday. The newest 1000 failures are kept.
QString failedQueriesSQL(const Filters &f)
{
    const QString n = clickHouseMinutes(f);
    return u"SELECT "_s + clickHouseHost(f)
           + u"query_id AS QUERY_ID, event_time AS EVENT_TIME, user AS USER, errorCodeToName(exception_code) AS "_s
             u"ERROR, exception_code AS CODE, exception AS EXCEPTION, query AS QUERY, current_database AS "_s
             u"DATABASE\nFROM "_s
           + clickHouseSource(u"query_log"_s, f.cluster)
           + u"\nWHERE type IN ('ExceptionBeforeStart', 'ExceptionWhileProcessing')\n  AND event_date >= "_s
             u"toDate(now() - INTERVAL "_s
           + n + u" MINUTE)\n  AND event_time > now() - INTERVAL "_s + n + u" MINUTE\nORDER BY event_time DESC\nLIMIT 1000"_s;
}

// is_initial_query leaves out the sub-queries a distributed query starts on other servers, and the
// queryID() test leaves out this statement itself.
QString longQueriesSQL(const Filters &f)
{
    return u"SELECT "_s + clickHouseHost(f)
           + u"query_id AS QUERY_ID, user AS USER, round(elapsed) AS ELAPSED, query AS QUERY, current_database AS "_s
             u"DATABASE, read_rows AS READ_ROWS, formatReadableSize(memory_usage) AS MEMORY\nFROM "_s
           + clickHouseSource(u"processes"_s, f.cluster) + u"\nWHERE is_initial_query AND elapsed > "_s
           + clickHouseSeconds(f) + u" AND query_id != queryID()\nORDER BY elapsed DESC"_s;
}

// Lists the oldest mutation first. Age counts from create_time, so one that is still making
// progress is listed too once it passes the threshold.
QString stuckMutationsSQL(const Filters &f)
{
    return u"SELECT database AS DATABASE, table AS TABLE, mutation_id AS MUTATION_ID, command AS COMMAND, "_s
           u"create_time AS CREATED, parts_to_do AS PARTS_TO_DO, latest_fail_reason AS FAIL_REASON\nFROM "_s
           u"system.mutations\nWHERE NOT is_done AND create_time < now() - INTERVAL "_s
           + clickHouseMinutes(f) + u" MINUTE\nORDER BY create_time"_s;
}

// The limit sits in HAVING because the count exists only after grouping. At the default of 300, a
// partition with 300 active parts is not listed and one with 301 is.
QString tooManyPartsSQL(const Filters &f)
{
    return u"SELECT database AS DATABASE, table AS TABLE, partition AS PARTITION, count() AS PARTS\nFROM "_s
           u"system.parts\nWHERE active\nGROUP BY database, table, partition\nHAVING PARTS > "_s
           + clickHouseMinutes(f) + u"\nORDER BY PARTS DESC"_s;
}

QString replicationLagSQL(const Filters &f)
{
    return u"SELECT database AS DATABASE, table AS TABLE, replica_name AS REPLICA, absolute_delay AS DELAY, "_s
           u"queue_size AS QUEUE, is_readonly AS READ_ONLY\nFROM system.replicas\nWHERE absolute_delay > "_s
           + clickHouseSeconds(f) + u"\nORDER BY absolute_delay DESC"_s;
}

// The total_space > 0 test keeps the divisions in the select list and the ordering away from zero.
// With below:15, a disk of 1000 GB is listed once less than 150 GB is free, the fullest first.
QString diskSpaceSQL(const Filters &f)
{
    return u"SELECT name AS DISK, path AS PATH, round(100 * free_space / total_space, 1) AS FREE_PERCENT, "_s
           u"formatReadableSize(free_space) AS FREE, formatReadableSize(total_space) AS TOTAL\nFROM "_s
           u"system.disks\nWHERE total_space > 0 AND free_space < total_space * "_s
           + clickHouseMinutes(f) + u" / 100\nORDER BY free_space / total_space"_s;
}

// Each health kind's threshold word, whether it reads every replica of a
// cluster, and its statement.
struct HealthCheck {
    QString kind;
    Threshold threshold;
    // Must agree with the builder: a kind set to true needs a statement that uses the cluster in
    // its source, or the word would be accepted without effect.
    bool cluster = false;
    QString (*statement)(const Filters &) = nullptr;
};

// Answers a pointer into a constant static list, so it stays valid for the rest of the program;
// null for an unknown kind.
const HealthCheck *healthCheck(const QString &kind)
{
    using U = Threshold::Unit;
    // Threshold values follow the struct's order: key, label, unit, lowest, highest, default,
    // steps. Long queries thus run from 1 to 1440 minutes and default to 5.
    static const QList<HealthCheck> checks{
        {u"clickhouse.failed-queries"_s,
         {u"lookback"_s, u"Lookback"_s, U::minutes, 5, 10080, 60, {15, 30, 60, 180, 360, 720, 1440}}, true,
         failedQueriesSQL},
        {u"clickhouse.long-queries"_s,
         {u"over"_s, u"Running for"_s, U::minutes, 1, 1440, 5, {1, 2, 5, 10, 15, 30, 60, 120}}, true, longQueriesSQL},
        {u"clickhouse.stuck-mutations"_s,
         {u"over"_s, u"Not done after"_s, U::minutes, 5, 10080, 30, {15, 30, 60, 120, 360, 1440}}, false,
         stuckMutationsSQL},
        {u"clickhouse.too-many-parts"_s,
         {u"over"_s, u"Active parts per partition"_s, U::count, 10, 10000, 300, {100, 150, 300, 500, 1000, 2000}},
         false, tooManyPartsSQL},
        {u"clickhouse.replication-lag"_s,
         {u"over"_s, u"Behind by"_s, U::minutes, 1, 1440, 5, {1, 5, 10, 15, 30, 60, 180}}, false, replicationLagSQL},
        {u"clickhouse.disk-space"_s,
         {u"below"_s, u"Free space below"_s, U::percent, 1, 99, 15, {5, 10, 15, 20, 25, 30}}, false, diskSpaceSQL},
    };
    const auto found = std::find_if(checks.cbegin(), checks.cend(),
                                    [&](const HealthCheck &check) { return check.kind == kind; });
    return found == checks.cend() ? nullptr : &*found;
}

} // namespace

std::optional<Threshold> threshold(const QString &kind)
{
    const HealthCheck *check = healthCheck(kind);
    return check ? std::optional<Threshold>(check->threshold) : std::nullopt;
}

bool takesCluster(const QString &kind)
{
    const HealthCheck *check = healthCheck(kind);
    return check && check->cluster;
}

// Starts from the kind's default and replaces it when the threshold word is given, so an empty
// body still yields a usable filter.
Filters filters(const QString &kind, const QString &body)
{
    const std::optional<Threshold> limit = threshold(kind);
    if (!limit)
        throw ClickHouseError::unknownKind(kind);
    QStringList keys{limit->key};
    // Just the kinds flagged for it are given the cluster key.
    if (takesCluster(kind))
        keys.append(u"cluster"_s);
    const KeyValueFilters words = KeyValueFilters::parse<ClickHouseError>(body, keys, {}, {},
                                                                          limit->key + u":"_s
                                                                              + limit->word(limit->defaultValue));
    Filters result;
    result.value = limit->defaultValue;
    if (const auto given = words.first(limit->key))
        result.value = limit->value(*given);
    if (const auto cluster = words.first(u"cluster"_s)) {
        // A name such as prod-eu.1 passes, while 1prod fails on its leading digit.
        static const QRegularExpression name(u"^[A-Za-z_][A-Za-z0-9_.-]*$"_s);
        if (!name.match(*cluster).hasMatch())
            throw ClickHouseError::invalid(u"cluster:"_s + *cluster + u" is not a cluster name, like cluster:default."_s);
        result.cluster = *cluster;
    }
    return result;
}

// The order matters: filters throws for an unknown kind, so the look-up after it cannot be null.
QString sql(const QString &kind, const QString &body)
{
    const Filters f = filters(kind, body);
    return healthCheck(kind)->statement(f);
}

} // namespace ClickHouseHealth

// The three threshold names share one slot, so "lookback:1h over:5m" gives nothing. Whether the
// name suits the monitor's kind is not tested here.
std::optional<ClickHouseHealthForm> ClickHouseHealthForm::read(const QString &query)
{
    ClickHouseHealthForm form;
    bool threshold = false;
    for (const QString &word : Text::whiteSpaceWords(query)) {
        const qsizetype colon = word.indexOf(u':');
        if (colon < 0)
            return std::nullopt;
        const QString name = word.left(colon).toLower();
        // Splits at the first colon, so later colons stay in the value.
        const QString value = word.mid(colon + 1);
        if (name == u"lookback"_s || name == u"over"_s || name == u"below"_s) {
            if (threshold)
                return std::nullopt;
            threshold = true;
            form.key = name;
            form.value = value;
        } else if (name == u"cluster"_s) {
            if (!form.cluster.isEmpty())
                return std::nullopt;
            form.cluster = value;
        } else {
            return std::nullopt;
        }
    }
    // A query without words gives an empty form, not nothing.
    return form;
}

QStringList ClickHouseHealthForm::thresholdWords(const ClickHouseHealthForm &form)
{
    if (form.key.isEmpty())
        return {};
    // When the word cannot be formed, the list still holds one entry, an empty string.
    return {KeyValueQueryForms::word(form.key, form.value).value_or(QString())};
}
