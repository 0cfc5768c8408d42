/*
 * Speaks the client side of PostgreSQL's protocol over one stream: it builds requests as byte
 * arrays, decodes replies from the receive buffer and turns error responses into SQLServerError.
 * Opening a session connects, settles TLS, sends the start-up message and answers authentication
 * requests until the server reports ready; only then can a query run. Each query has its own
 * read-only transaction: the opening statements, one batch of extended-protocol messages, then
 * ROLLBACK. A result cut short closes the stream instead, which ends the session. Message bodies
 * are views that last until the next read, so each is decoded before another header is taken.
 */
#include "SQL/PostgresWire.h"

#include "SQL/SCRAM.h"
#include "SQL/SQLCrypto.h"
#include "SQL/SQLResultBudget.h"
#include "SQL/SQLServerError.h"
#include "SQL/SQLSessionBudget.h"

#include <QtCore/QtEndian>

#include <climits>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QString product = u"PostgreSQL"_s;

// Protocol integers are big-endian whatever the host's byte order: 5 becomes 00 00 00 05.
void appendInt32(QByteArray &out, qint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

void appendInt16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToBigEndian(value, bytes);
    out.append(bytes, 2);
}

// The zero byte is the only end mark, so a NUL inside `text` would end the string early; query()
// refuses SQL that holds one.
void appendCString(QByteArray &out, const QString &text)
{
    out.append(text.toUtf8());
    out.append('\0');
}

QString typeCharacter(char type)
{
    // The cast through uchar stops sign extension where char is signed: byte 0xE9 becomes U+00E9,
    // not U+FFE9.
    return QString(QChar(char16_t(uchar(type))));
}

// Reads big-endian fields straight from a message body, so decoding rows
// copies each value's bytes once, into the result's own buffer.
class BodyReader {
public:
    // Keeps pointers only, so the bytes behind `body` must outlive the reader and the views that
    // bytes() returns.
    explicit BodyReader(QByteArrayView body) : m_data(body.data()), m_end(body.data() + body.size()) {}

    quint16 uint16()
    {
        need(2);
        // qFromBigEndian accepts an unaligned pointer, which is needed because fields follow texts
        // of any length.
        const quint16 value = qFromBigEndian<quint16>(m_data);
        m_data += 2;
        return value;
    }
    qint32 int32()
    {
        need(4);
        const qint32 value = qFromBigEndian<qint32>(m_data);
        m_data += 4;
        return value;
    }
    // The same four bytes without the sign: FF FF FF FF reads as -1 and comes back as 4294967295.
    quint32 uint32() { return quint32(int32()); }
    bool atEnd() const { return m_data >= m_end; }
    char byte()
    {
        need(1);
        return *m_data++;
    }
    void skip(qsizetype n)
    {
        need(n);
        m_data += n;
    }
    QByteArrayView bytes(qsizetype n)
    {
        need(n);
        const QByteArrayView value(m_data, n);
        m_data += n;
        return value;
    }
    // Up to the next zero byte, or the end; moves past the zero byte.
    QString cString()
    {
        // Unlike the fixed-size reads, a text at the end of the body is empty and does not throw.
        if (m_data >= m_end)
            return QString();
        const char *zero = static_cast<const char *>(memchr(m_data, 0, size_t(m_end - m_data)));
        const char *stop = zero ? zero : m_end;
        QString value = QString::fromUtf8(m_data, stop - m_data);
        // Without a zero byte the text takes the rest of the body and the reader stands at the
        // end, so loops on atEnd() still finish.
        m_data = zero ? zero + 1 : m_end;
        return value;
    }

private:
    void need(qsizetype n) const
    {
        // Compares with the bytes left instead of forming m_data + n, which could point far
        // outside the body for a large length sent by the server.
        if (n < 0 || n > m_end - m_data)
            throw WireCursorError();
    }

    const char *m_data;
    const char *m_end;
};

// `how` completes the sentence, as "in clear" or "as MD5" do in authenticate().
QString notPermittedSentence(const QString &how)
{
    return u"the server asks for the password "_s + how
        + u", which Quenlark sends only to a server whose certificate is verified. Set TLS to verify, or have the server use SCRAM-SHA-256."_s;
}

} // namespace

// ---------------------------------------------------------------- notices

PostgresNotice PostgresNotice::from(QByteArrayView body)
{
    // Optionals tell a field that was never sent from an empty one: a missing 'M' becomes "no
    // message", an empty 'M' stays empty.
    std::optional<QString> code, message, detail, hint;
    BodyReader reader(body);
    // Fields of a type byte and a zero-terminated text, up to a zero byte
    // or the end of the body; a repeated field keeps its last value.
    while (!reader.atEnd()) {
        const char type = reader.byte();
        if (type == 0)
            break;
        QString value = reader.cString();
        switch (type) {
        case 'C':
            code = std::move(value);
            break;
        case 'M':
            message = std::move(value);
            break;
        case 'D':
            detail = std::move(value);
            break;
        case 'H':
            hint = std::move(value);
            break;
        // The text of an unused field has already been read, so the next byte is again a field
        // type.
        default:
            break;
        }
    }
    PostgresNotice notice;
    notice.code = code.value_or(QString());
    notice.message = message.value_or(u"no message"_s);
    notice.detail = detail;
    notice.hint = hint;
    return notice;
}

QString PostgresNotice::text() const
{
    QString out = message;
    if (detail)
        out += u' ' + *detail;
    if (hint)
        out += u" Hint: "_s + *hint;
    return out;
}

// Picks the error by exact SQLSTATE. A code without a case of its own, such as 42P01, becomes a
// general SQL error carrying "SQLSTATE 42P01"; an empty code carries none.
SQLServerError PostgresNotice::error() const
{
    if (code == u"28P01")
        return SQLServerError::passwordRefused(product, message);
    if (code == u"28000")
        return SQLServerError::loginRefused(text());
    if (code == u"3D000")
        return SQLServerError::noDatabase(message);
    if (code == u"42501")
        return SQLServerError::notAllowed(text());
    if (code == u"25006")
        return SQLServerError::readOnly(message);
    // PostgreSQL cancels a statement with this code when the statement_timeout set by beginText()
    // runs out.
    if (code == u"57014")
        return SQLServerError::timedOut();
    if (code == u"53300")
        return SQLServerError::tooManyConnections(message);
    return SQLServerError::sql(text(), code.isEmpty() ? std::nullopt : std::optional<QString>(u"SQLSTATE "_s + code));
}

// ---------------------------------------------------------------- framing

QByteArray PostgresSession::message(char type, const QByteArray &body)
{
    // The length field counts itself and must fit a signed 32-bit integer.
    if (body.size() > qsizetype(INT_MAX) - 4)
        throw SQLServerError::invalid(u"The SQL is too long."_s);
    QByteArray out;
    out.reserve(body.size() + 5);
    out.append(type);
    // The type byte is not counted: a 1-byte body announces 5 and takes 6 bytes in all.
    appendInt32(out, qint32(body.size() + 4));
    out.append(body);
    return out;
}

// The start-up message has no type byte, so it is framed here and not by message().
QByteArray PostgresSession::startupMessage(const SQLServerLogin &login)
{
    QByteArray body;
    // Protocol 3.0, the major version in the upper 16 bits: 3 * 65536 + 0.
    appendInt32(body, 196608);
    auto pair = [&](const QString &name, const QString &value) {
        appendCString(body, name);
        appendCString(body, value);
    };
    pair(u"user"_s, login.user);
    // Values come back as text, and cString() and appendRow() decode them as UTF-8, so the server
    // must be told to send that encoding.
    pair(u"client_encoding"_s, u"UTF8"_s);
    pair(u"DateStyle"_s, u"ISO, YMD"_s);
    pair(u"TimeZone"_s, QString::fromUtf8(login.timeZone.id()));
    // When no database is named, the server uses the one named like the user.
    if (login.database)
        pair(u"database"_s, *login.database);
    // An empty name ends the list of pairs.
    body.append('\0');
    QByteArray out;
    appendInt32(out, qint32(body.size() + 4));
    out.append(body);
    return out;
}

// SET LOCAL lasts only as long as its transaction, so the ROLLBACK in query() also undoes these
// settings and each query must send them again.
QString PostgresSession::beginText(const SQLServerLogin &login)
{
    // The setting takes whole milliseconds: a time-out of 2.5 seconds gives 2500.
    const qint64 milliseconds = qint64(std::trunc(login.timeout * 1000));
    QStringList statements{
        u"BEGIN READ ONLY"_s,
        u"SET LOCAL statement_timeout = "_s + QString::number(milliseconds),
        u"SET LOCAL application_name = 'Quenlark'"_s,
    };
    if (login.schema) {
        QString quoted = *login.schema;
        // Doubling the quotes keeps the schema a single identifier: a"b becomes "a""b", and a
        // comma stays part of the name instead of starting a second schema.
        quoted.replace(u'"', u"\"\""_s);
        statements.append(u"SET LOCAL search_path = \""_s + quoted + u'"');
    }
    return statements.join(u"; "_s);
}

QByteArray PostgresSession::md5(const QByteArray &data)
{
    return SQLCrypto::md5(data).toHex();
}

QByteArray PostgresSession::md5Answer(const QString &password, const QString &user, const QByteArray &salt)
{
    // The inner hash is used as its 32 hexadecimal characters, not as 16 raw bytes, while the salt
    // is appended raw.
    const QByteArray inner = md5(password.toUtf8() + user.toUtf8());
    return "md5" + md5(inner + salt);
}

// Built-in types have the same identifiers on every PostgreSQL server, so no catalog lookup is
// needed. Everything without a case here, including user-defined types, is labelled text.
QString PostgresSession::typeName(quint32 typeIdentifier)
{
    switch (typeIdentifier) {
    case 20:
    case 21:
    case 23:
    case 26:
    case 1700:
        return u"fixed"_s;
    case 16:
        return u"boolean"_s;
    case 700:
    case 701:
        return u"real"_s;
    default:
        return u"text"_s;
    }
}

QList<ResultColumn> PostgresSession::columns(QByteArrayView body)
{
    BodyReader reader(body);
    const quint16 count = reader.uint16();
    QList<ResultColumn> columns;
    columns.reserve(count);
    for (quint16 i = 0; i < count; ++i) {
        QString name = reader.cString();
        // Skips the table identifier (4 bytes) and the column number (2).
        reader.skip(6);
        const quint32 type = reader.uint32();
        // Skips the type's size (2), its modifier (4) and the format code (2), which brings the
        // reader to the next column's name.
        reader.skip(8);
        columns.append(ResultColumn(std::move(name), typeName(type)));
    }
    return columns;
}

void PostgresSession::appendRow(ResultRows &rows, QByteArrayView body, qsizetype columnCount)
{
    BodyReader reader(body);
    // The smallest body for 3 fields is 2 + 3 * 4 = 14 bytes, when each one is NULL or empty.
    const quint16 count = reader.uint16();
    // Each field takes at least its four-byte length: a shorter body is cut.
    if (body.size() < 2 + 4 * qsizetype(count))
        throw WireCursorError();
    // A row's own count is never trusted: a server could announce thousands
    // of fields in a small message, each an absent cell to keep.
    if (count != columnCount) {
        throw SQLServerError::malformed(u"a row of "_s + QString::number(count) + u" fields for "_s
                                        + QString::number(columnCount) + u" columns"_s);
    }
    for (quint16 i = 0; i < count; ++i) {
        // A length of -1 means NULL and has no bytes after it; 0 is an empty text, so the two stay
        // distinct in the result.
        const qint32 length = reader.int32();
        if (length < 0)
            rows.appendAbsent();
        else
            rows.appendUTF8(reader.bytes(length));
    }
    rows.endRow();
}

// ---------------------------------------------------------------- session

PostgresSession::PostgresSession(std::shared_ptr<WireStream> stream, const SQLServerLogin &login)
    : m_buffer(std::move(stream)), m_begin(beginText(login))
{
}

QString PostgresSession::freshNonce()
{
    // 18 is a multiple of 3, so the base64 text has no "=" padding, and its alphabet has no comma,
    // which separates the attributes of a SCRAM message.
    return QString::fromLatin1(SQLCrypto::randomBytes(18).toBase64());
}

std::unique_ptr<PostgresSession> PostgresSession::open(const SQLServerLogin &login, WireConnecting &wire,
                                                       const QString &nonce, std::shared_ptr<const Clock> clock)
{
    // The stream is held here as well as in the session, so the handlers below can close it when
    // the sign-in fails.
    std::shared_ptr<WireStream> stream = std::make_shared<SQLSessionBudget>(
        wire.open(login.host, login.port, login.tls, login.timeout + 5),
        login.timeout + SQLSessionBudget::graceSeconds, login.host, std::move(clock));
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<PostgresSession> session(new PostgresSession(stream, login));
    try {
        session->start(login, nonce);
    } catch (const WireCertificateError &refusal) {
        stream->close();
        throw SQLServerError::untrustedCertificate(refusal.host, refusal.reason);
    } catch (...) {
        stream->close();
        throw;
    }
    return session;
}

void PostgresSession::start(const SQLServerLogin &login, const QString &nonce)
{
    if (login.tls != WireTLS::disable) {
        static const QByteArray sslRequest = QByteArray::fromHex("0000000804d2162f");
        m_buffer.stream().write(sslRequest);
        // The reply is one byte without a header. Anything but "S", including the "N" of a server
        // without TLS, ends the attempt instead of going on unencrypted.
        if (m_buffer.take(1) != "S")
            throw SQLServerError::tlsUnavailable(product);
        // Anything after the "S" arrived unencrypted and could be an
        // attacker's answer injected ahead of the handshake.
        if (!m_buffer.isEmpty())
            throw SQLServerError::malformed(u"bytes before the TLS handshake"_s);
        m_buffer.stream().startTLS();
    }
    // The start-up message names the user and database, so it goes out only after any TLS
    // handshake.
    m_buffer.stream().write(startupMessage(login));
    authenticate(login, nonce);
}

PostgresSession::Header PostgresSession::readHeader()
{
    const QByteArrayView header = m_buffer.take(5);
    const char type = header[0];
    // Read as signed, a length with its top bit set is negative and fails the check below along
    // with those under 4.
    const qint32 length = qFromBigEndian<qint32>(header.data() + 1);
    if (length < 4 || length > largestMessage)
        throw SQLServerError::malformed(u"a message of "_s + QString::number(length) + u" bytes"_s);
    // The announced length includes its own four bytes: 10 means a 6-byte body, 4 an empty one.
    return Header{type, qint64(length) - 4};
}

// Serves the sign-in and simple(). query() calls readHeader() itself, because what it accepts
// depends on the message type and on the budget left.
PostgresSession::Message PostgresSession::readMessage(qint64 largest)
{
    const Header header = readHeader();
    if (header.length > largest)
        throw SQLServerError::malformed(u"a message of "_s + QString::number(header.length + 4) + u" bytes"_s);
    return Message{header.type, m_buffer.take(header.length)};
}

void PostgresSession::authenticate(const SQLServerLogin &login, const QString &nonce)
{
    // Applies to the clear and MD5 answers only. SCRAM needs no such condition, since it sends a
    // proof and not the password.
    const bool mayTravel = login.tls == WireTLS::verify || WireTLSs::isLocal(login.host);
    // Lives across the loop because the SCRAM steps build on each other: the first message, the
    // answer to the challenge, then the check of the server's proof.
    SCRAM scram{login.password, nonce, QString(), {}, {}};
    // Set when SCRAM starts and cleared once the server's proof verifies; until then an
    // "authentication OK" is refused. The usual order of codes is 10, 11, 12, 0.
    bool proofPending = false;
    // Each challenge costs a key derivation of the server's iteration
    // count, so exactly one is answered, and only after the SASL start.
    bool challenged = false;
    int turns = 0;
    for (int messages = 0;; ++messages) {
        // Notices and parameter statuses count too: a server may not keep
        // the sign-in going with messages that ask nothing.
        if (messages >= signInMessages)
            throw SQLServerError::malformed(u"a sign-in that does not end"_s);
        const Message m = readMessage(largestSignInMessage);
        switch (m.type) {
        case 'R': {
            if (++turns > signInTurns)
                throw SQLServerError::malformed(u"a sign-in that does not end"_s);
            WireCursor cursor(m.body.toByteArray());
            const qint32 code = cursor.bigEndian<qint32>();
            switch (code) {
            case 0:
                if (proofPending)
                    throw SQLServerError::malformed(u"the server skipped proving it knows the password"_s);
                // Success does not end the loop: parameter statuses follow, and the server takes
                // queries only after its ready message 'Z'.
                break;
            case 3:
                if (!mayTravel)
                    throw SQLServerError::loginRefused(notPermittedSentence(u"in clear"_s));
                {
                    QByteArray body = login.password.toUtf8();
                    body.append('\0');
                    m_buffer.stream().write(message('p', body));
                }
                break;
            case 5: {
                if (!mayTravel)
                    throw SQLServerError::loginRefused(notPermittedSentence(u"as MD5"_s));
                const QByteArray salt = cursor.take(4);
                QByteArray body = md5Answer(login.password, login.user, salt);
                body.append('\0');
                m_buffer.stream().write(message('p', body));
                break;
            }
            case 10: {
                QStringList names;
                // The names are zero-terminated and the list ends with an empty one, so the split
                // leaves empty pieces to drop.
                for (const QByteArray &piece : cursor.rest().split('\0')) {
                    if (!piece.isEmpty())
                        names.append(QString::fromUtf8(piece));
                }
                if (!names.contains(u"SCRAM-SHA-256"_s)) {
                    throw SQLServerError::loginRefused(u"the server asks for "_s + names.join(u", "_s)
                                                       + u", which Quenlark does not speak."_s);
                }
                const QByteArray first = scram.clientFirst();
                QByteArray body = "SCRAM-SHA-256";
                body.append('\0');
                // The first SASL answer carries the mechanism's name and a length before its data;
                // the answer to the challenge is the bare data.
                appendInt32(body, qint32(first.size()));
                body.append(first);
                m_buffer.stream().write(message('p', body));
                proofPending = true;
                break;
            }
            case 11: {
                if (!proofPending || challenged)
                    throw SQLServerError::malformed(u"a SCRAM challenge out of turn"_s);
                challenged = true;
                const QByteArray final = scram.clientFinal(QString::fromUtf8(cursor.rest()));
                m_buffer.stream().write(message('p', final));
                break;
            }
            case 12:
                if (!scram.verifies(QString::fromUtf8(cursor.rest())))
                    throw SQLServerError::malformed(u"the server could not prove it knows the password"_s);
                proofPending = false;
                break;
            default:
                throw SQLServerError::loginRefused(u"the server asks for a sign-in Quenlark does not speak (method "_s
                                                   + QString::number(code) + u"); use a password."_s);
            }
            break;
        }
        case 'S': {
            WireCursor cursor(m.body.toByteArray());
            // The comparison reads the name, which leaves the cursor at the value for the next
            // line.
            if (cursor.cString() == u"server_version")
                m_serverVersion = cursor.cString();
            break;
        }
        case 'K':
        case 'N':
            break;
        case 'E':
            throw PostgresNotice::from(m.body).error();
        case 'Z':
            return;
        default:
            throw SQLServerError::malformed(u"message "_s + typeCharacter(m.type) + u" while signing in"_s);
        }
    }
}

// Accepts several statements joined by semicolons, as beginText() makes them, and discards any
// rows.
void PostgresSession::simple(const QString &sql)
{
    QByteArray body = sql.toUtf8();
    body.append('\0');
    m_buffer.stream().write(message('Q', body));
    // Kept until 'Z' and thrown only then, so no reply of this command is left for the next one to
    // read.
    std::optional<SQLServerError> failure;
    for (;;) {
        const Message m = readMessage(std::max(m_resultBudget, smallestResultMessage));
        if (m.type == 'E')
            failure = PostgresNotice::from(m.body).error();
        else if (m.type == 'Z')
            break;
    }
    if (failure)
        throw *failure;
}

ResultSet PostgresSession::query(const QString &sql, qint64 limit)
{
    if (sql.contains(QChar(u'\0')))
        throw SQLServerError::invalid(u"The SQL cannot contain a NUL character."_s);
    // A negative limit counts as 0: no rows are stored, but one is still requested to learn
    // whether there are any.
    limit = std::max<qint64>(limit, 0);
    simple(m_begin);

    // The statement and portal names are empty, so each query replaces the previous unnamed ones.
    // A parse message takes a single statement; the server refuses several joined by semicolons.
    QByteArray parse;
    parse.append('\0');
    appendCString(parse, sql);
    appendInt16(parse, 0);
    QByteArray bind;
    bind.append('\0');
    bind.append('\0');
    appendInt16(bind, 0);
    appendInt16(bind, 0);
    // No result format codes means that every column comes as text, which appendRow() relies on.
    appendInt16(bind, 0);
    QByteArray execute;
    execute.append('\0');
    // The extra row shows whether the result was cut: limit 100 asks for 101. Limit 0 asks for 1,
    // since 0 in this field would mean no limit. The field has 32 bits, hence the clamp.
    appendInt32(execute, qint32(std::clamp<qint64>(limit + 1, INT_MIN, INT_MAX)));
    QByteArray batch = message('P', parse);
    batch += message('B', bind);
    // The explicit size keeps the zero byte, which is the empty portal name.
    batch += message('D', QByteArray("P\0", 2));
    batch += message('E', execute);
    // After an error the server skips messages up to this sync and then sends 'Z', so the loop
    // below ends for failed statements too.
    batch += message('S', QByteArray());
    m_buffer.stream().write(batch);

    QList<ResultColumn> columns;
    ResultRows rows;
    // Counts rows that arrive, stored or not. With limit 2, rows 1 and 2 are stored, row 3 only
    // marks the result as truncated, and a fourth would cut the session.
    qint64 received = 0;
    std::optional<SQLServerError> failure;
    // Past the row limit or the memory budget the rest of a result is never
    // read: the session ends and the cut result is returned at once.
    auto cut = [&] {
        // No ROLLBACK is needed here, as the server drops an open transaction with its connection.
        // The columns and rows are moved out, so the caller must return at once.
        m_buffer.stream().close();
        return ResultSet(std::move(columns), std::move(rows), true);
    };
    SQLResultBudget budget(m_resultBudget);
    // The deadline is tested at every 256th small message and at each one of 64 KiB or more; both
    // start the count again.
    int sinceDeadlineCheck = 0;
    for (bool ready = false; !ready;) {
        const Header header = readHeader();
        const qint64 remaining = std::max<qint64>(m_resultBudget - rows.memoryUse(), 0);
        // A row that could not fit what is left of the budget, counted as
        // it costs once decoded, is never taken.
        if (header.type == 'D' && header.length > budget.roomForRow(rows))
            return cut();
        if (header.length > std::max(remaining, smallestResultMessage))
            throw SQLServerError::malformed(u"a message of "_s + QString::number(header.length + 4) + u" bytes"_s);
        // Decoding spends the session's time as waiting does: a server whose
        // rows are always ready is still held to the budget.
        if (++sinceDeadlineCheck >= 256 || header.length >= smallestResultMessage) {
            sinceDeadlineCheck = 0;
            m_buffer.stream().checkDeadline();
        }
        const Message m{header.type, m_buffer.take(header.length)};
        if (m.type == 'D' && received > limit) {
            // The execute message asked for limit + 1 rows. A server that
            // sends more would be read until it stops: end the session.
            return cut();
        }
        switch (m.type) {
        case 'T':
            // The qualified name is needed because the local `columns` hides the method.
            columns = PostgresSession::columns(m.body);
            break;
        case 'D':
            // The execute message caps the rows at limit + 1; a server that
            // sends more is counted, never stored. Past the memory budget
            // the result is cut at once.
            if (++received <= limit) {
                // Before a row description `columns` is empty, so a row with fields is refused as
                // malformed.
                appendRow(rows, m.body, columns.size());
                budget.took(m.body.size());
                if (budget.isSpent(rows)) {
                    // The cost is known only after decoding, so the row that overspent is taken
                    // back and the result ends with the last row that fitted.
                    rows.removeLast();
                    return cut();
                }
            }
            break;
        case 'E':
            failure = PostgresNotice::from(m.body).error();
            break;
        // Acknowledgements and notices that change nothing here. 'n' replaces 'T' for a statement
        // without a result and leaves `columns` empty; 's' replaces 'C' when the row cap was
        // reached.
        case '1':
        case '2':
        case 'n':
        case 'C':
        case 's':
        case 'N':
        case 'S':
        case 'I':
        case 'A':
            break;
        case 'Z':
            ready = true;
            break;
        default:
            throw SQLServerError::malformed(u"message "_s + typeCharacter(m.type) + u" in a result"_s);
        }
    }
    // Runs after a failed statement too, because the server refuses other work until the failed
    // transaction is ended. The statement's error is thrown afterwards.
    simple(u"ROLLBACK"_s);
    if (failure)
        throw *failure;
    return ResultSet(std::move(columns), std::move(rows), received > limit);
}

void PostgresSession::close()
{
    try {
        // The terminate message: type 'X' and a length of 4, with no body.
        m_buffer.stream().write(QByteArray::fromHex("5800000004"));
    } catch (...) {
        // Saying goodbye is a courtesy; the connection closes either way.
    }
    m_buffer.stream().close();
}
