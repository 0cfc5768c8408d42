/*
 * Builds the item shown for an alert of each ClickHouse health kind, in two ways. The overloads
 * that take just a row work from what the alert stored and send nothing. The overloads that also
 * take a client first require the columns that identify the object, then run the kind's statement
 * for one current row and fall back to the saved row where that fits. A constant table joins each
 * kind to its required columns and statement. The require call has to come first, because later
 * steps dereference those columns unchecked.
 */
#include "Services/ClickHouse/ClickHouseItems.h"

#include "Support/Text.h"
#include "Support/Times.h"

#include <QtCore/QTimeZone>

#include <algorithm>
#include <charconv>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

using Tone = ItemDetail::Tone;

// The first non-empty line, trimmed of spaces and tabs.
std::optional<QString> chItemsFirstLine(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    for (const QString &line : Text::splitLines(*text)) {
        if (!line.isEmpty())
            return Text::trimmedSpacesAndTabs(line);
    }
    return std::nullopt;
}

// A plain decimal number: an optional minus, digits, an optional point and
// digits. No white space, exponent, "inf" or "nan".
std::optional<double> chItemsNumber(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    const QByteArray bytes = text->toLatin1();
    // The scan accepts the shape before any conversion, because std::from_chars alone would also
    // take "1e5", "inf" and "nan".
    qsizetype i = bytes.startsWith('-') ? 1 : 0;
    qsizetype digits = 0, points = 0;
    for (qsizetype j = i; j < bytes.size(); ++j) {
        const char c = bytes[j];
        if (c == '.') {
            // Refuses a second point, as in "1.2.3", and a point with no digit before it, as in
            // ".5".
            if (++points > 1 || digits == 0)
                return std::nullopt;
        } else if (c >= '0' && c <= '9') {
            ++digits;
        } else {
            return std::nullopt;
        }
    }
    // Catches what the loop lets through: a lone minus, and a trailing point as in "5.".
    if (digits == 0 || bytes.endsWith('.'))
        return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), value);
    // A number too large for a double has the right shape but fails here with an error code.
    if (ec != std::errc() || end != bytes.constData() + bytes.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Gives "db.table", just the one name when the other is missing, and an empty string when both
// are.
QString chItemsTable(const SavedFields &row)
{
    QStringList parts;
    for (const QString &column : {u"DATABASE"_s, u"TABLE"_s}) {
        if (const auto value = row[column])
            parts.append(*value);
    }
    return parts.join(u'.');
}

// Doubles backslashes and quotes so the text cannot end the literal early. A missing value becomes
// '' and the statement stays well formed, which is why callers check the identifying columns
// beforehand.
QString chItemsLiteral(const std::optional<QString> &text)
{
    QString escaped = text.value_or(QString());
    escaped.replace(u"\\"_s, u"\\\\"_s);
    escaped.replace(u"'"_s, u"''"_s);
    return u"'"_s + escaped + u"'"_s;
}

// Exception and query text comes from the server and often holds "<" or "&", so both heading and
// text are escaped before they become HTML. A missing text gives no block, not an empty one.
std::optional<QString> chItemsCode(const std::optional<QString> &text, const QString &heading)
{
    if (!text)
        return std::nullopt;
    return u"<h4>"_s + PlainText::escaped(heading) + u"</h4>\n<pre>"_s + PlainText::escaped(*text) + u"</pre>"_s;
}

// Skips missing blocks, so callers can list every possible block in display order. With none
// present the result is an empty string.
QString chItemsBlocks(const QList<std::optional<QString>> &blocks)
{
    QStringList present;
    for (const auto &block : blocks) {
        if (block)
            present.append(*block);
    }
    return present.join(u'\n');
}

// Drops missing and empty values, so callers can pass any column without testing it first.
void chItemsFact(ItemDetail &item, const QString &label, const std::optional<QString> &value)
{
    if (value && !value->isEmpty())
        item.facts.append({label, *value});
}

// Puts the separator just between values that exist: "10 GiB" and "100 GiB" give "10 GiB of 100
// GiB", and one alone stands without "of". With none, the answer is no value, so the fact is left
// out.
std::optional<QString> chItemsJoined(const QList<std::optional<QString>> &values, const QString &separator)
{
    QStringList present;
    for (const auto &value : values) {
        if (value)
            present.append(*value);
    }
    if (present.isEmpty())
        return std::nullopt;
    return present.join(separator);
}

// The common start of an item. The live flag tells an item built after asking the server from one
// built from the stored row alone.
ItemDetail chItemsBase(Tone tone, const QString &state, bool live)
{
    ItemDetail item;
    item.tone = tone;
    item.state = state;
    item.remoteImages = true;
    item.isLive = live;
    return item;
}

// Keeps a missing text missing, so a caller's fallback still applies.
std::optional<QString> chItemsTidied(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    return ClickHouseError::tidy(*text);
}

// Accepts both spellings of a true flag: 1 from a numeric column and true from a Bool one.
bool chItemsTrue(const std::optional<QString> &value) { return value == u"1"_s || value == u"true"_s; }

// The object's current row, or none when the server no longer lists it.
std::optional<SavedFields> chItemsCurrent(const QString &statement, const ClickHouseClient &client)
{
    // No database is passed because the statements name their tables in full as system.something.
    // A failed request throws, so no value here means the server answered without a row.
    const ResultSet answer = ClickHouseAPI::query(client, statement, std::nullopt, 1);
    if (answer.rows.isEmpty())
        return std::nullopt;
    QHash<QString, QString> cells;
    const ResultRow &row = answer.rows.first();
    for (qsizetype i = 0; i < answer.columns.size() && i < row.size(); ++i) {
        // NULL cells are left out, so a NULL reads the same as a column that was not selected.
        if (row[i])
            cells.insert(answer.columns[i].name, *row[i]);
    }
    return SavedFields(cells);
}

// Throws for the first missing column. Once it returns, callers may dereference the listed columns
// of the saved row.
void chItemsRequire(const SavedFields &saved, const QStringList &columns, const QString &sentence)
{
    for (const QString &column : columns) {
        if (!saved[column])
            throw ClickHouseError::invalid(sentence);
    }
}

} // namespace

// Below a minute the fraction is cut, not rounded: "42.9" gives "42s". From 60 seconds on,
// Durations::span does the wording. Text that is not a plain number gives nothing, and each caller
// picks its own wording for that.
std::optional<QString> ClickHouseItems::span(const std::optional<QString> &seconds)
{
    const auto value = chItemsNumber(seconds);
    if (!value)
        return std::nullopt;
    if (*value < 60)
        return QString::number(qint64(std::trunc(*value))) + u"s"_s;
    return Durations::span(*value);
}

// ---------------------------------------------------------------- items from the row

std::optional<ItemDetail> ClickHouseItems::failedQuery(const SavedFields &row)
{
    // Either column is enough to build a useful item; a row with neither gives none.
    if (!row[u"QUERY_ID"_s] && !row[u"EXCEPTION"_s])
        return std::nullopt;
    ItemDetail item = chItemsBase(Tone::failed, u"Failed"_s, false);
    item.reference = row[u"USER"_s].value_or(u"Query"_s);
    // The title falls back in steps: the first line of the tidied exception, then the error's
    // name, then a fixed text.
    item.title = chItemsFirstLine(chItemsTidied(row[u"EXCEPTION"_s]))
                     .value_or(row[u"ERROR"_s].value_or(u"Query failed"_s));
    item.date = row.date(u"EVENT_TIME"_s, QTimeZone::systemTimeZone());
    chItemsFact(item, u"Query"_s, chItemsFirstLine(row[u"QUERY"_s]));
    chItemsFact(item, u"Host"_s, row[u"HOST"_s]);
    if (const auto error = row[u"ERROR"_s])
        item.glance.append(*error);
    return item;
}

std::optional<ItemDetail> ClickHouseItems::longQuery(const SavedFields &row)
{
    if (!row[u"QUERY_ID"_s] && !row[u"QUERY"_s])
        return std::nullopt;
    // Without a readable time the state is just "Running".
    const auto took = span(row[u"ELAPSED"_s]);
    ItemDetail item = chItemsBase(Tone::warning, took ? u"Running "_s + *took : u"Running"_s, false);
    item.reference = row[u"USER"_s].value_or(u"Query"_s);
    item.title = chItemsFirstLine(row[u"QUERY"_s]).value_or(u"Long-running query"_s);
    chItemsFact(item, u"Database"_s, row[u"DATABASE"_s]);
    chItemsFact(item, u"Memory"_s, row[u"MEMORY"_s]);
    chItemsFact(item, u"Host"_s, row[u"HOST"_s]);
    return item;
}

std::optional<ItemDetail> ClickHouseItems::mutation(const SavedFields &row)
{
    if (!row[u"MUTATION_ID"_s] && !row[u"COMMAND"_s])
        return std::nullopt;
    const auto reason = row[u"FAIL_REASON"_s];
    ItemDetail item = reason ? chItemsBase(Tone::failed, u"Failing"_s, false)
                             : chItemsBase(Tone::warning, u"Not done"_s, false);
    item.reference = chItemsTable(row);
    item.title = chItemsFirstLine(row[u"COMMAND"_s]).value_or(u"Mutation"_s);
    item.date = row.date(u"CREATED"_s, QTimeZone::systemTimeZone());
    chItemsFact(item, u"Parts to do"_s, row[u"PARTS_TO_DO"_s]);
    chItemsFact(item, u"Failing with"_s, chItemsTidied(reason));
    return item;
}

std::optional<ItemDetail> ClickHouseItems::parts(const SavedFields &row)
{
    if (!row[u"TABLE"_s] && !row[u"PARTS"_s])
        return std::nullopt;
    ItemDetail item = chItemsBase(Tone::warning, u"Too many parts"_s, false);
    item.reference = chItemsTable(row);
    // Reads like "350 active parts in partition 202401". The count is put in as text and never
    // parsed.
    item.title = row[u"PARTS"_s].value_or(u"Too many"_s) + u" active parts in partition "_s
                 + row[u"PARTITION"_s].value_or(u"?"_s);
    return item;
}

std::optional<ItemDetail> ClickHouseItems::replica(const SavedFields &row)
{
    if (!row[u"TABLE"_s] && !row[u"REPLICA"_s])
        return std::nullopt;
    ItemDetail item = chItemsBase(Tone::warning, u"Lagging"_s, false);
    item.reference = chItemsTable(row);
    // A delay of 45 reads "is 45s behind"; one that does not parse reads "is far behind".
    item.title = u"Replica "_s + row[u"REPLICA"_s].value_or(u"?"_s) + u" is "_s
                 + span(row[u"DELAY"_s]).value_or(u"far"_s) + u" behind"_s;
    chItemsFact(item, u"Queue"_s, row[u"QUEUE"_s]);
    // Shown just when the flag is set, so a writable replica gets no fact about it.
    if (row[u"READ_ONLY"_s] == u"1"_s)
        chItemsFact(item, u"Read-only"_s, u"Yes"_s);
    return item;
}

std::optional<ItemDetail> ClickHouseItems::disk(const SavedFields &row)
{
    // The name is the one column needed here, as it serves as the reference and ends the title.
    const auto name = row[u"DISK"_s];
    if (!name)
        return std::nullopt;
    ItemDetail item = chItemsBase(Tone::warning, u"Low space"_s, false);
    item.reference = *name;
    item.title = row[u"FREE_PERCENT"_s].value_or(u"Little"_s) + u"% free on "_s + *name;
    chItemsFact(item, u"Free"_s, chItemsJoined({row[u"FREE"_s], row[u"TOTAL"_s]}, u" of "_s));
    chItemsFact(item, u"Path"_s, row[u"PATH"_s]);
    return item;
}

// ---------------------------------------------------------------- statements

namespace {

// The query log can hold several rows for one query id, such as its start and its end, so the type
// filter keeps the failures and the newest is taken. There is no time bound, so an old failure is
// found for as long as the log keeps it.
QString chFailedQueryStatement(const SavedFields &saved)
{
    return u"SELECT user AS USER, event_time AS EVENT_TIME, errorCodeToName(exception_code) AS ERROR, "_s
           u"exception AS EXCEPTION, query AS QUERY, current_database AS DATABASE, query_duration_ms AS "_s
           u"DURATION_MS, read_rows AS READ_ROWS, client_name AS CLIENT, http_user_agent AS USER_AGENT\n"_s
           u"FROM system.query_log\nWHERE query_id = "_s
           + chItemsLiteral(saved[u"QUERY_ID"_s])
           + u" AND type IN ('ExceptionBeforeStart', 'ExceptionWhileProcessing')\nORDER BY event_time DESC\n"_s
             u"LIMIT 1"_s;
}

// Needs no type or time filter, because system.processes holds running queries only. An empty
// answer is therefore meaningful, and the long-query detail uses it to choose its state.
QString chLongQueryStatement(const SavedFields &saved)
{
    return u"SELECT user AS USER, round(elapsed) AS ELAPSED, query AS QUERY, current_database AS DATABASE, "_s
           u"read_rows AS READ_ROWS, formatReadableSize(memory_usage) AS MEMORY\nFROM system.processes\n"_s
           u"WHERE query_id = "_s
           + chItemsLiteral(saved[u"QUERY_ID"_s]);
}

// " AND table = ..." of the row's database and table.
QString chItemsWhereTable(const SavedFields &saved)
{
    // The result begins with the database literal itself, so the caller's text must end in
    // "database = ". For db and t it gives 'db' AND table = 't'.
    return chItemsLiteral(saved[u"DATABASE"_s]) + u" AND table = "_s + chItemsLiteral(saved[u"TABLE"_s]);
}

// Matches database, table and mutation id together, since a mutation id is unique just within its
// table.
QString chMutationStatement(const SavedFields &saved)
{
    return u"SELECT command AS COMMAND, create_time AS CREATED, is_done AS IS_DONE, parts_to_do AS "_s
           u"PARTS_TO_DO, latest_fail_reason AS FAIL_REASON, latest_fail_time AS FAILED_AT, is_killed AS "_s
           u"IS_KILLED\nFROM system.mutations\nWHERE database = "_s
           + chItemsWhereTable(saved) + u" AND mutation_id = "_s + chItemsLiteral(saved[u"MUTATION_ID"_s]);
}

// An aggregate without GROUP BY answers a row even when nothing matches, so a partition that is
// gone comes back with a count of 0. MERGES counts the merges of the whole table, while the other
// columns cover the one partition.
QString chPartsStatement(const SavedFields &saved)
{
    return u"SELECT count() AS PARTS, formatReadableSize(sum(bytes_on_disk)) AS SIZE, sum(rows) AS ROWS,\n"_s
           u"  (SELECT count() FROM system.merges WHERE database = "_s
           + chItemsWhereTable(saved) + u") AS MERGES\nFROM system.parts\nWHERE active AND database = "_s
           + chItemsWhereTable(saved) + u" AND partition = "_s + chItemsLiteral(saved[u"PARTITION"_s]);
}

// Filters by table alone, as system.replicas describes the replicas held by the server that
// answers.
QString chReplicaStatement(const SavedFields &saved)
{
    return u"SELECT replica_name AS REPLICA, absolute_delay AS DELAY, queue_size AS QUEUE, inserts_in_queue "_s
           u"AS INSERTS, merges_in_queue AS MERGES, is_readonly AS READ_ONLY, is_session_expired AS "_s
           u"SESSION_EXPIRED, active_replicas AS ACTIVE, total_replicas AS TOTAL, last_queue_update_exception "_s
           u"AS QUEUE_ERROR\nFROM system.replicas\nWHERE database = "_s
           + chItemsWhereTable(saved);
}

// A disk that reports no total space is left out, which keeps the percentage from dividing by
// zero.
QString chDiskStatement(const SavedFields &saved)
{
    return u"SELECT round(100 * free_space / total_space, 1) AS FREE_PERCENT, formatReadableSize(free_space) AS "_s
           u"FREE, formatReadableSize(total_space) AS TOTAL, path AS PATH\nFROM system.disks\nWHERE name = "_s
           + chItemsLiteral(saved[u"DISK"_s]) + u" AND total_space > 0"_s;
}

// What a kind's live detail reads again: the columns its row must hold (else
// the sentence), and its one statement.
struct ChItemsRead {
    QString kind;
    // Columns the statement or the live detail relies on; without them the unclear sentence is
    // thrown instead of a query being sent.
    QStringList columns;
    QString unclear;
    QString (*statement)(const SavedFields &) = nullptr;
};

// Answers a reference into a constant static list, so callers may keep it. The kind names must
// match those of the health monitors exactly; an unknown one throws.
const ChItemsRead &chItemsRead(const QString &kind)
{
    // Has to stand before the list, whose entries for parts and replicas copy it.
    static const QString table = u"This alert's row does not say which table it is."_s;
    static const QList<ChItemsRead> reads{
        {u"clickhouse.failed-queries"_s, {u"QUERY_ID"_s}, u"This alert's row does not say which query failed."_s,
         chFailedQueryStatement},
        {u"clickhouse.long-queries"_s, {u"QUERY_ID"_s}, u"This alert's row does not say which query it is."_s,
         chLongQueryStatement},
        {u"clickhouse.stuck-mutations"_s, {u"DATABASE"_s, u"TABLE"_s, u"MUTATION_ID"_s},
         u"This alert's row does not say which mutation it is."_s, chMutationStatement},
        {u"clickhouse.too-many-parts"_s, {u"DATABASE"_s, u"TABLE"_s}, table, chPartsStatement},
        {u"clickhouse.replication-lag"_s, {u"DATABASE"_s, u"TABLE"_s}, table, chReplicaStatement},
        {u"clickhouse.disk-space"_s, {u"DISK"_s}, u"This alert's row does not say which disk it is."_s,
         chDiskStatement},
    };
    const auto found =
        std::find_if(reads.cbegin(), reads.cend(), [&](const ChItemsRead &read) { return read.kind == kind; });
    if (found == reads.cend())
        throw ClickHouseError::unknownKind(kind);
    return *found;
}

} // namespace

void ClickHouseItems::require(const QString &kind, const SavedFields &saved)
{
    const ChItemsRead &read = chItemsRead(kind);
    chItemsRequire(saved, read.columns, read.unclear);
}

// Checks no columns itself. Called before require, it would write a missing column as '' and ask
// about the wrong object.
QString ClickHouseItems::statement(const QString &kind, const SavedFields &saved)
{
    return chItemsRead(kind).statement(saved);
}

// ---------------------------------------------------------------- live details

ItemDetail ClickHouseItems::failedQuery(const SavedFields &saved, const ClickHouseClient &client)
{
    require(u"clickhouse.failed-queries"_s, saved);
    const auto current = chItemsCurrent(statement(u"clickhouse.failed-queries"_s, saved), client);
    // Binds to one of the two rows without copying, so current must live as long as row is used.
    // When the log no longer holds the failure, the whole item is built from the saved row.
    const SavedFields &row = current ? *current : saved;
    ItemDetail item = chItemsBase(Tone::failed, u"Failed"_s, true);
    // The saved user is tried as well, in case the current row came back without one.
    item.reference = row[u"USER"_s].value_or(saved[u"USER"_s].value_or(u"Query"_s));
    const auto exception = chItemsTidied(row[u"EXCEPTION"_s]);
    item.title = chItemsFirstLine(exception).value_or(u"Query failed"_s);
    item.date = row.date(u"EVENT_TIME"_s, QTimeZone::systemTimeZone());
    chItemsFact(item, u"Error"_s, row[u"ERROR"_s]);
    chItemsFact(item, u"Database"_s, row[u"DATABASE"_s]);
    // The log gives milliseconds and Durations::text is handed seconds: 1500 becomes 1.5.
    if (const auto ms = chItemsNumber(row[u"DURATION_MS"_s]))
        chItemsFact(item, u"Ran for"_s, Durations::text(*ms / 1000));
    // Native clients report a name, while queries over HTTP are known by their user agent, so the
    // latter is the fallback.
    chItemsFact(item, u"Client"_s, row[u"CLIENT"_s] ? row[u"CLIENT"_s] : row[u"USER_AGENT"_s]);
    // The id and host come from the saved row because the statement does not select them.
    chItemsFact(item, u"Query ID"_s, saved[u"QUERY_ID"_s]);
    chItemsFact(item, u"Host"_s, saved[u"HOST"_s]);
    item.bodyHTML = chItemsBlocks({chItemsCode(exception, u"Error"_s), chItemsCode(row[u"QUERY"_s], u"Query"_s)});
    if (const auto error = row[u"ERROR"_s])
        item.glance.append(*error);
    return item;
}

ItemDetail ClickHouseItems::longQuery(const SavedFields &saved, const ClickHouseClient &client)
{
    require(u"clickhouse.long-queries"_s, saved);
    const auto current = chItemsCurrent(statement(u"clickhouse.long-queries"_s, saved), client);
    const SavedFields &row = current ? *current : saved;
    ItemDetail item;
    // No row is read as finished, with a success tone. The facts below then show the values stored
    // with the alert, not final ones.
    if (current) {
        const auto took = span(row[u"ELAPSED"_s]);
        item = chItemsBase(Tone::warning, took ? u"Running "_s + *took : u"Running"_s, true);
    } else {
        item = chItemsBase(Tone::success, u"Finished"_s, true);
    }
    item.reference = row[u"USER"_s].value_or(u"Query"_s);
    item.title = chItemsFirstLine(row[u"QUERY"_s]).value_or(u"Long-running query"_s);
    chItemsFact(item, u"Database"_s, row[u"DATABASE"_s]);
    chItemsFact(item, u"Rows read"_s, row[u"READ_ROWS"_s]);
    chItemsFact(item, u"Memory"_s, row[u"MEMORY"_s]);
    chItemsFact(item, u"Query ID"_s, saved[u"QUERY_ID"_s]);
    chItemsFact(item, u"Host"_s, saved[u"HOST"_s]);
    item.bodyHTML = chItemsCode(row[u"QUERY"_s], u"Query"_s);
    return item;
}

ItemDetail ClickHouseItems::mutation(const SavedFields &saved, const ClickHouseClient &client)
{
    require(u"clickhouse.stuck-mutations"_s, saved);
    const auto current = chItemsCurrent(statement(u"clickhouse.stuck-mutations"_s, saved), client);
    const SavedFields &row = current ? *current : saved;
    // Done and killed count just when they come from a current row; the monitor's own statement
    // does not select these flags.
    const bool done = current && chItemsTrue(row[u"IS_DONE"_s]);
    const bool killed = current && chItemsTrue(row[u"IS_KILLED"_s]);
    const auto failure = chItemsTidied(row[u"FAIL_REASON"_s]);
    // The order of the tests decides the state. A missing row wins over everything, and done comes
    // before failure, so a finished mutation whose row still holds an earlier failure shows as
    // "Done".
    ItemDetail item = !current ? chItemsBase(Tone::neutral, u"Gone"_s, true)
                      : done   ? chItemsBase(Tone::success, u"Done"_s, true)
                      : killed ? chItemsBase(Tone::closed, u"Killed"_s, true)
                      : failure ? chItemsBase(Tone::failed, u"Failing"_s, true)
                                : chItemsBase(Tone::warning, u"Not done"_s, true);
    // Dereferenced without a test, which the require call above makes valid.
    item.reference = *saved[u"DATABASE"_s] + u"."_s + *saved[u"TABLE"_s];
    item.title = chItemsFirstLine(row[u"COMMAND"_s]).value_or(u"Mutation"_s);
    item.date = row.date(u"CREATED"_s, QTimeZone::systemTimeZone());
    chItemsFact(item, u"Mutation"_s, saved[u"MUTATION_ID"_s]);
    // A finished mutation has no work left, so this fact and the latest failure below are left
    // out.
    if (!done)
        chItemsFact(item, u"Parts to do"_s, row[u"PARTS_TO_DO"_s]);
    item.bodyHTML = chItemsBlocks({chItemsCode(row[u"COMMAND"_s], u"Command"_s),
                                   done ? std::nullopt : chItemsCode(failure, u"Latest failure"_s)});
    return item;
}

ItemDetail ClickHouseItems::parts(const SavedFields &saved, const ClickHouseClient &client)
{
    require(u"clickhouse.too-many-parts"_s, saved);
    const auto current = chItemsCurrent(statement(u"clickhouse.too-many-parts"_s, saved), client);
    ItemDetail item = chItemsBase(Tone::warning, u"Too many parts"_s, true);
    item.reference = *saved[u"DATABASE"_s] + u"."_s + *saved[u"TABLE"_s];
    // Prefers the current count and falls back to the one stored with the alert.
    std::optional<QString> count = current ? (*current)[u"PARTS"_s] : std::nullopt;
    if (!count)
        count = saved[u"PARTS"_s];
    item.title = count.value_or(u"No"_s) + u" active parts in partition "_s + saved[u"PARTITION"_s].value_or(QString());
    // Stands beside the current count in the title, so the two can be compared: 120 parts now
    // against 350 at the alert.
    chItemsFact(item, u"At the alert"_s, saved[u"PARTS"_s]);
    // Size, rows and merges are not in the monitor's statement, so there is no saved value to fall
    // back on.
    if (current) {
        chItemsFact(item, u"Size"_s, (*current)[u"SIZE"_s]);
        chItemsFact(item, u"Rows"_s, (*current)[u"ROWS"_s]);
        chItemsFact(item, u"Merges running"_s, (*current)[u"MERGES"_s]);
    }
    return item;
}

ItemDetail ClickHouseItems::replica(const SavedFields &saved, const ClickHouseClient &client)
{
    require(u"clickhouse.replication-lag"_s, saved);
    const auto current = chItemsCurrent(statement(u"clickhouse.replication-lag"_s, saved), client);
    const SavedFields &row = current ? *current : saved;
    const auto delay = chItemsNumber(row[u"DELAY"_s]);
    // Under a minute counts as caught up: 59 seconds does, 60 does not. One minute is also the
    // lowest threshold the lag monitor accepts. A current row without a readable delay takes this
    // state too, while a missing row never does.
    const bool caughtUp = current && (!delay || *delay < 60);
    ItemDetail item = !current  ? chItemsBase(Tone::warning, u"Gone"_s, true)
                      : caughtUp ? chItemsBase(Tone::success, u"Caught up"_s, true)
                                 : chItemsBase(Tone::warning, u"Lagging"_s, true);
    item.reference = *saved[u"DATABASE"_s] + u"."_s + *saved[u"TABLE"_s];
    // The caught-up title gives no time. Otherwise the delay is worded from the current row or,
    // when that is gone, from the saved one, so a vanished replica still tells how far behind it
    // was.
    if (caughtUp)
        item.title = u"Replica "_s + saved[u"REPLICA"_s].value_or(QString()) + u" caught up"_s;
    else
        item.title = u"Replica "_s + saved[u"REPLICA"_s].value_or(u"?"_s) + u" is "_s
                     + span(row[u"DELAY"_s]).value_or(u"far"_s) + u" behind"_s;
    // Queue figures change quickly, so they are shown from a current row and never from the saved
    // one.
    if (current) {
        chItemsFact(item, u"Queue"_s, row[u"QUEUE"_s]);
        chItemsFact(item, u"Inserts queued"_s, row[u"INSERTS"_s]);
        chItemsFact(item, u"Merges queued"_s, row[u"MERGES"_s]);
        // Both counts must be present before either is dereferenced; the fact reads like "2 of 3".
        if (row[u"ACTIVE"_s] && row[u"TOTAL"_s])
            chItemsFact(item, u"Active replicas"_s, *row[u"ACTIVE"_s] + u" of "_s + *row[u"TOTAL"_s]);
        if (row[u"READ_ONLY"_s] == u"1"_s)
            chItemsFact(item, u"Read-only"_s, u"Yes"_s);
        if (row[u"SESSION_EXPIRED"_s] == u"1"_s)
            chItemsFact(item, u"Keeper session"_s, u"Expired"_s);
        item.bodyHTML = chItemsCode(row[u"QUEUE_ERROR"_s], u"Queue error"_s);
    }
    return item;
}

ItemDetail ClickHouseItems::disk(const SavedFields &saved, const ClickHouseClient &client)
{
    require(u"clickhouse.disk-space"_s, saved);
    const auto current = chItemsCurrent(statement(u"clickhouse.disk-space"_s, saved), client);
    const SavedFields &row = current ? *current : saved;
    ItemDetail item = chItemsBase(Tone::warning, u"Low space"_s, true);
    // Taken from the saved row, as the statement filters by the name but does not select it. The
    // require call above guarantees that it is there.
    const QString name = *saved[u"DISK"_s];
    item.reference = name;
    item.title = row[u"FREE_PERCENT"_s].value_or(u"?"_s) + u"% free on "_s + name;
    // Keeps the percentage stored with the alert next to the current one in the title, so a change
    // since then can be seen.
    if (const auto free = saved[u"FREE_PERCENT"_s])
        chItemsFact(item, u"At the alert"_s, *free + u"% free"_s);
    // Reads like "10 GiB of 100 GiB". When the disk is no longer listed, both sizes come from the
    // saved row.
    chItemsFact(item, u"Free"_s, chItemsJoined({row[u"FREE"_s], row[u"TOTAL"_s]}, u" of "_s));
    chItemsFact(item, u"Path"_s, row[u"PATH"_s]);
    return item;
}
