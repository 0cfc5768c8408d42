/*
 * Runs one read-only statement over ClickHouse's HTTP interface and turns the JSON answer into a
 * ResultSet. ClickHouseServer::parse checks the typed address, ClickHouseAPI::client binds it to
 * the credentials, and query posts the statement, looks for an exception hidden in the reply and
 * hands the body to result. There each column gets a ClickHouseType, which names its result type
 * and converts its cells. Server exceptions, whether from a failed reply or from inside a body,
 * meet in ClickHouseError::exception, which picks the kind by the exception number.
 */
#include "Services/ClickHouse/ClickHouseClient.h"

#include "Connectors/SQLWarehouses.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

#include <QtCore/QRegularExpression>

#include <charconv>
#include <cmath>

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------- the error

const ClickHouseError::Rows &ClickHouseError::rows()
{
    // Each row ties a kind to its check category and to the function that words it. The table is
    // built on the first call and shared afterwards, so the functions capture nothing and read
    // only the error they are given.
    static const Rows table{
        noConnectorRow(),
        invalidRow(),
        unknownKindRow(),
        {Kind::passwordRefused, CheckErrorCategory::auth,
         [](const ClickHouseError &e) -> QString {
             return u"ClickHouse refused the user or the password: "_s + e.m_text;
         }},
        {Kind::notAllowed, CheckErrorCategory::permission,
         [](const ClickHouseError &e) -> QString {
             // The hint about system tables is added only when the server's text mentions
             // "system.", because a refusal on an ordinary table calls for a different grant.
             return u"Signed in, but not allowed: "_s + e.m_text
                    + (e.m_text.contains(u"system."_s)
                           ? u" Health monitors read ClickHouse's system tables: ask an admin for that grant, or use "_s
                             u"a user that has it."_s
                           : QString());
         }},
        {Kind::noDatabase, CheckErrorCategory::notFound, textSentence},
        {Kind::readOnly, CheckErrorCategory::query,
         [](const ClickHouseError &e) -> QString {
             return u"Monitors only read (readonly=1); the server refused a write: "_s + e.m_text;
         }},
        {Kind::throttled, CheckErrorCategory::rateLimited,
         [](const ClickHouseError &e) -> QString {
             return u"ClickHouse is busy: "_s + e.m_text + u" The next check will try again."_s;
         }},
        {Kind::timedOut, CheckErrorCategory::timeout,
         [](const ClickHouseError &e) -> QString {
             return u"The query ran past its time and was stopped: "_s + e.m_text;
         }},
        {Kind::unavailable, CheckErrorCategory::server,
         [](const ClickHouseError &e) -> QString {
             return u"ClickHouse is not answering yet (HTTP "_s + QString::number(e.m_status)
                    + u"): the service may be starting or waking from idle. The next check will try again."_s;
         }},
        {Kind::sql, CheckErrorCategory::query, textSentence},
        {Kind::malformed, CheckErrorCategory::server,
         [](const ClickHouseError &e) -> QString {
             return u"Unexpected answer from ClickHouse: "_s + e.m_text + u"."_s;
         }},
        {Kind::server, std::nullopt,
         [](const ClickHouseError &e) -> QString {
             return u"ClickHouse answered HTTP "_s + QString::number(e.m_status)
                    + (e.m_said ? u": "_s + *e.m_said : u"."_s);
         }},
        {Kind::notClickHouse, CheckErrorCategory::configuration,
         [](const ClickHouseError &) -> QString {
             return u"No ClickHouse HTTP interface answered at this address. Use the HTTPS address and port of the "_s
                    u"service (ClickHouse Cloud: Connect \u203A HTTPS, port 8443), not the native protocol's port "_s
                    u"9000 or 9440."_s;
         }},
    };
    return table;
}

// Strips the exception head and the trailing version note, so "Code: 60. DB::Exception: No such
// table. (version 1.2 (official build))" becomes "No such table.". Each part is optional, and text
// with neither is only trimmed. The number is lost here, so code must read the untidied text.
QString ClickHouseError::tidy(const QString &text)
{
    static const QRegularExpression head(u"^Code: \\d+\\. DB::Exception: "_s);
    // The inner group allows one nested pair of parentheses, as in "(version 1.2 (official
    // build))". The anchor at the end keeps a version mentioned earlier in the message.
    static const QRegularExpression version(u"\\s*\\(version [^()]*(\\([^()]*\\))?[^()]*\\)\\s*$"_s);
    QString tidied = Text::trimmedWhitespaceAndNewlines(text);
    const QRegularExpressionMatch first = head.match(tidied);
    if (first.hasMatch())
        tidied.remove(first.capturedStart(), first.capturedLength());
    const QRegularExpressionMatch note = version.match(tidied);
    if (note.hasMatch())
        tidied.remove(note.capturedStart(), note.capturedLength());
    return tidied;
}

std::optional<qint64> ClickHouseError::code(QStringView text)
{
    static const QRegularExpression pattern(u"Code: \\d+"_s);
    const QRegularExpressionMatch match = pattern.match(text.toString());
    if (!match.hasMatch())
        return std::nullopt;
    // "Code: " is six characters, so a match of "Code: 497" leaves "497" to parse.
    return Text::parseInteger(match.capturedView().mid(6));
}

std::optional<QString> ClickHouseError::message(QByteArrayView body)
{
    const QString text = QString::fromUtf8(body);
    // The prefix must be the very first characters of the body; anything else, such as a proxy's
    // HTML page, is not taken for a ClickHouse message.
    if (!text.startsWith(u"Code: "_s))
        return std::nullopt;
    return tidy(text);
}

// Picks the error kind from the exception number. An absent or unlisted number becomes a plain sql
// error, so the server's message still reaches the user. The message is expected to be tidied
// already, since it goes into the sentences as it is.
ClickHouseError ClickHouseError::exception(std::optional<qint64> code, const QString &message)
{
    if (!code)
        return sql(message);
    switch (*code) {
    case 81:
        return noDatabase(message);
    case 159:
        return timedOut(message);
    case 164:
        // One number covers two cases here: a statement that tries to change a setting, which the
        // user can mend by removing a clause, and a real write. Only the message text tells them
        // apart.
        if (message.contains(u"Cannot modify"_s))
            return invalid(u"Monitors run read-only (readonly=1), which cannot change a setting: remove the SETTINGS "_s
                           u"clause. "_s
                           + message);
        return readOnly(message);
    case 192:
    case 193:
    case 194:
    case 516:
        return passwordRefused(message);
    case 201:
    case 202:
        return throttled(message);
    case 497:
        return notAllowed(message);
    default:
        return sql(message);
    }
}

// Classifies a failed reply in order of how much is known: first the server's own message, then
// the kind HTTP already assigned, then the bare status. With a message present the HTTP status is
// ignored, so a 403 carrying exception 497 becomes notAllowed and not passwordRefused.
RESTError<ClickHouseError> ClickHouseError::failure(const HTTPReply &reply, const HTTPFetchError &classified,
                                                    const std::optional<QString> &said, const std::optional<QString> &,
                                                    const RESTRedactor &redact)
{
    if (said) {
        std::optional<qint64> number;
        if (const auto header = reply.header(u"X-ClickHouse-Exception-Code"))
            number = Text::parseInteger(*header, true);
        // The header's number wins; the body is searched only when the header is absent or does
        // not parse. The number stands at the start of the text, so 64 bytes are enough.
        if (!number)
            number = code(QString::fromUtf8(reply.body.left(64)));
        return exception(number, *said);
    }
    const QString status = QString::number(reply.status);
    switch (classified.kind()) {
    case HTTPFetchError::Kind::unauthorized:
    case HTTPFetchError::Kind::forbidden:
        return passwordRefused(u"the server refused the sign-in (HTTP "_s + status + u")."_s);
    case HTTPFetchError::Kind::rateLimited: {
        QString text = u"too many requests"_s;
        if (const auto after = reply.header(u"retry-after"))
            text += u" (retry after "_s + *after + u")"_s;
        return throttled(text + u"."_s);
    }
    case HTTPFetchError::Kind::notFound:
        return notClickHouse();
    default:
        break;
    }
    if (reply.status == 502 || reply.status == 503 || reply.status == 504)
        return unavailable(reply.status);
    // The raw body is shown only as a last resort, so it is cut to 300 bytes and redacted before
    // it enters the error. An empty body or one starting with "<", as markup does, would not read
    // as a sentence, and the status is then reported alone.
    const QString start = Text::trimmedWhitespaceAndNewlines(redact(QString::fromUtf8(reply.body.left(300))));
    if (start.isEmpty() || start.startsWith(u'<'))
        return server(reply.status, std::nullopt);
    return server(reply.status, start);
}

// ---------------------------------------------------------------- the server address

namespace {

QString clickHouseAloneSentence()
{
    return u"Enter the server's address alone, like "_s + ClickHouseNames::exampleAddress()
           + u"; the database and the user have their own fields."_s;
}

const QString &clickHousePortSentence()
{
    static const QString sentence = u"The port is a number from 1 to 65535."_s;
    return sentence;
}

// Gives nothing for text that is not a number and for values outside the range, such as 0 or
// 65536. The range check comes before the cast, so narrowing to int cannot lose digits.
std::optional<int> clickHousePort(QStringView text)
{
    const auto number = Text::parseInteger(text, true);
    if (!number || *number < 1 || *number > 65535)
        return std::nullopt;
    return int(*number);
}

} // namespace

ClickHouseServer ClickHouseServer::parse(const std::optional<QString> &addressText,
                                         const std::optional<QString> &portText)
{
    QString text = Text::trimmedWhitespaceAndNewlines(addressText.value_or(QString()));
    if (text.isEmpty())
        throw ClickHouseError::invalid(u"Enter the server's address, like "_s + ClickHouseNames::exampleAddress()
                                       + u"."_s);
    ClickHouseServer server;
    // Without "://" the server keeps the isSecure value it was constructed with. The scheme is
    // compared in lower case, so "HTTPS" is accepted.
    const qsizetype schemeEnd = text.indexOf(u"://"_s);
    if (schemeEnd >= 0) {
        const QString scheme = text.left(schemeEnd).toLower();
        if (scheme == u"https"_s)
            server.isSecure = true;
        else if (scheme == u"http"_s)
            server.isSecure = false;
        else
            throw ClickHouseError::invalid(u"The address starts with https:// (or http:// for a server on this "_s
                                           u"computer)."_s);
        text = text.mid(schemeEnd + 3);
    }
    // Finds where the host and port end: at the first slash, question mark or hash.
    qsizetype cut = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'/' || text[i] == u'?' || text[i] == u'#') {
            cut = i;
            break;
        }
    }
    if (cut >= 0) {
        // Only slashes may follow the host. "db/" and "db//" pass, while "db/sales" and
        // "db?user=x" are refused, so a typed database or user is reported and not silently
        // dropped.
        for (qsizetype i = cut; i < text.size(); ++i) {
            if (text[i] != u'/')
                throw ClickHouseError::invalid(clickHouseAloneSentence());
        }
        text.truncate(cut);
    }
    // This must come before the split at colons; otherwise "user:secret@db" would be read as host
    // "user" with a bad port.
    if (text.contains(u'@'))
        throw ClickHouseError::invalid(u"Enter the address without a user or password; they have their own fields."_s);

    QString host;
    std::optional<QString> portInAddress;
    // An IPv6 address needs brackets to carry a port: "[::1]:8123" splits into "[::1]" and "8123".
    // Other text after the bracket also goes to the port check, so "[::1]x" is refused there.
    const qsizetype close = text.indexOf(u']');
    if (text.startsWith(u'[') && close >= 0) {
        host = text.left(close + 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty())
            portInAddress = rest.startsWith(u':') ? rest.mid(1) : rest;
    } else if (text.count(u':') == 1) {
        // Exactly one colon means host and port. A bare "::1" has more than one and is kept whole
        // as the host below.
        const qsizetype colon = text.indexOf(u':');
        host = text.left(colon);
        portInAddress = text.mid(colon + 1);
    } else {
        host = text;
    }
    std::optional<int> addressPort;
    if (portInAddress) {
        addressPort = clickHousePort(*portInAddress);
        if (!addressPort)
            throw ClickHouseError::invalid(clickHousePortSentence());
    }
    // The host is stored without brackets and in lower case. isLocal and the pattern below rely on
    // that form, and address puts the brackets back.
    while (host.startsWith(u'['))
        host.remove(0, 1);
    while (host.endsWith(u']'))
        host.chop(1);
    host = host.toLower();
    // The first alternative admits IPv6 addresses; the second admits names and IPv4 addresses that
    // start and end with a letter or digit. "db-1" passes and "-db" fails. Both need at least one
    // character, so an empty host, as in ":8443", is refused too.
    static const QRegularExpression hostPattern(u"^([0-9a-f:]+|[a-z0-9]([a-z0-9.-]*[a-z0-9])?)$"_s);
    if (!hostPattern.match(host).hasMatch())
        throw ClickHouseError::invalid(u"\""_s + host + u"\" is not a host name or an IP address."_s);
    server.host = host;
    // The host must be set before this check, because isLocal compares server.host. Plain http is
    // accepted for this computer only.
    if (!server.isSecure && !server.isLocal())
        throw ClickHouseError::invalid(u"Use https: the password is sent to a server that is not on this computer "_s
                                       u"only over an encrypted connection."_s);

    std::optional<int> fieldPort;
    // A Port field of nothing but whitespace counts as not filled in and raises no error.
    if (portText && !Text::trimmedWhitespaceAndNewlines(*portText).isEmpty()) {
        fieldPort = clickHousePort(Text::trimmedSpacesAndTabs(*portText));
        if (!fieldPort)
            throw ClickHouseError::invalid(clickHousePortSentence());
    }
    // The same port given twice is fine; two different ones are refused, since neither can be
    // preferred. After this check the order of the branches below does not matter, and the default
    // depends only on the scheme.
    if (addressPort && fieldPort && *addressPort != *fieldPort)
        throw ClickHouseError::invalid(u"The address says port "_s + QString::number(*addressPort)
                                       + u" and the Port field "_s + QString::number(*fieldPort) + u": keep one."_s);
    if (addressPort)
        server.port = *addressPort;
    else if (fieldPort)
        server.port = *fieldPort;
    else
        server.port = server.isSecure ? 8443 : 8123;
    return server;
}

bool ClickHouseServer::isLocal() const
{
    return host == u"localhost"_s || host == u"127.0.0.1"_s || host == u"::1"_s;
}

QString ClickHouseServer::address() const
{
    return (isSecure ? u"https://"_s : u"http://"_s) + (host.contains(u':') ? u"["_s + host + u"]"_s : host);
}

QUrl ClickHouseServer::base() const
{
    return QUrl(address() + u":"_s + QString::number(port) + u"/"_s);
}

// ---------------------------------------------------------------- column types

ClickHouseType::ClickHouseType(const QString &type, const QTimeZone &serverZone) : base(type), zone(serverZone)
{
    // Peels wrappers from the outside in: "LowCardinality(Nullable(String))" leaves "String" with
    // isNullable set. Any other name before the parenthesis ends the loop, so "DateTime64(3,
    // 'UTC')" keeps its arguments and "Array(Nullable(String))" stays whole and is not nullable
    // itself.
    while (base.contains(u'(') && base.endsWith(u')')) {
        const qsizetype open = base.indexOf(u'(');
        const QString wrapper = base.left(open);
        if (wrapper == u"Nullable"_s)
            isNullable = true;
        else if (wrapper != u"LowCardinality"_s)
            break;
        // The length leaves out the wrapper, its opening parenthesis and the closing one: for
        // "Nullable(String)", 16 - 8 - 2 = 6 characters.
        base = base.mid(open + 1, base.size() - open - 2);
    }
    if (base == u"Nothing"_s)
        isNullable = true;
    // A time zone in the type, as in "DateTime('Asia/Tokyo')", overrides the server's. An id this
    // system does not know leaves the server's zone in place. Other types may match as well, such
    // as an Enum's first label, but cell reads the zone only for DateTime types.
    static const QRegularExpression quoted(u"'[^']+'"_s);
    const QRegularExpressionMatch match = quoted.match(base);
    if (match.hasMatch()) {
        const QByteArray id = match.capturedView().mid(1, match.capturedLength() - 2).toUtf8();
        if (QTimeZone::isTimeZoneIdAvailable(id))
            zone = QTimeZone(id);
    }
    // Worked out once per column so that cell can skip the zone look-up for each value.
    isUTC = zone == QTimeZone::utc() || zone.id() == "UTC";
}

// Tests prefixes because the base keeps its width and arguments: "DateTime64(3)", "UInt64" and
// "Decimal(10, 2)" all have to match. What is not listed, including Date and Array, is text.
QString ClickHouseType::columnType() const
{
    if (base.startsWith(u"DateTime"_s))
        return u"timestamp_ltz"_s;
    if (base == u"Bool"_s)
        return u"boolean"_s;
    if (base.startsWith(u"Float"_s))
        return u"real"_s;
    if (base.startsWith(u"Int"_s) || base.startsWith(u"UInt"_s) || base.startsWith(u"Decimal"_s))
        return u"fixed"_s;
    return u"text"_s;
}

namespace {

// "2024-01-02 03:04:05" by its digits; nothing when it is not that shape.
std::optional<std::pair<QDate, QTime>> clickHouseDateTime(QStringView text)
{
    // The shape takes 19 characters. Longer text is allowed, since DateTime64 adds a fraction that
    // cell reads itself.
    if (text.size() < 19)
        return std::nullopt;
    static constexpr int digitsAt[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};
    // Digits are checked one by one because toInt would also accept a sign, as in "-5".
    for (int at : digitsAt) {
        if (text[at] < u'0' || text[at] > u'9')
            return std::nullopt;
    }
    if (text[4] != u'-' || text[7] != u'-' || text[10] != u' ' || text[13] != u':' || text[16] != u':')
        return std::nullopt;
    const auto number = [&](int at, int count) { return text.mid(at, count).toInt(); };
    const QDate day(number(0, 4), number(5, 2), number(8, 2));
    const QTime time(number(11, 2), number(14, 2), number(17, 2));
    // Rejects text of the right shape that names no real moment, such as "2024-02-30 00:00:00".
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    return std::pair{day, time};
}

} // namespace

// Converts one cell by its column's type. DateTime text becomes seconds since 1970 as a decimal
// string, and other types pass through unchanged. An empty result means SQL NULL.
ResultCell ClickHouseType::cell(const ResultCell &text) const
{
    if (!text)
        return std::nullopt;
    // The null mark counts only in a nullable column; elsewhere the same four characters are
    // ordinary text and are kept.
    if (isNullable && *text == u"\u1D3A\u1D41\u1D38\u1D38"_s)
        return std::nullopt;
    if (!base.startsWith(u"DateTime"_s))
        return text;
    const auto date = clickHouseDateTime(*text);
    // Text that does not read as a date and time is shown as the server wrote it.
    if (!date)
        return text;
    // UTC needs no zone look-up: the day and the time of day are the seconds.
    const qint64 seconds = isUTC ? (date->first.toJulianDay() - 2440588) * 86400
                                       + date->second.msecsSinceStartOfDay() / 1000
                                 : QDateTime(date->first, date->second, zone).toSecsSinceEpoch();
    double fraction = 0;
    // 21 characters is the shortest text with a fraction: 19 for the time, a point and one digit.
    // With "0" in front, ".250" parses as 0.250. Anything left over after the number drops the
    // fraction and keeps the whole seconds.
    if (text->size() >= 21) {
        const QByteArray digits = "0" + QStringView(*text).mid(19).toLatin1();
        const char *end = digits.constData() + digits.size();
        const auto [ptr, ec] = std::from_chars(digits.constData(), end, fraction);
        if (ec != std::errc() || ptr != end || !std::isfinite(fraction))
            fraction = 0;
    }
    // Whole seconds are printed from the integer, so they never pass through a double.
    if (fraction == 0)
        return QString::number(seconds);
    char buffer[64];
    // Writes the shortest text that reads back as the same double. In UTC "1970-01-02
    // 00:00:00.250" is day 1, so 86400 + 0.25 gives "86400.25".
    const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, double(seconds) + fraction);
    if (ec != std::errc())
        return QString::number(seconds);
    return QString::fromLatin1(buffer, ptr - buffer);
}

// ---------------------------------------------------------------- the exchange

ClickHouseClient ClickHouseAPI::client(const ClickHouseServer &server, const QString &user, const QString &password,
                                       std::shared_ptr<HTTPFetching> http)
{
    // User and password travel as headers, which keeps them out of the URL.
    return ClickHouseClient(server.base(),
                            {{u"X-ClickHouse-User"_s, user}, {u"X-ClickHouse-Key"_s, password}},
                            {password}, std::move(http));
}

// Returns the sentence to show, or nothing when the name is acceptable. "my-db" passes; "2024db",
// "a.b" and an empty name do not.
std::optional<QString> ClickHouseAPI::databaseProblem(const QString &database)
{
    static const QRegularExpression plain(u"^[A-Za-z_][A-Za-z0-9_-]*$"_s);
    if (plain.match(database).hasMatch())
        return std::nullopt;
    return u"The database is one name of letters, digits, _ and -, like default."_s;
}

// An exception raised after the server has begun to answer cannot change the HTTP status any more,
// so it arrives inside the body of a successful reply. It is announced by a marker line followed
// by the tag from the header. Without the header or the marker the reply is taken as a normal
// answer.
std::optional<ClickHouseError> ClickHouseAPI::hiddenException(const HTTPReply &reply, const RESTRedactor &redact)
{
    const std::optional<QString> tag = reply.header(u"X-ClickHouse-Exception-Tag");
    if (!tag)
        return std::nullopt;
    // The exception comes at the end of the body, so only the last 16384 bytes are decoded and
    // searched, however large the result is.
    const QString tail = QString::fromUtf8(reply.body.right(16384));
    // The tag is part of the marker, so a row that merely contains "__exception__" is not mistaken
    // for an error. The marker is reassigned for the second form of line ending because its size
    // later tells where the message starts.
    QString marker = u"__exception__\n"_s + *tag + u"\n"_s;
    qsizetype at = tail.indexOf(marker);
    if (at < 0) {
        marker = u"__exception__\r\n"_s + *tag + u"\r\n"_s;
        at = tail.indexOf(marker);
    }
    if (at < 0)
        return std::nullopt;
    // What the server wrote after the marker is its own text: it may quote
    // the statement or a setting, so it passes the client's redaction.
    const QString after = redact(tail.mid(at + marker.size()));
    // The first line starting with "Code: " is the message; if there is none, all the text after
    // the marker is used.
    QString message = after;
    for (const QString &line : after.split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(u"Code: "_s)) {
            message = line;
            break;
        }
    }
    // code reads the message before tidy removes the number: "Code: 159. DB::Exception: Stopped"
    // becomes a timedOut error with the text "Stopped".
    return ClickHouseError::exception(ClickHouseError::code(message), ClickHouseError::tidy(message));
}

// Turns a JSONCompactStrings body into columns and rows. Any departure from that shape throws, so
// a damaged answer is not shown as a smaller result. limit is the number of rows the caller wants
// at most.
ResultSet ClickHouseAPI::result(const HTTPReply &reply, qint64 limit)
{
    const std::optional<JSONValue> root = JSONValue::parse(reply.body);
    const JSONValue *meta = root && root->isObject() ? root->member(u"meta") : nullptr;
    const JSONValue *data = root && root->isObject() ? root->member(u"data") : nullptr;
    // A FORMAT clause in the statement overrides the default_format that query asks for. The
    // format header reveals this, and the user is then told to remove the clause; otherwise the
    // answer is called malformed.
    const auto unreadable = [&]() -> ClickHouseError {
        const auto format = reply.header(u"X-ClickHouse-Format");
        if (format && *format != u"JSONCompactStrings"_s)
            return ClickHouseError::invalid(u"Monitors read ClickHouse's answer as JSON: remove the FORMAT "_s
                                            + *format + u" clause."_s);
        return ClickHouseError::malformed(u"the answer is not the JSON asked for"_s);
    };
    if (!meta || !data || !meta->isArray() || !data->isArray())
        throw unreadable();

    // Applies to columns whose type names no zone of its own. UTC stands in when the header is
    // missing or names an unknown zone.
    QTimeZone serverZone = QTimeZone::utc();
    if (const auto zoneName = reply.header(u"X-ClickHouse-Timezone")) {
        const QByteArray id = zoneName->toUtf8();
        if (QTimeZone::isTimeZoneIdAvailable(id))
            serverZone = QTimeZone(id);
    }
    QList<ClickHouseType> types;
    QList<ResultColumn> columns;
    for (const JSONValue &column : meta->arrayValue()) {
        const JSONValue *name = column.isObject() ? column.member(u"name") : nullptr;
        const JSONValue *type = column.isObject() ? column.member(u"type") : nullptr;
        if (!name || !type || !name->isString() || !type->isString())
            throw unreadable();
        types.append(ClickHouseType(type->stringValue(), serverZone));
        columns.append(ResultColumn(name->stringValue(), types.last().columnType()));
    }
    // An absent or null "rows" leaves the count unset, while one that is not an integer makes the
    // whole answer unreadable.
    std::optional<qint64> announced;
    if (const JSONValue *rows = root->member(u"rows"); rows && !rows->isNull()) {
        announced = rows->isNumber() ? Text::parseInteger(rows->numberValue()) : std::nullopt;
        if (!announced)
            throw unreadable();
    }

    const JSONValue::Array &dataRows = data->arrayValue();
    QList<ResultRow> rows;
    // Room for one row past the limit, which is as many as the loop below keeps.
    rows.reserve(std::min<qsizetype>(dataRows.size(), limit + 1));
    for (const JSONValue &row : dataRows) {
        if (!row.isArray())
            throw unreadable();
        // With a limit of 100 and 250 rows, 101 are kept and the other 149 are only checked to be
        // arrays.
        if (rows.size() > limit)
            continue; // past the cap: checked, not kept
        const JSONValue::Array &cells = row.arrayValue();
        ResultRow out;
        out.reserve(std::max(cells.size(), types.size()));
        for (qsizetype i = 0; i < cells.size(); ++i) {
            const JSONValue &cell = cells[i];
            ResultCell text;
            // This format sends values as strings, so a bare number or a nested value means
            // another format answered. A JSON null stays an empty cell.
            if (cell.isString())
                text = cell.stringValue();
            else if (!cell.isNull())
                throw unreadable();
            // Cells beyond the last declared column have no type to convert them and are kept as
            // they came.
            out.append(i < types.size() ? types[i].cell(text) : text);
        }
        // A short row keeps its place in every column.
        while (out.size() < types.size())
            out.append(std::nullopt);
        rows.append(std::move(out));
    }
    // Uses the number of rows received, since the kept rows stop at limit + 1.
    const bool overCap = dataRows.size() > limit;
    ResultPages pages{limit, std::move(rows), overCap};
    try {
        return pages.result(columns, announced);
    } catch (const ResultPages::Mismatch &mismatch) {
        // Translated so that callers see a count mismatch as a ClickHouseError like the other
        // failures here.
        throw ClickHouseError::malformed(u"the answer is partial ("_s + mismatch.description() + u")"_s);
    }
}

// Posts the statement as the body and puts the settings in the URL's query. The database name is
// checked before anything is sent, and a blank one is left out, so the server then applies its own
// default.
ResultSet ClickHouseAPI::query(const ClickHouseClient &client, const QString &statement,
                               const std::optional<QString> &database, qint64 limit)
{
    // readonly=1 comes first: no later item can lift it.
    QList<URLEncoding::QueryItem> items{{u"readonly"_s, u"1"_s},
                                        {u"default_format"_s, u"JSONCompactStrings"_s},
                                        {u"wait_end_of_query"_s, u"1"_s}};
    if (database) {
        const QString name = Text::trimmedWhitespaceAndNewlines(*database);
        if (!name.isEmpty()) {
            if (const auto problem = databaseProblem(name))
                throw ClickHouseError::invalid(*problem);
            items.append({u"database"_s, name});
        }
    }
    const QUrl url = client.url(QStringList{}, items);
    const HTTPReply reply = client.post(url, statement.toUtf8(), std::nullopt);
    // Must run before result: exception text appended to the body breaks the JSON, and the real
    // cause would be reported as a malformed answer.
    if (auto hidden = hiddenException(reply, [&](const QString &text) { return client.redact(text); }))
        throw *hidden;
    return result(reply, limit);
}
