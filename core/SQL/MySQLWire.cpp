/*
 * Speaks the MySQL client protocol over a stream: it signs in, runs statements read-only and
 * decodes text rows into a bounded result. open() puts the stream under a time budget and runs
 * start(), which reads the greeting, turns on TLS if wanted, authenticates and sets the session's
 * limits; query() can follow. Reads go through packetWithin() and writes through send(), and the
 * two share m_sequence, which numbers the packets of one exchange. Joined packets are views into
 * m_joined, so whatever is needed from a reply must be copied before the next read. A result cut
 * short closes the stream, which ends the session.
 */
#include "SQL/MySQLWire.h"

#include "SQL/SQLCrypto.h"
#include "SQL/SQLServerError.h"
#include "SQL/SQLResultBudget.h"
#include "SQL/SQLSessionBudget.h"

#include <QtCore/QDateTime>
#include <QtCore/QtEndian>

#include <cmath>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

const QString mysqlProduct = u"MySQL"_s;

// The packet must not be empty; callers check first. The cast matters because char may be signed,
// and 0xFF would then compare as -1.
quint8 firstByte(QByteArrayView packet)
{
    return quint8(packet[0]);
}

// The second array must be at least as long as the first. Here both are digests of the same hash.
QByteArray xorBytes(QByteArray a, const QByteArray &b)
{
    for (qsizetype i = 0; i < a.size(); ++i)
        a[i] = char(a[i] ^ b[i]);
    return a;
}

// Reads length-encoded values straight from a row packet, so decoding rows
// copies each value's bytes once, into the result's own buffer.
class RowReader {
public:
    // Keeps bare pointers into the packet, so the packet's bytes must stay in place until the row
    // is decoded.
    explicit RowReader(QByteArrayView packet) : m_data(packet.data()), m_end(m_data + packet.size()) {}

    // Appends the next value to the row being built.
    void appendTo(ResultRows &rows)
    {
        need(1);
        const quint8 first = quint8(*m_data++);
        quint64 length = first;
        switch (first) {
        // 0xFB marks a NULL and has no bytes after it. An empty string is a length of 0 instead,
        // so the two stay distinct in the result.
        case 0xFB:
            rows.appendAbsent();
            return;
        case 0xFC:
            length = fixed(2);
            break;
        case 0xFD:
            length = fixed(3);
            break;
        case 0xFE:
            length = fixed(8);
            break;
        default:
            break;
        }
        // Compared as unsigned before any cast, so a huge eight-byte length is refused rather than
        // turning negative.
        if (length > quint64(m_end - m_data))
            throw WireCursorError();
        rows.appendUTF8(QByteArrayView(m_data, qsizetype(length)));
        m_data += length;
    }
private:
    quint64 fixed(int bytes)
    {
        need(bytes);
        quint64 value = 0;
        // The lowest byte comes first, so this reads from the last byte back: 2C 01 gives 0x01,
        // then 0x012C, which is 300.
        for (int i = bytes - 1; i >= 0; --i)
            value = (value << 8) | quint8(m_data[i]);
        m_data += bytes;
        return value;
    }
    void need(qsizetype n) const
    {
        // Compares with the bytes left instead of moving the pointer first, so no pointer past the
        // end is ever formed.
        if (n > m_end - m_data)
            throw WireCursorError();
    }

    const char *m_data;
    const char *m_end;
};

} // namespace

// ---------------------------------------------------------------- ERR packets

MySQLFailure MySQLFailure::from(QByteArrayView packet)
{
    MySQLFailure failure;
    WireCursor cursor(packet.toByteArray());
    try {
        // Skips the 0xFF marker, so callers pass the whole packet with it still in front.
        cursor.byte();
        failure.code = cursor.littleEndian<quint16>();
    } catch (const WireCursorError &) {
        // A packet too short to hold a code still becomes a failure; code 0 matches no case in
        // error() and is reported as a general SQL error.
        failure.code = 0;
    }
    const QByteArray rest = cursor.rest();
    // The state is optional: "#42S02No such table" gives state 42S02 and the rest as message,
    // while text without the mark is all message.
    if (rest.startsWith('#') && rest.size() > 5) {
        failure.state = QString::fromUtf8(rest.mid(1, 5));
        failure.message = QString::fromUtf8(rest.mid(6));
    } else {
        failure.message = QString::fromUtf8(rest);
    }
    return failure;
}

SQLServerError MySQLFailure::error() const
{
    switch (code) {
    case 1040: // too many connections
    case 1203: // the user has too many connections
    case 1226: // the user went past a resource limit, such as max_user_connections
        return SQLServerError::tooManyConnections(message);
    case 1044:
    case 1142:
    case 1143:
    case 1227:
    case 1370:
        return SQLServerError::notAllowed(message);
    case 1045:
        return SQLServerError::passwordRefused(mysqlProduct, message);
    case 1049:
        return SQLServerError::noDatabase(message);
    case 1130:
    case 1251:
    case 1524:
    case 3159:
        return SQLServerError::loginRefused(message);
    case 1792:
        return SQLServerError::readOnly(message);
    // Two codes for one outcome, as start() sets the time limit under two names and either kind of
    // server may be the one to stop the statement.
    case 1969:
    case 3024:
        return SQLServerError::timedOut();
    default:
        return SQLServerError::sql(message, u"MySQL error "_s + QString::number(code));
    }
}

// ---------------------------------------------------------------- scrambles

QByteArray MySQLAuth::scramble(const QString &plugin, const QString &password, const QByteArray &nonce)
{
    // An account without a password is answered with an empty response, not with a hash of
    // nothing. This comes before the plugin is looked at, so an unknown plugin is not refused
    // here.
    if (password.isEmpty())
        return {};
    const QByteArray p = password.toUtf8();
    if (plugin == QLatin1String(cachingSha2)) {
        const QByteArray h = SQLCrypto::sha256(p);
        // The nonce follows the double hash here but comes before it in the older method below;
        // swapping them makes the server refuse a correct password. The results are 32 and 20
        // bytes long.
        return xorBytes(h, SQLCrypto::sha256(SQLCrypto::sha256(h) + nonce));
    }
    if (plugin == QLatin1String(nativePassword)) {
        const QByteArray h = SQLCrypto::sha1(p);
        return xorBytes(h, SQLCrypto::sha1(nonce + SQLCrypto::sha1(h)));
    }
    throw SQLServerError::loginRefused(
        u"this user signs in with "_s + plugin
        + u", which Quenlark does not speak; use caching_sha2_password or mysql_native_password."_s);
}

// ---------------------------------------------------------------- greeting

MySQLSession::Greeting MySQLSession::Greeting::from(QByteArrayView packet)
{
    WireCursor cursor(packet.toByteArray());
    const quint8 protocol = cursor.byte();
    // A server can refuse a client before greeting it, with an error packet in the greeting's
    // place.
    if (protocol == 0xFF)
        throw MySQLFailure::from(packet).error();
    if (protocol != 10)
        throw SQLServerError::malformed(u"a handshake that is not protocol 10"_s);
    Greeting g;
    g.version = cursor.cString();
    cursor.take(4); // connection id
    // The nonce comes in two pieces, with other fields between them; these are its first 8 bytes.
    g.nonce = cursor.take(8);
    cursor.take(1);
    const quint32 low = cursor.littleEndian<quint16>();
    cursor.take(3); // character set and status
    const quint32 high = cursor.littleEndian<quint16>();
    // The capability bits are also split: a low half of 0x8200 and a high half of 0x0100 make
    // 0x01008200.
    g.capabilities = low | (high << 16);
    const quint8 nonceLength = cursor.byte();
    cursor.take(10);
    // The second piece takes at least 13 bytes: an announced length of 21 gives 21 - 8 = 13, and
    // one of 20 or less gives 13 as well.
    const QByteArray second = cursor.take(nonceLength > 20 ? nonceLength - 8 : 13);
    // The piece ends in a zero that is not part of the nonce. Left in, it would change the hash: 8
    // + 12 bytes are wanted, not 21.
    const qsizetype zero = second.indexOf('\0');
    g.nonce += zero < 0 ? second : second.left(zero);
    g.plugin = cursor.rest().isEmpty() ? QString::fromLatin1(MySQLAuth::nativePassword) : cursor.cString();
    return g;
}

// ---------------------------------------------------------------- encoding

QByteArray MySQLSession::handshakeHead(quint32 flags)
{
    // Four bytes of flags, four of largest packet size (16 MiB), one of character set and 23
    // zeros. start() sends this alone to ask for TLS and again as the beginning of the full
    // response.
    QByteArray head(32, '\0');
    qToLittleEndian(flags, head.data());
    qToLittleEndian(quint32(0x1000000), head.data() + 4);
    head[8] = char(45); // utf8mb4_general_ci
    return head;
}

QByteArray MySQLSession::lengthEncoded(const QByteArray &bytes)
{
    // Writes a single length byte, which is right up to 250 bytes; the scrambles passed in are 0,
    // 20 or 32 long.
    return char(quint8(bytes.size())) + bytes;
}

QString MySQLSession::offset(const QTimeZone &zone, const QDateTime &at)
{
    // The offset depends on the moment because of daylight saving. The sign is kept apart from the
    // digits, so -1800 seconds gives -00:30 and -12600 gives -03:30.
    const int seconds = zone.offsetFromUtc(at);
    const int magnitude = std::abs(seconds);
    const auto twoDigits = [](int n) { return QString::number(n).rightJustified(2, u'0'); };
    return (seconds >= 0 ? u"+"_s : u"-"_s) + twoDigits(magnitude / 3600) + u':' + twoDigits((magnitude / 60) % 60);
}

std::optional<quint64> MySQLSession::lengthEncodedInteger(WireCursor &cursor)
{
    // No value means NULL, which is not the same as 0. Values below 0xFB are the number itself;
    // larger ones follow in 2, 3 or 8 bytes.
    const quint8 first = cursor.byte();
    switch (first) {
    case 0xFB:
        return std::nullopt;
    case 0xFC:
        return cursor.littleEndian<quint16>();
    case 0xFD: {
        const QByteArray bytes = cursor.take(3);
        return quint64(quint8(bytes[0])) | quint64(quint8(bytes[1])) << 8 | quint64(quint8(bytes[2])) << 16;
    }
    case 0xFE:
        // Capped at the largest signed value so that the cast to a signed size in
        // lengthEncodedString() cannot give a negative length.
        return std::min<quint64>(cursor.littleEndian<quint64>(), quint64(std::numeric_limits<qint64>::max()));
    default:
        return first;
    }
}

std::optional<QString> MySQLSession::lengthEncodedString(WireCursor &cursor)
{
    const std::optional<quint64> length = lengthEncodedInteger(cursor);
    if (!length)
        return std::nullopt;
    return QString::fromUtf8(cursor.take(qsizetype(*length)));
}

// Integer, year and decimal codes are "fixed" and the two floating-point codes "real". Dates,
// strings, blobs and codes not listed are "text", so a new type still displays.
QString MySQLSession::typeName(quint8 code)
{
    switch (code) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 8:
    case 9:
    case 13:
    case 246:
        return u"fixed"_s;
    case 4:
    case 5:
        return u"real"_s;
    default:
        return u"text"_s;
    }
}

ResultColumn MySQLSession::column(QByteArrayView packet)
{
    // An error packet can stand where a column definition was due, so it is checked before
    // decoding.
    if (!packet.isEmpty() && firstByte(packet) == 0xFF)
        throw MySQLFailure::from(packet).error();
    WireCursor cursor(packet.toByteArray());
    for (int i = 0; i < 4; ++i)
        lengthEncodedString(cursor); // catalog, schema, table, org_table
    QString name = lengthEncodedString(cursor).value_or(QString());
    lengthEncodedString(cursor); // org_name
    // Passes over one length byte, two of character set and four of column width to reach the type
    // byte.
    cursor.take(7);
    return ResultColumn(std::move(name), typeName(cursor.byte()));
}

// ---------------------------------------------------------------- session

MySQLSession::MySQLSession(std::shared_ptr<WireStream> stream) : m_buffer(std::move(stream)) {}

std::unique_ptr<MySQLSession> MySQLSession::open(const SQLServerLogin &login, WireConnecting &wire,
                                                 std::shared_ptr<const Clock> clock)
{
    // The budget wraps the stream before the first byte is read, so signing in spends the same
    // time as the queries after it.
    std::shared_ptr<WireStream> stream = std::make_shared<SQLSessionBudget>(
        wire.open(login.host, login.port, login.tls, login.timeout + 5),
        login.timeout + SQLSessionBudget::graceSeconds, login.host, std::move(clock));
    std::unique_ptr<MySQLSession> session(new MySQLSession(stream));
    try {
        session->start(login);
    } catch (const WireCertificateError &refusal) {
        // The stream is closed on every failed sign-in, so no half-open connection is left.
        // Certificate refusals are also turned into the error type callers expect; other errors
        // pass unchanged.
        stream->close();
        throw SQLServerError::untrustedCertificate(refusal.host, refusal.reason);
    } catch (...) {
        stream->close();
        throw;
    }
    return session;
}

// No value means the packet was larger than allowed and its remaining bytes are still unread. The
// stream is then out of step, so the caller has to give the connection up.
std::optional<QByteArrayView> MySQLSession::packetWithin(qsizetype largest)
{
    const auto header = [this] {
        const QByteArrayView h = m_buffer.take(4);
        // The next packet sent must carry the number after the one received: a header of 05 00 00
        // 02 means 5 bytes and sets m_sequence to 3. It wraps from 255 to 0.
        m_sequence = quint8(quint8(h[3]) + 1);
        return qsizetype(quint8(h[0]) | quint8(h[1]) << 8 | quint8(h[2]) << 16);
    };
    largest = std::min(largest, largestPayload);
    qsizetype length = header();
    if (length > largest)
        return std::nullopt;
    const QByteArrayView first = m_buffer.take(length);
    if (length != fullPacket)
        return first;
    // A continued packet: the parts are joined, up to a bound, so a server
    // cannot make the client hold without end.
    m_joined = first.toByteArray();
    do {
        length = header();
        // Checked from the header alone, before the part is read. A part shorter than a full
        // packet ends the loop, and it may be empty when the data fills the earlier parts exactly.
        if (m_joined.size() + length > largest)
            return std::nullopt;
        m_joined.append(m_buffer.take(length));
    } while (length == fullPacket);
    return m_joined;
}

QByteArrayView MySQLSession::packet(qsizetype largest)
{
    if (const auto p = packetWithin(largest))
        return *p;
    throw SQLServerError::malformed(u"a packet of more than "_s + QString::number(std::min(largest, largestPayload))
                                    + u" bytes"_s);
}

void MySQLSession::send(const QByteArray &payload)
{
    // A full-size packet would tell the server that more follows, and this method does not split
    // payloads, so the limit is one byte below it.
    if (payload.size() > fullPacket - 1)
        throw SQLServerError::invalid(u"The SQL is too long."_s);
    QByteArray out;
    out.reserve(payload.size() + 4);
    const quint32 length = quint32(payload.size());
    // Length goes lowest byte first: 300 is sent as 2C 01 00, then the sequence number.
    out.append(char(length & 0xFF));
    out.append(char((length >> 8) & 0xFF));
    out.append(char((length >> 16) & 0xFF));
    out.append(char(m_sequence));
    out.append(payload);
    ++m_sequence;
    m_buffer.stream().write(out);
}

void MySQLSession::command(const QString &sql)
{
    // Each command starts a new exchange, numbered from 0. This method suits statements that
    // answer with a plain OK; one that returns rows is refused, which is why query() sends the
    // user's SQL itself.
    m_sequence = 0;
    send('\x03' + sql.toUtf8());
    const QByteArrayView reply = packet(smallestResultPacket);
    if (!reply.isEmpty() && firstByte(reply) == 0xFF)
        throw MySQLFailure::from(reply).error();
    if (reply.isEmpty() || firstByte(reply) != 0x00)
        throw SQLServerError::malformed(u"a result where OK was expected"_s);
}

void MySQLSession::start(const SQLServerLogin &login)
{
    const Greeting greeting = Greeting::from(packet(largestSignInPacket));
    m_serverVersion = greeting.version;
    if (!(greeting.capabilities & clientProtocol41))
        throw SQLServerError::malformed(u"a server older than protocol 4.1"_s);
    // query() uses this to know whether an extra packet follows the column definitions; a wrong
    // value would put the row reading one packet out of step.
    m_deprecatesEOF = greeting.capabilities & clientDeprecateEOF;
    // Masked with the server's own flags, so the client never claims something the server did not
    // offer.
    quint32 flags = greeting.capabilities & wantedFlags;

    if (login.tls != WireTLS::disable) {
        // There is no falling back to a plain connection when the login wants TLS.
        if (!(greeting.capabilities & clientSSL))
            throw SQLServerError::tlsUnavailable(mysqlProduct);
        flags |= clientSSL;
        // Only the head travels unencrypted; the user name and scramble wait until TLS is running.
        send(handshakeHead(flags));
        // Anything already here arrived unencrypted, ahead of the handshake.
        if (!m_buffer.isEmpty())
            throw SQLServerError::malformed(u"bytes before the TLS handshake"_s);
        m_buffer.stream().startTLS();
        m_encrypted = true;
    }

    const bool spoken = greeting.plugin == QLatin1String(MySQLAuth::cachingSha2)
        || greeting.plugin == QLatin1String(MySQLAuth::nativePassword);
    // With an unknown default plugin the client answers for caching_sha2_password, and the server
    // can still ask for a switch, which authenticate() handles.
    const QString plugin = spoken ? greeting.plugin : QString::fromLatin1(MySQLAuth::cachingSha2);
    QByteArray response = handshakeHead(flags);
    response += login.user.toUtf8() + '\0';
    response += lengthEncoded(MySQLAuth::scramble(plugin, login.password, greeting.nonce));
    response += login.database.value_or(QString()).toUtf8() + '\0';
    response += plugin.toUtf8() + '\0';
    send(response);

    authenticate(login);

    // The offset is fixed for the session: a clock change while it is open does not move it.
    command(u"SET time_zone = '"_s + offset(login.timeZone, QDateTime::currentDateTimeUtc()) + u'\'');
    command(u"SET SESSION TRANSACTION READ ONLY"_s);
    // Each server knows one of the two limits and refuses the other.
    try {
        // This limit is in milliseconds and the next in seconds: a timeout of 2.5 sends 2500 here
        // and 2 there.
        command(u"SET SESSION max_execution_time = "_s + QString::number(qint64(std::trunc(login.timeout * 1000))));
    } catch (const SQLServerError &) {
    }
    try {
        command(u"SET SESSION max_statement_time = "_s + QString::number(qint64(std::trunc(login.timeout))));
    } catch (const SQLServerError &) {
    }
}

void MySQLSession::authenticate(const SQLServerLogin &login)
{
    const auto unreadable = [] { return SQLServerError::malformed(u"a sign-in reply that cannot be read"_s); };
    for (int turn = 0;; ++turn) {
        // Bounds the exchange, as a server could otherwise ask for switch after switch.
        if (turn >= signInTurns)
            throw SQLServerError::malformed(u"a sign-in that does not end"_s);
        const QByteArrayView reply = packet(largestSignInPacket);
        if (reply.isEmpty())
            throw unreadable();
        switch (firstByte(reply)) {
        case 0x00:
            return;
        case 0xFF:
            throw MySQLFailure::from(reply).error();
        case 0xFE: {
            WireCursor cursor(reply.toByteArray());
            cursor.byte();
            const QString plugin = cursor.cString();
            const QByteArray rest = cursor.rest();
            const qsizetype zero = rest.indexOf('\0');
            // A switch brings a new nonce, and the greeting's no longer counts. Its closing zero
            // is cut off as in the greeting.
            const QByteArray nonce = zero < 0 ? rest : rest.left(zero);
            send(MySQLAuth::scramble(plugin, login.password, nonce));
            break;
        }
        case 0x01: {
            if (reply.size() < 2)
                throw SQLServerError::malformed(u"an empty AuthMoreData"_s);
            const quint8 status = quint8(reply[1]);
            // 3 means the scramble matched what the server remembers; the OK packet still follows,
            // so the loop reads on. 4 asks for the password itself.
            if (status == 3)
                break;
            if (status != 4)
                throw SQLServerError::malformed(u"AuthMoreData "_s + QString::number(status));
            // Encryption alone is not enough, since an unverified certificate does not show who is
            // at the other end. A local host needs no verified certificate, but still needs TLS.
            const bool mayTravel
                = m_encrypted && (login.tls == WireTLS::verify || WireTLSs::isLocal(login.host));
            if (!mayTravel) {
                throw SQLServerError::loginRefused(
                    u"MySQL asks for the whole password, which Quenlark sends only to a server whose certificate is verified, or on this computer. Set TLS to verify, or sign in once that way so the server remembers this user."_s);
            }
            send(login.password.toUtf8() + '\0');
            break;
        }
        default:
            throw unreadable();
        }
    }
}

ResultSet MySQLSession::query(const QString &sql, qint64 limit)
{
    limit = std::max<qint64>(limit, 0);
    command(u"START TRANSACTION READ ONLY"_s);
    m_sequence = 0;
    send('\x03' + sql.toUtf8());
    const QByteArrayView first = packet(smallestResultPacket);
    if (!first.isEmpty()) {
        switch (firstByte(first)) {
        case 0xFF: {
            // Copied out before the rollback, whose reply would overwrite the packet this view
            // points at.
            const MySQLFailure failure = MySQLFailure::from(first);
            try {
                command(u"ROLLBACK"_s);
            } catch (...) {
                // The statement's own error is the one to report.
            }
            throw failure.error();
        }
        case 0xFB:
            throw SQLServerError::malformed(u"a request for a local file, which Quenlark never sends"_s);
        case 0x00:
            // An OK packet means a statement without columns, so there are no rows to read and the
            // result is empty.
            command(u"ROLLBACK"_s);
            return ResultSet();
        default:
            break;
        }
    }
    WireCursor countCursor(first.toByteArray());
    const quint64 count = lengthEncodedInteger(countCursor).value_or(0);
    if (count < 1 || count > 4096)
        throw SQLServerError::malformed(QString::number(count) + u" columns"_s);

    QList<ResultColumn> columns;
    columns.reserve(qsizetype(count));
    for (quint64 i = 0; i < count; ++i) {
        // Every row is read as `count` values, so the announced count must
        // be the columns described: an end of the definitions (an EOF or
        // OK packet, which no definition starts with) before that is refused.
        const QByteArrayView definition = packet(smallestResultPacket);
        if (!definition.isEmpty() && firstByte(definition) == 0xFE && definition.size() < 9) {
            throw SQLServerError::malformed(u"a result that announced "_s + QString::number(count)
                                            + u" columns and described "_s + QString::number(i));
        }
        columns.append(column(definition));
    }
    if (!m_deprecatesEOF)
        packet(smallestResultPacket);

    ResultRows rows;
    SQLResultBudget budget(m_resultBudget);
    for (int sinceDeadlineCheck = 0;; ++sinceDeadlineCheck) {
        // Decoding spends the session's time as waiting does: a server whose
        // rows are always ready is still held to the budget.
        if (sinceDeadlineCheck >= 256 || m_joined.size() >= smallestResultPacket) {
            sinceDeadlineCheck = 0;
            m_buffer.stream().checkDeadline();
        }
        // A large row joined from continued packets is not kept twice.
        if (m_joined.capacity() > smallestResultPacket)
            m_joined = QByteArray();
        // A row longer than what is left of the budget, counted as it costs
        // once decoded, is never read: the result is cut there. (The end of
        // the result is a few bytes.)
        const qint64 room = budget.roomForRow(rows);
        // At least 1024 bytes are allowed even when the budget is nearly spent, so the short
        // packet that ends the result can still be read.
        const std::optional<QByteArrayView> within = packetWithin(qsizetype(std::max<qint64>(room, 1024)));
        if (!within) {
            // With a row left unread, a rollback reply could not be found in the stream. Closing
            // is the way out, and the server drops the transaction with the connection.
            m_buffer.stream().close();
            return ResultSet(std::move(columns), std::move(rows), true);
        }
        const QByteArrayView p = *within;
        // A row can also start with 0xFE, when its first value has an eight-byte length. Such a
        // value needs a row of at least full-packet size, so the size tells the two apart.
        if (!p.isEmpty() && firstByte(p) == 0xFE && p.size() < fullPacket) {
            command(u"ROLLBACK"_s);
            return ResultSet(std::move(columns), std::move(rows), false);
        }
        // An error can arrive after rows, for example when the time limit is reached; the rows
        // read so far are then dropped.
        if (!p.isEmpty() && firstByte(p) == 0xFF)
            throw MySQLFailure::from(p).error();
        appendRow(rows, p, qsizetype(count));
        budget.took(p.size());
        // One row past the limit or the memory budget: the rest of a large
        // result is never read.
        if (rows.size() > limit || budget.isSpent(rows)) {
            rows.removeLast();
            m_buffer.stream().close();
            return ResultSet(std::move(columns), std::move(rows), true);
        }
    }
}

void MySQLSession::appendRow(ResultRows &rows, QByteArrayView packet, qsizetype columnCount)
{
    // A row carries no column count of its own, so the count from the header decides how many
    // values are read; a row that is too short throws.
    RowReader reader(packet);
    for (qsizetype i = 0; i < columnCount; ++i)
        reader.appendTo(rows);
    rows.endRow();
}

void MySQLSession::close()
{
    m_sequence = 0;
    try {
        // A single byte 0x01 is the protocol's quit command, sent as a new exchange and not
        // answered.
        send(QByteArray(1, '\x01'));
    } catch (...) {
        // Saying goodbye is a courtesy; the connection closes either way.
    }
    m_buffer.stream().close();
}
