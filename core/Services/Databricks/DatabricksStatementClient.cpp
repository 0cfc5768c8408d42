/*
 * Submits a SQL statement to a warehouse, polls until it ends and gathers its rows. execute()
 * posts the body built by Statement::json() and loops on the reply's state; a finished reply goes
 * to result(), which reads the columns, follows the chunk links and checks the row total.
 * Statement ids and chunk links come from the service's answer, so valid() and chunkURL() check
 * them before they shape a request. A statement given up while pending or running is handed to
 * cancel(), whose thread sits in m_cancelling until finishCancelling() joins it. The read-only
 * guard is a separate step that execute() does not call.
 */
#include "Services/Databricks/DatabricksStatementClient.h"

#include "Connectors/SQLWarehouses.h"
#include "Support/Cancellation.h"
#include "Support/Text.h"

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------- the read-only guard

const QSet<QString> &DatabricksReadOnly::writes()
{
    // Beside the statements that write, the ones that run other text
    // (EXECUTE IMMEDIATE) or change a table's files, grants or history.
    static const QSet<QString> words{
        u"INSERT"_s,  u"UPDATE"_s,  u"DELETE"_s,  u"MERGE"_s,   u"CREATE"_s,  u"DROP"_s,   u"ALTER"_s,
        u"TRUNCATE"_s, u"COPY"_s,   u"OPTIMIZE"_s, u"VACUUM"_s, u"GRANT"_s,   u"REVOKE"_s, u"RESTORE"_s,
        u"MSCK"_s,    u"CALL"_s,    u"EXECUTE"_s, u"REFRESH"_s, u"REORG"_s,   u"REPAIR"_s, u"UNDROP"_s,
        u"DENY"_s,    u"ANALYZE"_s,
    };
    return words;
}

const QStringList &DatabricksReadOnly::reads()
{
    static const QStringList words{u"SELECT"_s, u"WITH"_s,     u"VALUES"_s, u"TABLE"_s,
                                   u"FROM"_s,   u"SHOW"_s,     u"DESCRIBE"_s, u"DESC"_s,
                                   u"EXPLAIN"_s};
    return words;
}

// Supplies the Databricks word lists and comment style to the shared guard, which does the
// judging. A new statement word belongs in writes() or reads(), not here.
std::optional<QString> DatabricksReadOnly::problem(QStringView sql)
{
    return SQLReadOnly::problem(sql, writes(), SQLReadOnly::Comments::databricks, reads());
}

// ---------------------------------------------------------------- the statement

QByteArray DatabricksStatementClient::Statement::json() const
{
    // CONTINUE lets the statement run on when the 20 s wait ends, so the first reply may still be
    // pending and execute() has to poll. INLINE with JSON_ARRAY is the shape databricksRows()
    // reads: each row an array of texts or nulls. The limit asks for 10,001 rows, one above
    // maxRows, so that a longer result can be told from one of exactly 10,000.
    JSONObject body{
        {u"statement"_s, JSONValue::fromString(statement)},
        {u"warehouse_id"_s, JSONValue::fromString(warehouseId)},
        {u"wait_timeout"_s, JSONValue::fromString(u"20s"_s)},
        {u"on_wait_timeout"_s, JSONValue::fromString(u"CONTINUE"_s)},
        {u"disposition"_s, JSONValue::fromString(u"INLINE"_s)},
        {u"format"_s, JSONValue::fromString(u"JSON_ARRAY"_s)},
        {u"row_limit"_s, JSONValue::fromInteger(maxRows + 1)},
        {u"query_tags"_s,
         JSONValue::fromArray({JSONValue::fromObject(JSONObject{{u"key"_s, JSONValue::fromString(u"quenlark"_s)},
                                                                {u"value"_s, JSONValue::fromString(queryTag)}})})},
    };
    // An unset catalog or schema leaves its key out of the body instead of sending null.
    if (catalog)
        body.insert(u"catalog"_s, JSONValue::fromString(*catalog));
    if (schema)
        body.insert(u"schema"_s, JSONValue::fromString(*schema));
    return JSONValue::fromObject(body).data();
}

DatabricksStatementClient::DatabricksStatementClient(DatabricksClient client, Pause pause, NowFunction now)
    : m_client(std::move(client)), m_pause(std::move(pause)), m_now(std::move(now))
{
}

DatabricksStatementClient::~DatabricksStatementClient() { finishCancelling(); }

void DatabricksStatementClient::finishCancelling() const
{
    // Destroying a std::thread that is still joinable terminates the process, so the join must
    // come before the reset. With no cancel started, this does nothing.
    if (m_cancelling && m_cancelling->joinable())
        m_cancelling->join();
    m_cancelling.reset();
}

DatabricksStatementClient::Pause DatabricksStatementClient::defaultPause()
{
    return [](double seconds) { Cancellation::sleep(seconds); };
}

// Returns the id unchanged or throws; it never repairs one. An id such as "01ef-9a" passes, while
// "a/b" or "a?b" would change the shape of the request path and is refused.
QString DatabricksStatementClient::valid(const std::optional<QString> &id)
{
    const auto refuse = [] { return DatabricksError::malformed(u"missing or invalid statement ID"_s); };
    // "." and ".." consist of permitted characters but act as directory steps in a path, so the
    // loop below would not catch them.
    if (!id || id->isEmpty() || *id == u"."_s || *id == u".."_s)
        throw refuse();
    for (const QChar c : *id) {
        const char16_t u = c.unicode();
        const bool plain = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
                           || u == u'-' || u == u'_' || u == u'.';
        if (!plain)
            throw refuse();
    }
    return *id;
}

QUrl DatabricksStatementClient::chunkURL(const DatabricksClient &client, const QString &link,
                                         const QString &statementID)
{
    const auto outside = [] { return DatabricksError::malformed(u"a result chunk points outside the statement"_s); };
    // Looked at as written, before any reading of it as an address decodes
    // an escaped dot or slash.
    const qsizetype queryAt = link.indexOf(u'?');
    // For a link ending in "/chunks/1?row_offset=500", the path keeps everything before the "?"
    // and the query becomes "row_offset=500". The two parts follow different character rules
    // below.
    const QString path = queryAt < 0 ? link : link.left(queryAt);
    const QString query = queryAt < 0 ? QString() : link.mid(queryAt + 1);
    const QString prefix = u"/api/2.0/sql/statements/"_s + statementID + u"/result/chunks/"_s;
    // The prefix holds this statement's own id, so a link to another statement's chunks fails
    // here. A path equal to the prefix names no chunk and fails too.
    if (!path.startsWith(prefix) || path.size() == prefix.size())
        throw outside();
    for (const QChar c : path) {
        const char16_t u = c.unicode();
        const bool plain = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
                           || u == u'-' || u == u'_' || u == u'.' || u == u'/';
        if (!plain)
            throw outside(); // "%", "\", ":", "#", "@" and the like
    }
    // Dots and slashes pass the character loop one by one; this refuses the combinations that a
    // URL reader could fold into a different path.
    if (path.contains(u".."_s) || path.contains(u"//"_s) || path.contains(u"/./"_s) || path.endsWith(u"/."_s))
        throw outside();
    // The query may hold "%" escapes, unlike the path. A "#" would start a fragment, and spaces,
    // control characters and non-ASCII are refused.
    for (const QChar c : query) {
        if (c == u'#' || c == u'\\' || c.unicode() <= 0x20 || c.unicode() >= 0x7F)
            throw outside();
    }
    QString text = client.base().toString();
    // The path begins with a slash, so any slash ending the base is dropped to avoid a double one.
    while (text.endsWith(u'/'))
        text.chop(1);
    text += path;
    if (!query.isEmpty())
        text += u'?' + query;
    const QUrl url(text, QUrl::StrictMode);
    // The finished address is read back and compared: host and port must be the client's, and the
    // path must be exactly the text checked above. A base with a path of its own would fail this
    // comparison.
    if (!url.isValid() || url.host() != client.base().host() || url.port() != client.base().port()
        || url.path(QUrl::FullyEncoded) != path)
        throw outside();
    return url;
}

namespace {

JSONValue databricksJSON(const HTTPReply &reply)
{
    std::optional<JSONValue> root = JSONValue::parse(reply.body);
    if (!root || !root->isObject())
        throw HTTPFetchError::unreadable(u"Databricks's answer is not JSON"_s);
    return std::move(*root);
}

// Treats an absent member, a null one and a parent that is not an object alike, as nullptr. The
// pointer leads into the given object, so it must not be used after that object is replaced.
const JSONValue *databricksMember(const JSONValue &object, QStringView name)
{
    if (!object.isObject())
        return nullptr;
    const JSONValue *member = object.member(name);
    return member && !member->isNull() ? member : nullptr;
}

// Absent or null gives nullopt, but a member of another type throws. The path serves the error
// message and takes no part in the lookup.
std::optional<QString> databricksText(const JSONValue &object, QStringView name, const QString &path)
{
    const JSONValue *member = databricksMember(object, name);
    if (!member)
        return std::nullopt;
    if (!member->isString())
        throw HTTPFetchError::unreadable(u"Databricks's answer has an unexpected "_s + path);
    return member->stringValue();
}

// The rows of a chunk ("data_array"), appended to `rows` up to `room` rows
// more; the rest are counted in `extra`.
void databricksRows(const JSONValue &chunk, QList<ResultRow> &rows, qint64 &seen, const QString &path)
{
    // A chunk without data_array adds no rows and is not an error.
    const JSONValue *data = databricksMember(chunk, u"data_array");
    if (!data)
        return;
    if (!data->isArray())
        throw HTTPFetchError::unreadable(u"Databricks's answer has an unexpected "_s + path + u".data_array"_s);
    for (const JSONValue &row : data->arrayValue()) {
        // The index in the message is the running count over all chunks: after a first chunk of
        // 500 rows, a bad third row in the next is reported as 502.
        if (!row.isArray())
            throw HTTPFetchError::unreadable(u"Databricks's answer has an unexpected "_s + path
                                             + u".data_array["_s + QString::number(seen) + u"]"_s);
        // Counts rows that are not kept as well, so the caller can stop following links. Two
        // chunks of 6,000 rows would leave seen at 12,000 and rows at 10,001.
        ++seen;
        // The test is ">" so that one row beyond maxRows is stored. Later rows are counted without
        // their cells being read or checked.
        if (rows.size() > DatabricksStatementClient::maxRows)
            continue;
        ResultRow out;
        out.reserve(row.size());
        for (const JSONValue &cell : row.arrayValue()) {
            if (cell.isNull())
                out.append(std::nullopt);
            else if (cell.isString())
                out.append(cell.stringValue());
            else
                throw HTTPFetchError::unreadable(u"Databricks's answer has an unexpected "_s + path
                                                 + u".data_array cell"_s);
        }
        rows.append(std::move(out));
    }
}

} // namespace

void DatabricksStatementClient::cancel(const QString &statementID) const
{
    // m_cancelling holds one thread, so an earlier cancel is waited for before its slot is reused.
    finishCancelling();
    DatabricksClient client = m_client;
    const QUrl url = client.url(QStringList{u"api"_s, u"2.0"_s, u"sql"_s, u"statements"_s, statementID, u"cancel"_s});
    // The thread owns copies of the client and the address and does not touch this object's
    // members.
    m_cancelling = std::make_unique<std::thread>([client = std::move(client), url] {
        // Its own short deadline, outside the check's: a cancelled check
        // still cancels its statement, and the join stays bounded.
        CheckScope scope(std::chrono::milliseconds(10'000));
        // An exception leaving a thread's function would terminate the process, so none may pass
        // this block.
        try {
            client.post(url, QByteArrayLiteral("{}"), std::nullopt);
        } catch (...) {
            // Nothing waits for the outcome.
        }
    });
}

ResultSet DatabricksStatementClient::execute(const Statement &statement) const
{
    const QString hint =
        u"You need Can use on warehouse "_s + statement.warehouseId + u"; pick another in Advanced."_s;
    const QString subject = u"warehouse "_s + statement.warehouseId;
    // Taken before the submission, so the service's own wait of up to 20 s counts towards the 180
    // s budget.
    const QDateTime start = m_now();

    JSONValue reply;
    try {
        const QUrl url = m_client.url(QStringList{u"api"_s, u"2.0"_s, u"sql"_s, u"statements"_s});
        reply = databricksJSON(m_client.post(url, statement.json(), subject));
    } catch (const DatabricksError &error) {
        // The warehouse hint is added to a refusal of permission; other errors pass on as they
        // came.
        if (error.kind() == DatabricksErrorKind::notAllowed)
            throw error.withHint(hint);
        throw;
    }

    double pause = 0.5;
    for (;;) {
        // Points into reply, which is replaced at the end of each round, so status has to be
        // looked up afresh every time.
        const JSONValue *status = databricksMember(reply, u"status");
        const std::optional<QString> state =
            status ? databricksText(*status, u"state", u"status.state"_s) : std::nullopt;
        if (!state)
            throw DatabricksError::malformed(u"the statement has no state"_s);
        if (*state == u"SUCCEEDED"_s)
            return result(reply);
        if (*state == u"FAILED"_s) {
            const JSONValue *failure = databricksMember(*status, u"error");
            std::optional<QString> message =
                failure ? databricksText(*failure, u"message", u"status.error.message"_s) : std::nullopt;
            // An empty message is replaced like a missing one, so the error has some text to show.
            if (!message || message->isEmpty())
                message = u"The statement failed."_s;
            throw DatabricksError::sql(m_client.redact(*message),
                                       databricksText(*status, u"sql_state", u"status.sql_state"_s));
        }
        // Any other state counts as an end without a result: CANCELED, for instance, is reported
        // as "canceled". No cancel is sent, as nothing is waited for any more.
        if (*state != u"PENDING"_s && *state != u"RUNNING"_s)
            throw DatabricksError::statementEnded(state->toLower());

        // The id is needed from here on, for both the poll and the cancel, so it is checked before
        // either can be tried.
        const QString id = valid(databricksText(reply, u"statement_id", u"statement_id"_s));
        // Checked before each pause, not during it. A poll begun just under 180,000 ms still runs,
        // so the total can pass the budget by that pause and request.
        if (start.msecsTo(m_now()) >= qint64(budgetSeconds * 1000)) {
            cancel(id);
            throw DatabricksError::timedOut();
        }
        // A cancelled pause, a failed request and an unreadable answer all end the run; a failed
        // poll is not tried again here.
        try {
            m_pause(pause);
            const QUrl url = m_client.url(QStringList{u"api"_s, u"2.0"_s, u"sql"_s, u"statements"_s, id});
            reply = databricksJSON(m_client.get(url, std::nullopt));
        } catch (...) {
            // Given up while it may still run: the warehouse stops it.
            cancel(id);
            throw;
        }
        // Polls start about 0.5, 1.5, 3.5, 7.5 and then every 4 s after the first reply, plus the
        // time the requests take.
        pause = std::min(pause * 2, 4.0);
    }
}

ResultSet DatabricksStatementClient::result(const JSONValue &reply) const
{
    const JSONValue *manifest = databricksMember(reply, u"manifest");
    const JSONValue *schema = manifest ? databricksMember(*manifest, u"schema") : nullptr;
    const JSONValue *columnList = schema ? databricksMember(*schema, u"columns") : nullptr;
    // Columns are required even when there are no rows. Past this check manifest is known to be
    // non-null, which the later uses of *manifest rely on.
    if (!columnList || !columnList->isArray())
        throw DatabricksError::malformed(u"the result has no column list"_s);
    QList<ResultColumn> columns;
    for (qsizetype i = 0; i < columnList->size(); ++i) {
        const JSONValue &column = columnList->arrayValue().at(i);
        const QString path = u"manifest.schema.columns["_s + QString::number(i) + u"]"_s;
        const std::optional<QString> name = databricksText(column, u"name", path + u".name"_s);
        if (!name)
            throw HTTPFetchError::unreadable(u"Databricks's answer has no "_s + path + u".name"_s);
        const std::optional<QString> type = databricksText(column, u"type_name", path + u".type_name"_s);
        // A column without a type name is taken as text and becomes "databricks:string".
        columns.append(ResultColumn(*name, u"databricks:"_s + type.value_or(u"string"_s)));
    }
    // chunkURL() builds its prefix from this id, so it must be checked first.
    const QString id = valid(databricksText(reply, u"statement_id", u"statement_id"_s));

    QList<ResultRow> rows;
    qint64 seen = 0;
    std::optional<QString> link;
    if (const JSONValue *first = databricksMember(reply, u"result")) {
        databricksRows(*first, rows, seen, u"result"_s);
        link = databricksText(*first, u"next_chunk_internal_link", u"result.next_chunk_internal_link"_s);
    }
    // Stops at the last chunk or once 10,000 rows were seen. With chunks of 4,000 rows it stops
    // after the third, at 12,000.
    while (link && seen < maxRows) {
        const QUrl url = chunkURL(m_client, *link, id);
        const JSONValue chunk = databricksJSON(m_client.get(url, std::nullopt));
        databricksRows(chunk, rows, seen, u"chunk"_s);
        link = databricksText(chunk, u"next_chunk_internal_link", u"next_chunk_internal_link"_s);
    }
    // A link still set here means the row limit ended the loop, so the result is incomplete even
    // if exactly 10,000 rows were read.
    const bool leftUnread = link.has_value();

    bool serviceCut = false;
    std::optional<qint64> expected;
    if (const JSONValue *truncated = databricksMember(*manifest, u"truncated"))
        serviceCut = truncated->isBool() && truncated->boolValue();
    // The announced total is read only when the service did not cut the result. A missing total
    // leaves expected empty, while one that is not a whole number is an error.
    if (!serviceCut) {
        if (const JSONValue *total = databricksMember(*manifest, u"total_row_count")) {
            expected = total->isNumber() ? Text::parseInteger(total->numberValue()) : std::nullopt;
            if (!expected)
                throw HTTPFetchError::unreadable(u"Databricks's answer has an unexpected manifest.total_row_count"_s);
        }
    }
    // A result the service says it cut is marked so, however few rows came.
    ResultPages pages{maxRows, std::move(rows), leftUnread || serviceCut};
    try {
        return pages.result(columns, expected);
    } catch (const ResultPages::Mismatch &mismatch) {
        throw DatabricksError::malformed(mismatch.description());
    }
}
