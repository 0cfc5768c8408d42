/*
 * Submits a statement by POST, polls its handle by GET until the status is 200, then gathers the
 * remaining partitions into one ResultSet. Each exchange goes through send, which decodes the body
 * and pairs it with the HTTP status; execute judges that status, and errorFor turns a failing one
 * into an SQLAPIError. The error keeps a case with loose status, text and detail values, from
 * which message() and checkCategory() derive their answers. One deadline, set once the submission
 * has returned, bounds both polling and partition reads.
 */
#include "SQL/SnowflakeSQLAPIClient.h"

#include "Support/Redaction.h"

#include "Connectors/SQLWarehouses.h"
#include "Support/Cancellation.h"
#include "Support/URLError.h"
#include "Transports/HTTP.h"
#include "Support/JSONValue.h"

#include <QtCore/QUuid>

#include <algorithm>

namespace {

// What every answer (submission, poll, partition) may carry; every key is
// optional and a JSON null counts as absent.
struct StatementResponse {
    struct RowType {
        QString name;
        QString type;
    };
    // An unset member means the key was absent or null. An empty rowType array is different: it
    // gives an empty list, which execute accepts as a column list.
    struct Metadata {
        std::optional<qint64> numRows;
        std::optional<QList<RowType>> rowType;
        std::optional<qsizetype> partitions; // entries of "partitionInfo"
    };

    std::optional<QString> message;
    std::optional<QString> sqlState;
    std::optional<QString> statementHandle;
    std::optional<Metadata> metadata;
    // A cell is text or null whatever its column's type, so a number arrives as a string and the
    // type name in rowType describes it.
    std::optional<QList<ResultRow>> data;

    // Nothing when the body is not such an answer (not JSON, not an object,
    // a key of the wrong type, a cell that is neither text nor null).
    static std::optional<StatementResponse> decode(const QByteArray &body)
    {
        const std::optional<JSONValue> json = JSONValue::parse(body);
        if (!json || !json->isObject())
            return std::nullopt;
        // The readers report a wrong kind by throwing, so the single catch below turns a mismatch
        // at whatever depth into an empty result. The half-filled answer is dropped with it.
        try {
            const JsonReader root(*json);
            StatementResponse r;
            r.message = root.member(u"message").optionalString();
            r.sqlState = root.member(u"sqlState").optionalString();
            r.statementHandle = root.member(u"statementHandle").optionalString();
            const JsonReader meta = root.member(u"resultSetMetaData");
            // Missing metadata is no failure at this point. A 202 answer needs just its handle;
            // execute insists on the column list once the status is 200.
            if (!meta.isNull()) {
                meta.requireKind(JSONValue::Kind::object, u"an object");
                Metadata m;
                m.numRows = meta.member(u"numRows").optionalInteger();
                const JsonReader rowType = meta.member(u"rowType");
                if (!rowType.isNull()) {
                    rowType.requireKind(JSONValue::Kind::array, u"an array");
                    QList<RowType> types;
                    for (qsizetype i = 0; i < rowType.size(); ++i) {
                        const JsonReader entry = rowType.element(i);
                        entry.requireKind(JSONValue::Kind::object, u"an object");
                        types.append({entry.member(u"name").string(), entry.member(u"type").string()});
                    }
                    m.rowType = types;
                }
                const JsonReader partitions = meta.member(u"partitionInfo");
                if (!partitions.isNull()) {
                    partitions.requireKind(JSONValue::Kind::array, u"an array");
                    for (qsizetype i = 0; i < partitions.size(); ++i)
                        partitions.element(i).requireKind(JSONValue::Kind::object, u"an object");
                    // The entries are checked to be objects, but only their number is kept. Three
                    // entries mean that partitions 1 and 2 remain to be fetched, since the first
                    // one comes with the answer itself.
                    m.partitions = partitions.size();
                }
                r.metadata = m;
            }
            const JsonReader data = root.member(u"data");
            // An absent key leaves data unset, while an empty array gives an empty list. For later
            // partitions execute depends on the difference: unset is an error, empty is a page
            // with no rows.
            if (!data.isNull()) {
                data.requireKind(JSONValue::Kind::array, u"an array");
                QList<ResultRow> rows;
                rows.reserve(data.size());
                for (qsizetype i = 0; i < data.size(); ++i) {
                    const JsonReader row = data.element(i);
                    row.requireKind(JSONValue::Kind::array, u"an array");
                    ResultRow cells;
                    cells.reserve(row.size());
                    for (qsizetype j = 0; j < row.size(); ++j)
                        cells.append(row.element(j).optionalString());
                    rows.append(std::move(cells));
                }
                r.data = std::move(rows);
            }
            return r;
        } catch (const QuenlarkError &) {
            return std::nullopt;
        }
    }
};

// The payload may be entirely empty when the status is a failing one, because an error body need
// not be readable. Code that uses a payload member has to test it first.
struct Reply {
    int status = 0;
    StatementResponse payload;
};

// The token whole, and any long run of it, since a server echoing a token
// may cut it or wrap it in other text.
QString redacted(const QString &text, const AccessToken &token)
{
    return Redaction::redacted(text, token.secret);
}

std::optional<QString> redacted(const std::optional<QString> &text, const AccessToken &token)
{
    // Keeps absent text absent instead of making it empty, since message() adds the server's text
    // whenever a value is present.
    if (!text)
        return std::nullopt;
    return redacted(*text, token);
}

// Accepts exactly 36 characters: ASCII hex digits with hyphens at offsets 8, 13, 18 and 23.
// Slashes, dots and percent signs therefore fail, as do digits from other scripts. The UUID's
// version and variant are not looked at.
bool isUUID(QStringView text)
{
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return false;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            return false;
        }
    }
    return true;
}

// The handle is used as one path component, so nothing but a UUID may reach
// the request path.
QString validHandle(const StatementResponse &payload)
{
    // Thrown for a 202 answer without a usable handle, and for a finished one that announces more
    // than one partition. A finished answer with a single partition does not come through here, so
    // its handle may be missing.
    if (!payload.statementHandle || !isUUID(*payload.statementHandle))
        throw SQLAPIError::malformedResponse(QStringLiteral("missing or invalid statement handle"));
    return *payload.statementHandle;
}

// Replaces the whole path of the base and keeps its scheme, host and port, so polling and
// partition requests go to the same server as the submission.
QUrl withPath(const QUrl &base, const QString &path)
{
    QUrl url = base;
    url.setPath(path);
    return url;
}

// Replaces an existing query rather than adding to it. The value is not escaped, so it must hold
// no character with a meaning in a query; the callers pass a UUID or a decimal number.
QUrl withQuery(QUrl url, const QString &name, const QString &value)
{
    url.setQuery(name + u'=' + value);
    return url;
}

QByteArray statementBody(const StatementRequest &request)
{
    JSONObject body;
    body.insert(QStringLiteral("statement"), JSONValue::fromString(request.statement));
    body.insert(QStringLiteral("timeout"), JSONValue::fromInteger(request.timeoutSeconds));
    // An unset option is left out of the body altogether rather than sent as null or as empty
    // text.
    auto optional = [&body](const char *key, const std::optional<QString> &value) {
        if (value)
            body.insert(QString::fromLatin1(key), JSONValue::fromString(*value));
    };
    optional("warehouse", request.warehouse);
    optional("role", request.role);
    optional("database", request.database);
    optional("schema", request.schema);
    // Session parameters travel in an object of their own. The query tag is sent with each
    // statement, the time zone only when the request names one.
    JSONObject parameters;
    parameters.insert(QStringLiteral("query_tag"), JSONValue::fromString(request.queryTag));
    if (request.timeZone)
        parameters.insert(QStringLiteral("timezone"), JSONValue::fromString(*request.timeZone));
    body.insert(QStringLiteral("parameters"), JSONValue::fromObject(std::move(parameters)));
    return JSONValue::fromObject(std::move(body)).data(JSONFormat::compact);
}

// Expects a status the caller has already refused. Both the message and the SQLSTATE are server
// text, so both are redacted before they go into the error.
SQLAPIError errorFor(const Reply &reply, const AccessToken &token)
{
    const std::optional<QString> message = redacted(reply.payload.message, token);
    const int status = reply.status;
    if (status >= 300 && status <= 399)
        return SQLAPIError::redirected(status);
    switch (status) {
    case 401: return SQLAPIError::unauthorized(message);
    case 403: return SQLAPIError::forbidden(message);
    case 408: return SQLAPIError::timedOut();
    case 422:
        return SQLAPIError::sql(message.value_or(QStringLiteral("The statement failed.")),
                                redacted(reply.payload.sqlState, token));
    case 429:
    case 503:
    case 504: return SQLAPIError::throttled(status);
    // Also takes a 404 on a poll or a partition, which says nothing about the account, and a 202
    // for a partition, where execute accepts 200 alone.
    default: return SQLAPIError::http(status, message);
    }
}

} // namespace

// MARK: - Errors

SQLAPIError SQLAPIError::unauthorized(std::optional<QString> message)
{
    SQLAPIError e(Case::unauthorized);
    e.m_text = std::move(message);
    return e;
}

SQLAPIError SQLAPIError::forbidden(std::optional<QString> message)
{
    SQLAPIError e(Case::forbidden);
    e.m_text = std::move(message);
    return e;
}

SQLAPIError SQLAPIError::sql(QString message, std::optional<QString> sqlState)
{
    // Uses both text slots: the server's message in m_text and the SQLSTATE in m_detail, which
    // message() joins as "text (SQLSTATE code)".
    SQLAPIError e(Case::sql);
    e.m_text = std::move(message);
    e.m_detail = std::move(sqlState);
    return e;
}

SQLAPIError SQLAPIError::throttled(int status)
{
    SQLAPIError e(Case::throttled);
    e.m_status = status;
    return e;
}

SQLAPIError SQLAPIError::redirected(int status)
{
    SQLAPIError e(Case::redirected);
    e.m_status = status;
    return e;
}

SQLAPIError SQLAPIError::accountNotFound(QString host)
{
    // The host goes into m_text, the slot other cases use for a message. What m_text means
    // therefore depends on m_case.
    SQLAPIError e(Case::accountNotFound);
    e.m_text = std::move(host);
    return e;
}

SQLAPIError SQLAPIError::http(int status, std::optional<QString> message)
{
    SQLAPIError e(Case::http);
    e.m_status = status;
    e.m_text = std::move(message);
    return e;
}

SQLAPIError SQLAPIError::malformedResponse(QString text)
{
    SQLAPIError e(Case::malformedResponse);
    e.m_text = std::move(text);
    return e;
}

SQLAPIError SQLAPIError::transport(QString text)
{
    SQLAPIError e(Case::transport);
    e.m_text = std::move(text);
    return e;
}

SQLAPIError SQLAPIError::timedOut()
{
    return SQLAPIError(Case::timedOut);
}

// Builds the sentence from the case and the stored parts. Nothing is redacted here, so text must
// be clean of the token before it reaches a factory function.
QString SQLAPIError::message() const
{
    // Cases whose text is optional test m_text itself, so a missing message leaves no trailing
    // blank or colon: HTTP 500 without text reads "HTTP 500".
    const QString text = m_text.value_or(QString());
    const QString status = QString::number(m_status);
    switch (m_case) {
    case Case::unauthorized: {
        const QString sentence = QStringLiteral("Snowflake rejected the token (expired, revoked, wrong role, or the "
                                                "user has no network policy).");
        return m_text ? QString(sentence + u' ' + text) : sentence;
    }
    case Case::forbidden: {
        const QString sentence = QStringLiteral("Snowflake refused the request (403).");
        return m_text ? QString(sentence + u' ' + text) : sentence;
    }
    case Case::sql:
        return m_detail ? QString(text + QStringLiteral(" (SQLSTATE ") + *m_detail + u')') : text;
    case Case::throttled:
        return QStringLiteral("Snowflake is busy (HTTP ") + status + QStringLiteral("); backing off.");
    case Case::redirected:
        return QStringLiteral("The server answered with a redirect (HTTP ") + status
            + QStringLiteral("); it is not followed, so the token stays with the configured host.");
    case Case::accountNotFound:
        return QStringLiteral("No Snowflake account answers at ") + text
            + QStringLiteral(". Check the account identifier: orgname-accountname, as in your Snowflake address.");
    case Case::http:
        return m_text ? QString(QStringLiteral("HTTP ") + status + QStringLiteral(": ") + text)
                      : QString(QStringLiteral("HTTP ") + status);
    case Case::malformedResponse:
        return QStringLiteral("Unexpected response from Snowflake: ") + text;
    case Case::transport:
        return text;
    case Case::timedOut:
        return QStringLiteral("The statement did not finish in time.");
    }
    // Each listed case returns above. Without a default label the compiler can warn when a new
    // case is added but not handled.
    return {};
}

CheckErrorCategory SQLAPIError::checkCategory() const
{
    switch (m_case) {
    case Case::unauthorized: return CheckErrorCategory::auth;
    case Case::forbidden: return CheckErrorCategory::permission;
    case Case::sql: return CheckErrorCategory::query;
    case Case::throttled: return CheckErrorCategory::rateLimited;
    case Case::redirected: return CheckErrorCategory::server;
    case Case::accountNotFound: return CheckErrorCategory::configuration;
    // The one case whose category depends on the stored status; the others follow from the case
    // alone.
    case Case::http: return checkCategoryOfHTTPStatus(m_status);
    case Case::malformedResponse: return CheckErrorCategory::server;
    case Case::transport: return CheckErrorCategory::network;
    case Case::timedOut: return CheckErrorCategory::timeout;
    }
    return CheckErrorCategory::other;
}

// MARK: - Client

QString SQLAPIClient::userAgent()
{
    return QStringLiteral("Quenlark/0.1.0");
}

SQLAPIClient::SQLAPIClient(std::shared_ptr<HTTPFetching> fetcher, Pause pause, NowFunction now)
    : m_fetcher(std::move(fetcher)), m_pause(std::move(pause)), m_now(std::move(now))
{
}

std::shared_ptr<SQLAPIClient> SQLAPIClient::makeDefault()
{
    // The pause and the clock come from the constructor's defaults, so only the fetcher is chosen
    // here.
    return std::make_shared<SQLAPIClient>(std::make_shared<URLSessionFetcher>(60.0));
}

SQLAPIClient::Pause SQLAPIClient::defaultPause()
{
    return [](double seconds) { Cancellation::sleep(seconds); };
}

namespace {

// One exchange. The token goes only into the Authorization header, and any
// error text built from the transport is cleaned of it.
Reply send(HTTPFetching &fetcher, const QUrl &url, const QByteArray *body, const AccessToken &token)
{
    // Checked before each request, so a cancelled check stops between polls and between partitions
    // without starting another exchange.
    Cancellation::checkCancelled();
    HTTPHeaders headers{
        {QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token.secret},
        {QStringLiteral("X-Snowflake-Authorization-Token-Type"), QStringLiteral("PROGRAMMATIC_ACCESS_TOKEN")},
        {QStringLiteral("Accept"), QStringLiteral("application/json")},
        {QStringLiteral("User-Agent"), SQLAPIClient::userAgent()},
    };
    // A null body means GET, any other pointer means POST. The content type is declared only when
    // there is content.
    if (body)
        headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    HTTPReply http;
    try {
        // The order of the handlers matters. Cancellation passes through first, in both its forms,
        // so that the broader handlers below cannot report it as a network failure.
        http = body ? fetcher.post(url, headers, *body) : fetcher.get(url, headers);
    } catch (const CancellationError &) {
        throw;
    } catch (const URLError &e) {
        if (e.code() == URLError::Code::cancelled)
            throw CancellationError();
        throw SQLAPIError::transport(redacted(e.message(), token));
    } catch (const HTTPFetchError &e) {
        // An unreadable reply means that something answered, so it counts as a malformed response
        // and not as a transport failure.
        if (e.kind() == HTTPFetchError::Kind::unreadable)
            throw SQLAPIError::malformedResponse(redacted(e.detail().value_or(QStringLiteral("not an HTTP response")), token));
        throw SQLAPIError::transport(redacted(e.message(), token));
    } catch (const QuenlarkError &e) {
        throw SQLAPIError::transport(redacted(e.message(), token));
    } catch (const std::exception &e) {
        throw SQLAPIError::transport(redacted(QString::fromUtf8(e.what()), token));
    }
    Reply reply;
    reply.status = http.status;
    // An unreadable body is fatal only with 200 or 202, where its content is needed. With a
    // failing status the payload stays empty and the status decides: a 503 with an HTML page still
    // becomes a throttled error.
    if (auto payload = StatementResponse::decode(http.body))
        reply.payload = std::move(*payload);
    else if (http.status == 200 || http.status == 202)
        throw SQLAPIError::malformedResponse(QStringLiteral("the result could not be read"));
    return reply;
}

} // namespace

ResultSet SQLAPIClient::execute(const StatementRequest &request) const
{
    const AccessToken &token = request.connection.token;
    const QUrl statements = withPath(request.connection.endpoint.baseURL, QStringLiteral("/api/v2/statements"));
    // A fresh id for each call of execute, which sends the submission once and does not repeat it.
    const QString requestId = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    const QUrl submission = withQuery(statements, QStringLiteral("requestId"), requestId);
    const QByteArray body = statementBody(request);

    Reply reply = send(*m_fetcher, submission, &body, token);
    // Must come before the loop, where errorFor would report a plain HTTP 404. If the URL has no
    // host, the whole URL is named instead.
    if (reply.status == 404)
        throw SQLAPIError::accountNotFound(statements.host().isEmpty() ? statements.toString() : statements.host());

    // Counted from the return of the submission, not from its start. A time-out of 60 s gives
    // polling and partition reads 75 s together.
    const QDateTime deadline = m_now().addMSecs((request.timeoutSeconds + 15) * 1000);
    double pause = 0.5;
    // A statement that finishes at once answers 200 and skips the loop. Otherwise 202 means it is
    // still running, and any other status ends the call with an error.
    while (reply.status != 200) {
        if (reply.status != 202)
            throw errorFor(reply, token);
        // The handle is taken anew from the latest answer, so each 202 must carry a valid one, not
        // just the first.
        const QString handle = validHandle(reply.payload);
        // Checked before the pause, so the last pause and the poll after it may end somewhat past
        // the deadline.
        if (!(m_now() < deadline))
            throw SQLAPIError::timedOut();
        m_pause(pause);
        reply = send(*m_fetcher, withPath(statements, statements.path() + u'/' + handle), nullptr, token);
        // The waits run 0.5, 1, 2, 4 and then stay at 4 seconds.
        pause = std::min(pause * 2, 4.0);
    }

    const StatementResponse &done = reply.payload;
    if (!done.metadata || !done.metadata->rowType)
        throw SQLAPIError::malformedResponse(QStringLiteral("the result has no column list"));
    QList<ResultColumn> columns;
    for (const auto &type : *done.metadata->rowType)
        columns.append(ResultColumn(type.name, type.type));
    // These are the rows of partition 0. Absent data counts as no rows here, unlike in the later
    // partitions.
    QList<ResultRow> rows = done.data.value_or(QList<ResultRow>());

    bool stoppedEarly = false;
    const qsizetype partitions = done.metadata->partitions.value_or(0);
    // With no partition list, or a list of one, the rows above are the complete result and no
    // handle is needed.
    if (partitions > 1) {
        const QString handle = validHandle(done);
        const QUrl statementURL = withPath(statements, statements.path() + u'/' + handle);
        for (qsizetype number = 1; number < partitions; ++number) {
            // Tested before a page is fetched, and pages are appended whole, so the list can pass
            // the cap. With five partitions of 4,000 rows it grows to 8,000 and 12,000, then stops
            // before partition 3 with stoppedEarly set.
            if (rows.size() >= maxRows) {
                stoppedEarly = true;
                break;
            }
            // Partition reads stay inside the statement's deadline, so an
            // answer announcing many (even empty) partitions cannot keep the
            // check making requests for ever.
            if (!(m_now() < deadline))
                throw SQLAPIError::timedOut();
            const Reply page = send(*m_fetcher, withQuery(statementURL, QStringLiteral("partition"), QString::number(number)),
                                    nullptr, token);
            if (page.status != 200)
                throw errorFor(page, token);
            if (!page.payload.data)
                throw SQLAPIError::malformedResponse(QStringLiteral("result page ") + QString::number(number)
                                                     + QStringLiteral(" came back without rows"));
            rows.append(*page.payload.data);
        }
    }

    // Gets the cap, the rows and whether partitions were left unread. The server's own row count
    // is handed over separately below, and a mismatch is reported as a malformed response.
    ResultPages pages{maxRows, std::move(rows), stoppedEarly};
    try {
        return pages.result(columns, done.metadata->numRows);
    } catch (const ResultPages::Mismatch &mismatch) {
        throw SQLAPIError::malformedResponse(mismatch.description());
    }
}
