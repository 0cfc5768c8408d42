// The MySQL session against a scripted server: caching_sha2_password (which
// MariaDB lacks), greetings and packets a real server does not send, and the
// exact bytes the client writes.

#include "ScriptedServer.h"
#include "SQL/MySQLWire.h"
#include "SQL/SQLCrypto.h"
#include "SQL/SQLServerError.h"
#include "Support/URLError.h"
#include "SQLTestPrinting.h"
#include "TestSupport/TestCertificates.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QtEndian>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Bytes of a literal, embedded zero bytes included.
template <size_t N>
QByteArray b(const char (&text)[N])
{
    // N counts the literal's closing zero, so N - 1 drops only that one. Building from a plain
    // char pointer would stop at the first embedded zero instead.
    return QByteArray(text, qsizetype(N - 1));
}

// Bits 0 to 24 without 0x800. Bit 0x1000000 is among them, so by default the server announces that
// it ends result sets without the older EOF packet.
constexpr quint32 serverFlags = 0x01FFFFFF & ~0x800u; // everything but TLS
constexpr quint32 withTLS = serverFlags | 0x800;

QByteArray le16(quint16 v)
{
    QByteArray out(2, Qt::Uninitialized);
    qToLittleEndian(v, out.data());
    return out;
}

// Puts the four-byte packet header in front: the payload's length in three bytes, low byte first,
// then the sequence ID. Seven bytes as packet 2 begin 07 00 00 02. It does not split, so a payload
// may be at most 16,777,215 bytes long.
QByteArray frame(quint8 sequence, const QByteArray &payload)
{
    const quint32 n = quint32(payload.size());
    const char header[4] = {char(n & 0xFF), char((n >> 8) & 0xFF), char((n >> 16) & 0xFF), char(sequence)};
    return QByteArray(header, 4) + payload;
}

// Exactly 20 bytes, which the greeting sends in two pieces, the first 8 and the remaining 12.
const QByteArray nonce20 = "abcdefghijklmnopqrst";

// Builds a protocol 10 greeting. `nonceLength` is only the figure announced; the bytes written do
// not change with it, which lets a test make the two disagree.
QByteArray greetingPayload(quint32 caps, const QByteArray &plugin = "caching_sha2_password",
                           quint8 version = 10, quint8 nonceLength = 21)
{
    QByteArray p;
    p += char(version);
    p += b("10.11.6-test\0");
    p += QByteArray(4, '\1');
    p += nonce20.left(8);
    p += '\0';
    // The capability flags travel in two halves, the low 16 bits here and the high 16 after the
    // character set and status.
    p += le16(quint16(caps & 0xFFFF));
    p += QByteArray("\x2d\x02\x00", 3);
    p += le16(quint16(caps >> 16));
    p += char(nonceLength);
    p += QByteArray(10, '\0');
    // Twelve bytes of nonce and a closing zero make 13; with the first 8 that is the default
    // announced length of 21.
    p += nonce20.mid(8) + '\0';
    // A null plugin leaves the name off altogether, where an empty one would still write its
    // closing zero.
    if (!plugin.isNull())
        p += plugin + '\0';
    return p;
}

// An error packet: the 0xFF mark, the code low byte first, then # and the SQL state, which has to
// be five characters to be read as one.
QByteArray err(quint16 code, const QByteArray &message, const QByteArray &state = "HY000")
{
    return '\xff' + le16(code) + '#' + state + message;
}

// The shortest OK packet: the zero mark, no affected rows, no insert ID, then two bytes each of
// status and warnings, all zero.
const QByteArray ok = QByteArray(7, '\0');

struct Packet {
    quint8 sequence = 0;
    QByteArray payload;
};

// Reads one packet only and does not join the parts of a split one. The casts to quint8 matter
// where char is signed: a length byte of 0x80 or more would otherwise turn negative.
Packet readPacket(ScriptedPeer &peer)
{
    const QByteArray header = peer.read(4);
    const qsizetype n = quint8(header[0]) | quint8(header[1]) << 8 | quint8(header[2]) << 16;
    return Packet{quint8(header[3]), peer.read(n)};
}

// Throws so that the script stops at the first wrong packet instead of answering it; the tests
// then compare what finish() returns with an empty string.
void expect(bool condition, const std::string &what)
{
    if (!condition)
        throw std::runtime_error(what);
}

// Static, so the files stay on disk for as long as the process may serve them.
QTemporaryDir &certificateDir()
{
    static QTemporaryDir dir;
    return dir;
}

// Made once, on first use. The scripts and the client run at the same time and both come here; the
// initialisation of a local static is guarded, so they share one set.
const TestSupport::TestCertificateSet &certificates()
{
    static const TestSupport::TestCertificateSet set = TestSupport::makeTestCertificates(certificateDir().path());
    return set;
}

// What the client sent at sign-in. The sequence is 1 on a plain connection and 2 after an SSL
// request, and replies have to continue from it.
struct Handshake {
    quint32 flags = 0;
    QByteArray user;
    QByteArray authResponse;
    QByteArray database;
    QByteArray plugin;
    quint8 sequence = 0;
    bool sawSSLRequest = false;
};

// Sends the greeting, serves TLS when the client asks, and reads the
// handshake response.
Handshake greetAndRead(ScriptedPeer &peer, const QByteArray &greeting)
{
    peer.write(frame(0, greeting));
    Packet p = readPacket(peer);
    Handshake h;
    // An SSL request is just the 32-byte head of a handshake response with the TLS flag set. A
    // full response is longer, since the user name follows the head, so size and flag together
    // tell the two apart.
    if (p.payload.size() == 32 && (qFromLittleEndian<quint32>(p.payload.constData()) & 0x800)) {
        expect(p.sequence == 1, "SSL request out of sequence");
        h.sawSSLRequest = true;
        peer.startTLS(certificates().valid.chainPath, certificates().valid.keyPath);
        // Once TLS is up the client sends its response again from the start, this time in full.
        p = readPacket(peer);
    }
    h.sequence = p.sequence;
    h.flags = qFromLittleEndian<quint32>(p.payload.constData());
    expect(qFromLittleEndian<quint32>(p.payload.constData() + 4) == 0x1000000, "largest packet");
    expect(p.payload[8] == char(45), "character set");
    // Offsets 9 to 31 are filler, which is why the user name starts at 32.
    expect(p.payload.mid(9, 23) == QByteArray(23, '\0'), "reserved bytes");
    qsizetype at = 32;
    const qsizetype userEnd = p.payload.indexOf('\0', at);
    h.user = p.payload.mid(at, userEnd - at);
    at = userEnd + 1;
    // One length byte, then the raw scramble. It may contain zeros, so it cannot be read up to a
    // terminator like its neighbours.
    const int authLength = quint8(p.payload[at]);
    h.authResponse = p.payload.mid(at + 1, authLength);
    at += 1 + authLength;
    const qsizetype dbEnd = p.payload.indexOf('\0', at);
    // Read as if a database name were there, empty or not. `database` and `plugin` are therefore
    // meaningful only when the greeting offered flag 0x8, connect with database.
    h.database = p.payload.mid(at, dbEnd - at);
    at = dbEnd + 1;
    h.plugin = p.payload.mid(at, p.payload.indexOf('\0', at) - at);
    return h;
}

// Answers the four settings statements, checking their text.
void serveSettings(ScriptedPeer &peer, const QStringList &expected, const QList<QByteArray> &replies = {})
{
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const Packet p = readPacket(peer);
        // Every command starts a new exchange, so its sequence must be 0; 0x03 is the query
        // command and the text follows it directly.
        expect(p.sequence == 0 && p.payload == '\x03' + expected[i].toUtf8(),
               "unexpected command " + p.payload.mid(1).toStdString());
        // A missing or null reply stands for OK, so a caller can fail one statement and leave the
        // others before it null.
        peer.write(frame(1, i < replies.size() && !replies[i].isNull() ? replies[i] : ok));
    }
}

// The order is part of the check. The login's 5 seconds appear twice because the servers differ:
// max_execution_time is MySQL's and counts milliseconds, max_statement_time is MariaDB's and
// counts seconds.
const QStringList utcSettings{u"SET time_zone = '+00:00'"_s, u"SET SESSION TRANSACTION READ ONLY"_s,
                              u"SET SESSION max_execution_time = 5000"_s,
                              u"SET SESSION max_statement_time = 5"_s};

// The limits and offset in utcSettings follow from the timeout and time zone set here; a test that
// changes either needs its own list of statements.
SQLServerLogin login(const QString &host = u"db.example.com"_s, WireTLS tls = WireTLS::disable)
{
    SQLServerLogin l;
    l.host = host;
    l.port = 3306;
    l.user = u"reader"_s;
    l.password = u"secret"_s;
    l.tls = tls;
    l.timeZone = QTimeZone::utc();
    l.timeout = 5;
    return l;
}

// One of the three is filled: the session on success, the error whole when it is an SQLServerError
// so it can be compared, or only the message of another QuenlarkError.
struct Opened {
    std::unique_ptr<MySQLSession> session;
    std::optional<SQLServerError> error;
    QString other;
};

Opened openAgainst(ScriptedServer &server, const SQLServerLogin &l)
{
    // Uses the scripted server's own port, so the host in the login needs nothing behind it. The
    // wire is local to this function, so the returned session must work without it.
    ScriptedWire wire(server.port(), certificates().caCertificatePath);
    Opened opened;
    try {
        opened.session = MySQLSession::open(l, wire);
    } catch (const SQLServerError &e) {
        opened.error = e;
    } catch (const QuenlarkError &e) {
        opened.other = e.message();
    }
    return opened;
}

// Computes the expected answer separately from MySQLAuth. The password's hash is used twice:
// hashed again with the nonce, and as the mask over the result, both being 20 bytes long.
QByteArray nativeScramble(const QByteArray &password, const QByteArray &nonce)
{
    const QByteArray h = SQLCrypto::sha1(password);
    QByteArray x = SQLCrypto::sha1(nonce + SQLCrypto::sha1(h));
    for (qsizetype i = 0; i < x.size(); ++i)
        x[i] = char(x[i] ^ h[i]);
    return x;
}

// Differs from the native scramble in more than the hash: here the nonce comes after the double
// hash, there before it. Swapping the order gives a wrong answer of the right length.
QByteArray sha2Scramble(const QByteArray &password, const QByteArray &nonce)
{
    const QByteArray h = SQLCrypto::sha256(password);
    QByteArray x = SQLCrypto::sha256(SQLCrypto::sha256(h) + nonce);
    for (qsizetype i = 0; i < x.size(); ++i)
        x[i] = char(x[i] ^ h[i]);
    return x;
}

TEST(MySQLAuth, Scrambles)
{
    EXPECT_EQ(MySQLAuth::scramble(u"mysql_native_password"_s, u"secret"_s, nonce20), nativeScramble("secret", nonce20));
    EXPECT_EQ(MySQLAuth::scramble(u"mysql_native_password"_s, u"secret"_s, nonce20).size(), 20);
    EXPECT_EQ(MySQLAuth::scramble(u"caching_sha2_password"_s, u"secret"_s, nonce20), sha2Scramble("secret", nonce20));
    EXPECT_EQ(MySQLAuth::scramble(u"caching_sha2_password"_s, u"secret"_s, nonce20).size(), 32);
    // A published vector: SHA1("password") XOR SHA1(nonce + SHA1(SHA1("password"))).
    EXPECT_EQ(nativeScramble("password", QByteArray(20, 'x')).toHex(),
              MySQLAuth::scramble(u"mysql_native_password"_s, u"password"_s, QByteArray(20, 'x')).toHex());
    // An empty password gives an empty answer before the plugin is even considered, so
    // client_ed25519, which is not spoken, does not throw here.
    for (const QString &plugin : {u"mysql_native_password"_s, u"caching_sha2_password"_s, u"client_ed25519"_s})
        EXPECT_TRUE(MySQLAuth::scramble(plugin, QString(), nonce20).isEmpty());
    // Plugin names are matched exactly: one capital letter makes this an unknown plugin.
    EXPECT_THROW(MySQLAuth::scramble(u"Mysql_native_password"_s, u"secret"_s, nonce20), SQLServerError);
}

TEST(MySQLGreeting, Fields)
{
    const auto g = MySQLSession::Greeting::from(greetingPayload(serverFlags));
    // The nonce comes out as 20 bytes, joined from its two pieces and without the closing zero.
    EXPECT_EQ(g, (MySQLSession::Greeting{u"10.11.6-test"_s, serverFlags, nonce20, u"caching_sha2_password"_s}));

    // Length 0 still takes 13 bytes; 30 takes 22; no zero keeps them all.
    QByteArray zero = greetingPayload(serverFlags, QByteArray(), 10, 0);
    EXPECT_EQ(MySQLSession::Greeting::from(zero).nonce, nonce20);
    // With no plugin name in the greeting, mysql_native_password is assumed.
    EXPECT_EQ(MySQLSession::Greeting::from(zero).plugin, u"mysql_native_password"_s);
    QByteArray thirty = greetingPayload(serverFlags, QByteArray(), 10, 30);
    // Without a plugin name the packet ends in the 13 bytes of the second piece, so chopping those
    // and adding 22 matches the announced 30, that is 8 and 22.
    thirty.chop(13);
    thirty += QByteArray(22, 'z');
    EXPECT_EQ(MySQLSession::Greeting::from(thirty).nonce, nonce20.left(8) + QByteArray(22, 'z'));

    // Reading the greeting does not judge the plugin; a name the client cannot speak is kept for
    // the sign-in to deal with.
    EXPECT_EQ(MySQLSession::Greeting::from(greetingPayload(serverFlags, "sha256_password")).plugin,
              u"sha256_password"_s);

    struct Case {
        QByteArray packet;
        SQLServerError error;
    };
    // A server may send an error in place of its greeting. It must come out as that error, with
    // the server's text, and not as an unreadable handshake.
    const QList<Case> cases{
        {err(1130, "Host '10.0.0.9' is not allowed to connect"),
         SQLServerError::loginRefused(u"Host '10.0.0.9' is not allowed to connect"_s)},
        {err(1040, "Too many connections", "08004"), SQLServerError::tooManyConnections(u"Too many connections"_s)},
        {greetingPayload(serverFlags, "x", 9), SQLServerError::malformed(u"a handshake that is not protocol 10"_s)},
    };
    for (const Case &c : cases) {
        try {
            MySQLSession::Greeting::from(c.packet);
            ADD_FAILURE() << "accepted";
        } catch (const SQLServerError &e) {
            EXPECT_EQ(e, c.error);
        }
    }
    EXPECT_THROW(MySQLSession::Greeting::from({}), WireCursorError);
    // Version, server name and thread ID take 18 bytes, so a cut at 20 falls inside the first 8
    // bytes of the nonce.
    EXPECT_THROW(MySQLSession::Greeting::from(greetingPayload(serverFlags).left(20)), WireCursorError);
}

TEST(MySQLFailure, DecodingAndErrors)
{
    EXPECT_EQ(MySQLFailure::from(err(1064, "near 'x'", "42000")),
              (MySQLFailure{1064, u"42000"_s, u"near 'x'"_s}));
    // Without the # there is no SQL state, and the text begins right after the code.
    EXPECT_EQ(MySQLFailure::from(QByteArray('\xff' + le16(1045) + "Access denied")),
              (MySQLFailure{1045, std::nullopt, u"Access denied"_s}));
    // A packet of only the mark still decodes, to code 0 and an empty message, so a cut error does
    // not hide itself behind a decoding failure.
    EXPECT_EQ(MySQLFailure::from("\xff"), (MySQLFailure{0, std::nullopt, QString()}));
    EXPECT_EQ(MySQLFailure::from(QByteArray('\xff' + le16(1) + "#abcde")), (MySQLFailure{1, u"abcde"_s, QString()}));
    // Four characters after the # are too few for a state, so the whole of "#abcd" is kept as the
    // message; the line above has five and an empty message.
    EXPECT_EQ(MySQLFailure::from(QByteArray('\xff' + le16(1) + "#abcd")), (MySQLFailure{1, std::nullopt, u"#abcd"_s}));
    // A byte that is not UTF-8 becomes the replacement character instead of failing the decoding.
    EXPECT_EQ(MySQLFailure::from("\xff\x01\x02\xff").message, u"\uFFFD"_s);

    struct Case {
        quint16 code;
        SQLServerError error;
        CheckErrorCategory category;
    };
    // The code alone picks the kind of error. 1969 and 3024 are the time-limit errors of MariaDB
    // and MySQL and read the same. 1064 shows what happens to a code without a kind of its own:
    // the server's text is kept with the number beside it.
    const QList<Case> cases{
        {1040, SQLServerError::tooManyConnections(u"m"_s), CheckErrorCategory::rateLimited},
        {1203, SQLServerError::tooManyConnections(u"m"_s), CheckErrorCategory::rateLimited},
        {1226, SQLServerError::tooManyConnections(u"m"_s), CheckErrorCategory::rateLimited},
        {1044, SQLServerError::notAllowed(u"m"_s), CheckErrorCategory::permission},
        {1142, SQLServerError::notAllowed(u"m"_s), CheckErrorCategory::permission},
        {1143, SQLServerError::notAllowed(u"m"_s), CheckErrorCategory::permission},
        {1227, SQLServerError::notAllowed(u"m"_s), CheckErrorCategory::permission},
        {1370, SQLServerError::notAllowed(u"m"_s), CheckErrorCategory::permission},
        {1045, SQLServerError::passwordRefused(u"MySQL"_s, u"m"_s), CheckErrorCategory::auth},
        {1049, SQLServerError::noDatabase(u"m"_s), CheckErrorCategory::notFound},
        {1130, SQLServerError::loginRefused(u"m"_s), CheckErrorCategory::auth},
        {1251, SQLServerError::loginRefused(u"m"_s), CheckErrorCategory::auth},
        {1524, SQLServerError::loginRefused(u"m"_s), CheckErrorCategory::auth},
        {3159, SQLServerError::loginRefused(u"m"_s), CheckErrorCategory::auth},
        {1792, SQLServerError::readOnly(u"m"_s), CheckErrorCategory::query},
        {1969, SQLServerError::timedOut(), CheckErrorCategory::timeout},
        {3024, SQLServerError::timedOut(), CheckErrorCategory::timeout},
        {1064, SQLServerError::sql(u"m"_s, u"MySQL error 1064"_s), CheckErrorCategory::query},
    };
    for (const Case &c : cases) {
        const SQLServerError e = MySQLFailure{c.code, std::nullopt, u"m"_s}.error();
        EXPECT_EQ(e, c.error) << c.code;
        EXPECT_EQ(e.checkCategory(), c.category) << c.code;
        // Only the rate-limited kind may count as a throttle, so refused logins and bad SQL are
        // not taken for a busy server.
        EXPECT_EQ(e.isThrottle(), c.category == CheckErrorCategory::rateLimited) << c.code;
    }
    EXPECT_EQ(SQLServerError::sql(u"m"_s, u"MySQL error 1064"_s).message(), u"m (MySQL error 1064)"_s);
}

TEST(MySQLWireFormat, LengthEncodingColumnsAndOffsets)
{
    struct IntCase {
        QByteArray bytes;
        std::optional<quint64> value;
    };
    // The first byte picks the width: 0xFC is followed by two bytes (10 27 is 0x2710, or 10000),
    // 0xFD by three, 0xFE by eight, and 0xFB means NULL. Eight bytes of 0xFF are held to the
    // largest signed 64-bit value, so a length cannot turn negative when stored signed.
    for (const IntCase &c : {IntCase{b("\xfe") + QByteArray(8, '\xff'), 9223372036854775807ull},
                             IntCase{"\xff", 255}, IntCase{"\xfc\x10\x27", 10000}, IntCase{"\xfd\x01\x02\x03", 0x030201},
                             IntCase{"\xfb", std::nullopt}, IntCase{"\xfa", 250}}) {
        WireCursor cursor(c.bytes);
        EXPECT_EQ(MySQLSession::lengthEncodedInteger(cursor), c.value) << c.bytes.toHex().toStdString();
        // The cursor must stop right after the integer; one byte too many or too few would shift
        // every field behind it.
        EXPECT_EQ(cursor.index(), c.bytes.size());
    }
    WireCursor cut("\xfc\x10");
    EXPECT_THROW(MySQLSession::lengthEncodedInteger(cut), WireCursorError);
    // Announces three bytes and brings two. The literal is split because \x03ab would be read as a
    // single hex escape.
    WireCursor text("\x03" "ab");
    EXPECT_THROW(MySQLSession::lengthEncodedString(text), WireCursorError);

    // A column definition with a choice of name and type. A null name is written as 0xFB, the NULL
    // mark; the zero after it is an empty original name.
    auto definition = [](const QByteArray &name, quint8 type) {
        QByteArray p = b("\x03" "def" "\x00" "\x01t" "\x01t");
        p += name.isNull() ? QByteArray("\xfb") : char(name.size()) + name;
        p += b("\x00");
        p += QByteArray("\x0c\x21\x00\xff\xff\xff\xff", 7);
        p += char(type);
        p += QByteArray("\x00\x00\x00\x00\x00", 5);
        return p;
    };
    struct ColumnCase {
        quint8 type;
        QString word;
    };
    // The types map to few words: decimal (246) and year (13) are fixed, double (5) is real, and
    // timestamp (7), like strings, is text.
    for (const ColumnCase &c : {ColumnCase{246, u"fixed"_s}, ColumnCase{13, u"fixed"_s}, ColumnCase{5, u"real"_s},
                                ColumnCase{7, u"text"_s}, ColumnCase{253, u"text"_s}})
        EXPECT_EQ(MySQLSession::column(definition("n", c.type)), ResultColumn(u"n"_s, c.word)) << int(c.type);
    EXPECT_EQ(MySQLSession::column(definition(QByteArray(), 3)).name, QString());
    // The type is the twentieth byte of this definition, so a cut at 19 ends just before it.
    EXPECT_THROW(MySQLSession::column(definition("n", 3).left(19)), WireCursorError);

    // The offset depends on the moment as well as the zone: St. John's is at -03:30 in January but
    // not in summer, so the test fixes a winter date.
    const QDateTime winter(QDate(2024, 1, 15), QTime(12, 0), QTimeZone::utc());
    EXPECT_EQ(MySQLSession::offset(QTimeZone("Asia/Kathmandu"), winter), u"+05:45"_s);
    EXPECT_EQ(MySQLSession::offset(QTimeZone::utc(), winter), u"+00:00"_s);
    EXPECT_EQ(MySQLSession::offset(QTimeZone(-12600), winter), u"-03:30"_s);
    EXPECT_EQ(MySQLSession::offset(QTimeZone("America/St_Johns"), winter), u"-03:30"_s);
    EXPECT_EQ(MySQLSession::lengthEncoded("abc"), "\x03" "abc");
}

TEST(MySQLScripted, HandshakeWithoutTLS)
{
    // Without a database the client still sends the field, as an empty name; both runs must
    // otherwise be byte for byte alike.
    for (const bool withDatabase : {false, true}) {
        Handshake seen;
        QByteArray goodbye;
        ScriptedServer server([&](ScriptedPeer &peer) {
            seen = greetAndRead(peer, greetingPayload(withTLS, "mysql_native_password"));
            peer.write(frame(2, ok));
            serveSettings(peer, utcSettings);
            // Set only after the client has hung up, so it may be read only once finish() has
            // returned.
            goodbye = peer.readUntilClosed();
        });
        SQLServerLogin l = login();
        if (withDatabase)
            l.database = u"shop"_s;
        Opened opened = openAgainst(server, l);
        ASSERT_TRUE(opened.session) << opened.other.toStdString();
        EXPECT_EQ(opened.session->serverVersion(), u"10.11.6-test"_s);
        EXPECT_TRUE(opened.session->deprecatesEOF());
        opened.session->close();
        EXPECT_EQ(server.finish(), QString());
        EXPECT_FALSE(seen.sawSSLRequest); // even though the server offers TLS
        EXPECT_EQ(seen.sequence, 1);
        // The mask is the set of flags the client asks for. It leaves out 0x800, as TLS is
        // disabled, and 0x80, the permission for local files, although the server offers both.
        EXPECT_EQ(seen.flags, withTLS & 0x128A20D);
        EXPECT_EQ(seen.flags & 0x800, 0u);
        EXPECT_EQ(seen.user, "reader");
        EXPECT_EQ(seen.authResponse, nativeScramble("secret", nonce20));
        EXPECT_EQ(seen.database, withDatabase ? QByteArray("shop") : QByteArray(""));
        EXPECT_EQ(seen.plugin, "mysql_native_password");
        // Closing sends the one-byte quit command as a new exchange, and not a byte more.
        EXPECT_EQ(goodbye, frame(0, "\x01"));
    }
}

TEST(MySQLScripted, FlagsAreOnlyThoseOffered)
{
    Handshake seen;
    // Protocol 4.1, the longer nonce and named plugins. All three are flags the client wants, so
    // the reply must be exactly this set, and without 0x1000000 the session has to expect EOF
    // packets.
    const quint32 few = 0x200 | 0x8000 | 0x80000;
    ScriptedServer server([&](ScriptedPeer &peer) {
        seen = greetAndRead(peer, greetingPayload(few));
        peer.write(frame(2, ok));
        serveSettings(peer, utcSettings);
    });
    Opened opened = openAgainst(server, login());
    ASSERT_TRUE(opened.session);
    EXPECT_FALSE(opened.session->deprecatesEOF());
    EXPECT_EQ(seen.flags, few);
    EXPECT_EQ(server.finish(), QString());
}

TEST(MySQLScripted, GreetingsRefused)
{
    struct Case {
        QByteArray greeting;
        WireTLS tls;
        SQLServerError error;
    };
    // A server without TLS is refused under both require and verify; going on in plain text is not
    // an option. An error in place of the greeting comes first: the last row reports too many
    // connections, not missing TLS.
    const QList<Case> cases{
        {greetingPayload(serverFlags & ~0x200u), WireTLS::disable,
         SQLServerError::malformed(u"a server older than protocol 4.1"_s)},
        {greetingPayload(serverFlags), WireTLS::require, SQLServerError::tlsUnavailable(u"MySQL"_s)},
        {greetingPayload(serverFlags), WireTLS::verify, SQLServerError::tlsUnavailable(u"MySQL"_s)},
        {err(1040, "Too many connections"), WireTLS::verify,
         SQLServerError::tooManyConnections(u"Too many connections"_s)},
    };
    for (const Case &c : cases) {
        ScriptedServer server([&](ScriptedPeer &peer) {
            peer.write(frame(0, c.greeting));
            peer.readUntilClosed();
        });
        EXPECT_EQ(openAgainst(server, login(u"db.example.com"_s, c.tls)).error, c.error);
        EXPECT_EQ(server.finish(), QString());
    }

    ScriptedServer injected([&](ScriptedPeer &peer) {
        peer.write(frame(0, greetingPayload(withTLS)));
        // Takes the SSL request, then answers with plain bytes where the TLS handshake should
        // begin.
        readPacket(peer);
        peer.write("\x16\x03\x01");
    });
    // The injected bytes may still be in flight when the client checks; it
    // then fails in the handshake instead. Either way nothing is signed in.
    const Opened opened = openAgainst(injected, login(u"db.example.com"_s, WireTLS::require));
    EXPECT_FALSE(opened.session);
}

TEST(MySQLScripted, FastAndFullAuthentication)
{
    const QString fullRefusal
        = u"MySQL asks for the whole password, which Quenlark sends only to a server whose certificate is verified, or on this computer. Set TLS to verify, or sign in once that way so the server remembers this user."_s;
    // `full` says whether the server asks for the whole password, and `sent` whether the client
    // may give it.
    struct Case {
        bool full;
        WireTLS tls;
        QString host;
        bool sent;
    };
    // The whole password goes out only inside TLS, and then only with a verified certificate or to
    // this computer, whose name may be in any case or a bracketed address. TLS without
    // verification to another host is refused, and so is localhost without TLS.
    const QList<Case> cases{
        {false, WireTLS::disable, u"db.example.com"_s, false},
        {true, WireTLS::verify, u"db.example.com"_s, true},
        {true, WireTLS::require, u"LocalHost"_s, true},
        {true, WireTLS::require, u"[::1]"_s, true},
        {true, WireTLS::require, u"db.example.com"_s, false},
        {true, WireTLS::disable, u"localhost"_s, false},
    };
    for (const Case &c : cases) {
        Handshake seen;
        QByteArray after;
        ScriptedServer server([&](ScriptedPeer &peer) {
            seen = greetAndRead(peer, greetingPayload(withTLS));
            // 2 on a plain connection, 3 after an SSL request; the numbering goes on across the
            // switch to TLS.
            const quint8 next = quint8(seen.sequence + 1);
            if (!c.full) {
                // The accepted mark and the OK go out in one write, so the client must read packet
                // by packet and not treat what arrives together as one reply.
                peer.write(frame(next, "\x01\x03") + frame(quint8(next + 1), ok));
                serveSettings(peer, utcSettings);
                return;
            }
            peer.write(frame(next, "\x01\x04"));
            if (!c.sent) {
                // Collects everything the client sends after being asked, so the check below can
                // show that the password is not in it.
                after = peer.readUntilClosed();
                return;
            }
            const Packet password = readPacket(peer);
            expect(password.sequence == quint8(next + 1), "password out of sequence");
            after = password.payload;
            peer.write(frame(quint8(next + 2), ok));
            serveSettings(peer, utcSettings);
        });
        const Opened opened = openAgainst(server, login(c.host, c.tls));
        const std::string label = c.host.toStdString() + " " + WireTLSs::rawValue(c.tls).toStdString();
        EXPECT_EQ(server.finish(), QString()) << label;
        EXPECT_EQ(seen.plugin, "caching_sha2_password") << label;
        EXPECT_EQ(seen.authResponse, sha2Scramble("secret", nonce20)) << label;
        EXPECT_EQ(seen.sawSSLRequest, c.tls != WireTLS::disable) << label;
        if (!c.full || c.sent) {
            EXPECT_TRUE(opened.session) << label << opened.other.toStdString();
            // The password is sent with its closing zero, hence seven bytes for six letters.
            EXPECT_EQ(after, c.sent ? QByteArray("secret\0", 7) : QByteArray()) << label;
        } else {
            EXPECT_EQ(opened.error, SQLServerError::loginRefused(fullRefusal)) << label;
            EXPECT_FALSE(after.contains("secret")) << label;
        }
    }
}

TEST(MySQLScripted, AuthSwitch)
{
    struct Case {
        QByteArray greetingPlugin;
        QByteArray switchPayload;
        QByteArray expectedAnswer;
    };
    // Differs from the greeting's nonce, so an answer computed from the wrong one is noticed.
    const QByteArray switchNonce = "ZYXWVUTSRQPONMLKJIHG";
    // The new nonce is read with or without a closing zero, as the first two rows show. The switch
    // works in both directions between the two plugins, and also from greeting plugins the client
    // does not speak.
    const QList<Case> cases{
        {"sha256_password", b("\xfe" "mysql_native_password\0") + switchNonce + '\0',
         nativeScramble("secret", switchNonce)},
        {"auth_socket", b("\xfe" "mysql_native_password\0") + switchNonce, nativeScramble("secret", switchNonce)},
        {"mysql_native_password", b("\xfe" "caching_sha2_password\0") + switchNonce + '\0',
         sha2Scramble("secret", switchNonce)},
    };
    for (const Case &c : cases) {
        Handshake seen;
        QByteArray answer;
        ScriptedServer server([&](ScriptedPeer &peer) {
            seen = greetAndRead(peer, greetingPayload(serverFlags, c.greetingPlugin));
            // A sequence id of 255 wraps: the answer carries 0.
            peer.write(frame(255, c.switchPayload));
            const Packet p = readPacket(peer);
            expect(p.sequence == 0, "the answer does not wrap its sequence id");
            answer = p.payload;
            // The answer wrapped to 0, so the exchange goes on with 1.
            peer.write(frame(1, ok));
            serveSettings(peer, utcSettings);
        });
        const Opened opened = openAgainst(server, login());
        EXPECT_EQ(server.finish(), QString());
        EXPECT_TRUE(opened.session);
        // When the greeting names a plugin the client does not speak, it opens with
        // caching_sha2_password and leaves it to the server to ask for a switch.
        EXPECT_EQ(seen.plugin, c.greetingPlugin == "mysql_native_password" ? c.greetingPlugin
                                                                             : QByteArray("caching_sha2_password"));
        EXPECT_EQ(answer, c.expectedAnswer);
    }
}

TEST(MySQLScripted, SignInRepliesRefused)
{
    struct Case {
        QList<QByteArray> replies;
        SQLServerError error;
    };
    // Each row ends the sign-in with its own error instead of a wait. The last repeats the
    // accepted mark signInTurns times without an OK: the number of turns is limited, so a server
    // cannot keep the client in this loop.
    const QList<Case> cases{
        {{b("\xfe" "mysql_clear_password\0")},
         SQLServerError::loginRefused(
             u"this user signs in with mysql_clear_password, which Quenlark does not speak; use caching_sha2_password or mysql_native_password."_s)},
        {{"\x01"}, SQLServerError::malformed(u"an empty AuthMoreData"_s)},
        {{"\x01\x02"}, SQLServerError::malformed(u"AuthMoreData 2"_s)},
        {{"\x02"}, SQLServerError::malformed(u"a sign-in reply that cannot be read"_s)},
        {{""}, SQLServerError::malformed(u"a sign-in reply that cannot be read"_s)},
        {{err(1045, "Access denied for user 'reader'@'localhost' (using password: YES)", "28000")},
         SQLServerError::passwordRefused(u"MySQL"_s,
                                         u"Access denied for user 'reader'@'localhost' (using password: YES)"_s)},
        {QList<QByteArray>(MySQLSession::signInTurns, "\x01\x03"),
         SQLServerError::malformed(u"a sign-in that does not end"_s)},
    };
    for (const Case &c : cases) {
        ScriptedServer server([&](ScriptedPeer &peer) {
            greetAndRead(peer, greetingPayload(serverFlags));
            QByteArray all;
            quint8 sequence = 2;
            for (const QByteArray &reply : c.replies)
                all += frame(sequence++, reply);
            // All replies go out at once, so the client can reach its verdict without the script
            // waiting for an answer in between.
            peer.write(all);
            peer.readUntilClosed();
        });
        EXPECT_EQ(openAgainst(server, login()).error, c.error) << c.error.message().toStdString();
        EXPECT_EQ(server.finish(), QString());
    }
}

TEST(MySQLScripted, SessionSettings)
{
    // The time-limit statements may fail; the time zone may not.
    const QStringList kathmandu{u"SET time_zone = '+05:45'"_s, u"SET SESSION TRANSACTION READ ONLY"_s,
                                u"SET SESSION max_execution_time = 2500"_s,
                                u"SET SESSION max_statement_time = 2"_s};
    SQLServerLogin l = login();
    l.timeZone = QTimeZone("Asia/Kathmandu");
    // A half second shows the two units: 2500 milliseconds in one statement, a whole 2 seconds in
    // the other.
    l.timeout = 2.5;
    ScriptedServer tolerant([&](ScriptedPeer &peer) {
        greetAndRead(peer, greetingPayload(serverFlags));
        peer.write(frame(2, ok));
        // The two null entries stand for OK; the two time-limit statements fail, as one of them
        // does on any server that lacks that variable.
        serveSettings(peer, kathmandu, {QByteArray(), QByteArray(), err(1193, "Unknown system variable"), err(1193, "x")});
    });
    ScriptedWire wire(tolerant.port());
    std::unique_ptr<MySQLSession> session = MySQLSession::open(l, wire);
    EXPECT_TRUE(session);
    // The wire is given the login's 2.5 seconds and a grace of 5.
    EXPECT_EQ(wire.askedTimeout, 7.5);
    EXPECT_EQ(tolerant.finish(), QString());

    struct Case {
        QList<QByteArray> replies;
        SQLServerError error;
    };
    // Results would carry times in the wrong zone if this statement failed unnoticed, so opening
    // must fail on an error and on a reply that is not OK. A first byte of 1 announces a result
    // set of one column.
    for (const Case &c : {Case{{err(1298, "Unknown or incorrect time zone")},
                               SQLServerError::sql(u"Unknown or incorrect time zone"_s, u"MySQL error 1298"_s)},
                          Case{{QByteArray("\x01\x01\x00", 3)},
                               SQLServerError::malformed(u"a result where OK was expected"_s)}}) {
        ScriptedServer strict([&](ScriptedPeer &peer) {
            greetAndRead(peer, greetingPayload(serverFlags));
            peer.write(frame(2, ok));
            // Serves the first statement only: after the bad reply the client has to give up and
            // not send the rest.
            serveSettings(peer, {utcSettings.first()}, c.replies);
            peer.readUntilClosed();
        });
        EXPECT_EQ(openAgainst(strict, login()).error, c.error);
    }
}

// A ready session whose server then plays `then` (after the transaction's
// START), answering every later ROLLBACK when `rollback` is set.
struct QueryRun {
    // `result`, `error` and `other` hold the outcome of query() as in Opened, and `script` holds
    // what finish() returned, empty when the client sent just what was expected.
    std::optional<ResultSet> result;
    std::optional<SQLServerError> error;
    QString other;
    QString script;
    QByteArray afterwards; // what the client sent after the statement's answer
};

// `reply` is written as it stands, so it must be framed by the caller, starting at sequence 1.
// With `rollback` false the script does not wait for one; a ROLLBACK sent all the same would show
// up in `afterwards`.
QueryRun runQuery(const QByteArray &reply, qint64 limit, bool rollback, bool deprecateEOF = true,
                  const QString &sql = u"SELECT x"_s, qint64 budget = ResultRows::defaultBudget)
{
    QByteArray afterwards;
    ScriptedServer server([&](ScriptedPeer &peer) {
        // Clearing 0x1000000 brings back the older format, with an EOF packet after the column
        // definitions.
        greetAndRead(peer, greetingPayload(deprecateEOF ? serverFlags : serverFlags & ~0x1000000u));
        peer.write(frame(2, ok));
        serveSettings(peer, utcSettings);
        serveSettings(peer, {u"START TRANSACTION READ ONLY"_s});
        const Packet statement = readPacket(peer);
        expect(statement.sequence == 0 && statement.payload == '\x03' + sql.toUtf8(), "unexpected statement");
        peer.write(reply);
        if (rollback) {
            serveSettings(peer, {u"ROLLBACK"_s});
        }
        afterwards = peer.readUntilClosed();
    });
    ScriptedWire wire(server.port());
    std::unique_ptr<MySQLSession> session = MySQLSession::open(login(), wire);
    // Set after opening, so it bounds the query's result and plays no part in the sign-in.
    session->setResultBudget(budget);
    QueryRun run;
    try {
        run.result = session->query(sql, limit);
    } catch (const SQLServerError &e) {
        run.error = e;
    } catch (const QuenlarkError &e) {
        run.other = e.message();
    }
    // Comes before finish(), because the script ends by reading until the client hangs up.
    session->close();
    run.script = server.finish();
    run.afterwards = afterwards;
    return run;
}

// Writes the name twice, as the shown and the original one. Its length goes into a single byte, so
// it must stay below 251 bytes.
QByteArray columnDefinition(const QByteArray &name, quint8 type)
{
    return b("\x03" "def" "\x04" "shop" "\x01t" "\x01t") + char(name.size()) + name + char(name.size())
        + name + QByteArray("\x0c\x21\x00\x0b\x00\x00\x00", 7) + char(type) + QByteArray(5, '\0');
}

// A whole answer: the count of 2, the columns id and name, the rows and the end. A row must bring
// both values, already length-encoded. Sequence IDs run on through all packets, and with the extra
// EOF the rows start at 5 instead of 4.
QByteArray resultSet(const QList<QByteArray> &rows, bool eofAfterColumns = false)
{
    QByteArray out = frame(1, "\x02") + frame(2, columnDefinition("id", 3)) + frame(3, columnDefinition("name", 253));
    quint8 sequence = 4;
    if (eofAfterColumns)
        out += frame(sequence++, b("\xfe\x00\x00\x02\x00"));
    for (const QByteArray &row : rows)
        out += frame(sequence++, row);
    // Starts with 0xFE like an EOF but has the seven bytes of an OK packet, the form used once EOF
    // is deprecated.
    return out + frame(sequence, b("\xfe\x00\x00\x02\x00\x00\x00"));
}

const QList<ResultColumn> twoColumns{ResultColumn(u"id"_s, u"fixed"_s), ResultColumn(u"name"_s, u"text"_s)};

TEST(MySQLScripted, QueryRowsAndLimits)
{
    const QByteArray quit = frame(0, "\x01");
    // Values: NULL, empty, invalid UTF-8; whatever follows the last value is ignored.
    const QueryRun all = runQuery(resultSet({"\x01" "1\xfb", b("\x01" "2\x00"), "\x01" "3\x02\xff" "a" "trailing"}), 10,
                                  true);
    EXPECT_EQ(all.script, QString());
    ASSERT_TRUE(all.result) << all.other.toStdString();
    EXPECT_EQ(all.result->columns, twoColumns);
    EXPECT_EQ(all.result->rows, (QList<ResultRow>{{u"1"_s, std::nullopt}, {u"2"_s, u""_s}, {u"3"_s, u"\uFFFDa"_s}}));
    EXPECT_FALSE(all.result->isTruncated);
    EXPECT_EQ(all.afterwards, quit);

    struct Case {
        int rows;
        qint64 limit;
        qsizetype kept;
        bool truncated;
    };
    // One row at limit 1 is whole, so the client has to look at the packet after the last kept row
    // before calling a result cut. Limit 0 works the same way: two rows are cut to none, while an
    // empty result stays whole.
    for (const Case &c : {Case{1, 1, 1, false}, Case{3, 1, 1, true}, Case{2, 0, 0, true}, Case{0, 0, 0, false}}) {
        QList<QByteArray> rows;
        for (int i = 0; i < c.rows; ++i)
            rows.append("\x01" + QByteArray::number(i) + "\x01x");
        // Rolls back only for a whole result. After a cut there are unread rows on the connection,
        // and the reply to a ROLLBACK would be behind them.
        const QueryRun run = runQuery(resultSet(rows), c.limit, !c.truncated);
        EXPECT_EQ(run.script, QString()) << c.rows << "/" << c.limit;
        ASSERT_TRUE(run.result) << c.rows << "/" << c.limit;
        EXPECT_EQ(run.result->rows.size(), c.kept);
        EXPECT_EQ(run.result->isTruncated, c.truncated);
        // A cut answer closes the connection without a ROLLBACK or goodbye.
        EXPECT_EQ(run.afterwards, c.truncated ? QByteArray() : quit) << c.rows << "/" << c.limit;
    }

    // Without CLIENT_DEPRECATE_EOF the packet after the definitions is skipped.
    const QueryRun withEOF = runQuery(resultSet({"\x01" "7\x01z"}, true), 10, true, false);
    ASSERT_TRUE(withEOF.result);
    EXPECT_EQ(withEOF.result->rows, (QList<ResultRow>{{u"7"_s, u"z"_s}}));

    // A statement that returns no result set answers with OK alone, which gives a result without
    // columns and not an error.
    const QueryRun okOnly = runQuery(frame(1, ok), 10, true);
    ASSERT_TRUE(okOnly.result);
    EXPECT_TRUE(okOnly.result->columns.isEmpty());
    EXPECT_FALSE(okOnly.result->isTruncated);
}

TEST(MySQLScripted, QueryFailures)
{
    const QByteArray quit = frame(0, "\x01");
    // An error as the first reply ends the exchange cleanly, so the transaction is still rolled
    // back.
    const QueryRun refused = runQuery(frame(1, err(1792, "Cannot execute statement in a READ ONLY transaction")), 10,
                                      true);
    EXPECT_EQ(refused.script, QString());
    EXPECT_EQ(refused.error, SQLServerError::readOnly(u"Cannot execute statement in a READ ONLY transaction"_s));

    // Here the error comes in place of the second row. The row already read is discarded, and the
    // caller gets the timeout instead of a partial result.
    const QueryRun among = runQuery(frame(1, "\x01") + frame(2, columnDefinition("a", 3)) + frame(3, "\x01" "1")
                                        + frame(4, err(3024, "Query execution was interrupted")),
                                    10, false);
    EXPECT_EQ(among.error, SQLServerError::timedOut());
    EXPECT_EQ(among.afterwards, quit); // no ROLLBACK

    // 0xFB as the first byte asks the client to send a local file. The client breaks off, and the
    // quit command is all the server receives.
    const QueryRun local = runQuery(frame(1, "\xfb/etc/passwd"), 10, false);
    EXPECT_EQ(local.error, SQLServerError::malformed(u"a request for a local file, which Quenlark never sends"_s));
    EXPECT_EQ(local.afterwards, quit);

    struct CountCase {
        QByteArray reply;
        QString text;
    };
        // (A first byte 0xFB is the local-file request, so a count of none never
    // reaches the count check; a count of zero does.)
    for (const CountCase &c : {CountCase{b("\xfc\x00\x00"), u"0 columns"_s},
                               CountCase{"\xfc\x01\x10", u"4097 columns"_s}}) {
        // Both counts are refused before any definition is read; the bytes 01 10 make 0x1001, or
        // 4097, one more than the 4096 columns MySQL allows in a table.
        const QueryRun run = runQuery(frame(1, c.reply), 10, false);
        EXPECT_EQ(run.error, SQLServerError::malformed(c.text));
    }
    const QueryRun cutRow = runQuery(frame(1, "\x01") + frame(2, columnDefinition("a", 3)) + frame(3, "\x05" "ab"), 10,
                                     false);
    // The value announces five bytes and has two. The cursor's own error comes through, which is
    // why it lands in `other` and not in `error`.
    EXPECT_EQ(cutRow.other, WireCursorError().message());
}

TEST(MySQLScripted, TheAnnouncedColumnsMustAllBeDescribed)
{
    // Three columns announced, two described, then the end of the definitions.
    const QueryRun fewer = runQuery(frame(1, "\x03") + frame(2, columnDefinition("id", 3))
                                        + frame(3, columnDefinition("name", 253)) + frame(4, b("\xfe\x00\x00\x02\x00")),
                                    10, false);
    EXPECT_EQ(fewer.script, QString());
    // Going by the end packet alone, the client would take this for a two-column result and
    // misread its rows; the announced count has to match.
    EXPECT_EQ(fewer.error, SQLServerError::malformed(u"a result that announced 3 columns and described 2"_s));
    EXPECT_EQ(fewer.afterwards, frame(0, "\x01")); // no ROLLBACK
}

TEST(MySQLScripted, PacketsAtTheSizeLimit)
{
    // A row of exactly 16,777,215 bytes that starts with 0xFE arrives as a
    // full part and an empty one, and is a row, not the end.
    const qsizetype full = MySQLSession::fullPacket;
    // 0xFE as the first byte of a row is the mark of an eight-byte length, but it is also how the
    // end packet starts, so the size has to tell them apart.
    QByteArray bigRow = QByteArray("\xfe", 1);
    QByteArray length(8, '\0');
    // Nine bytes go to the mark and the length, so the value takes the limit less nine and the row
    // fills the packet exactly.
    qToLittleEndian(quint64(full - 9), length.data());
    bigRow += length + QByteArray(full - 9, 'v');
    ASSERT_EQ(bigRow.size(), full);
    // A part of the full size means that more follows, so packet 4, although empty, is needed to
    // end the row. Without joining the two the client would take it for a row of its own.
    const QByteArray reply = frame(1, "\x01") + frame(2, columnDefinition("big", 252)) + frame(3, bigRow)
        + frame(4, QByteArray()) + frame(5, b("\xfe\x00\x00\x02\x00\x00\x00"));
    const QueryRun run = runQuery(reply, 10, true);
    EXPECT_EQ(run.script, QString());
    ASSERT_TRUE(run.result) << run.other.toStdString();
    ASSERT_EQ(run.result->rows.size(), 1);
    EXPECT_EQ(run.result->rows[0][0]->size(), full - 9);

    // A payload of 16,777,215 bytes is never sent.
    QByteArray sent;
    // Does not use runQuery(), whose script waits for the statement; this one must never arrive.
    ScriptedServer server([&](ScriptedPeer &peer) {
        greetAndRead(peer, greetingPayload(serverFlags));
        peer.write(frame(2, ok));
        serveSettings(peer, utcSettings);
        serveSettings(peer, {u"START TRANSACTION READ ONLY"_s});
        sent = peer.readUntilClosed();
    });
    ScriptedWire wire(server.port());
    std::unique_ptr<MySQLSession> session = MySQLSession::open(login(), wire);
    try {
        // The command byte in front brings the payload to exactly the limit, the shortest length
        // that would have to be split.
        session->query(QString(full - 1, u'x'), 10);
        ADD_FAILURE() << "sent";
    } catch (const SQLServerError &e) {
        EXPECT_EQ(e, SQLServerError::invalid(u"The SQL is too long."_s));
    }
    session->close();
    EXPECT_EQ(server.finish(), QString());
    // The transaction was already open when the length was refused; what follows is the quit
    // command alone, without a ROLLBACK or any part of the SQL.
    EXPECT_EQ(sent, frame(0, "\x01"));
}

// One time budget for the whole session: a greeting that arrives a byte
// every half second (each a read that used to renew the wait) is cut off
// once the budget is spent.
TEST(MySQLScripted, SessionHasOneTimeBudget)
{
    // Shared by the script, which moves the time forward, and the session, which measures its
    // budget on it. The test thus does not wait ten real seconds.
    const auto clock = std::make_shared<SteppingClock>();
    // Atomic because the script counts it up while the test's own thread goes on to read it.
    std::atomic<int> sent = 0;
    ScriptedServer slow([&](ScriptedPeer &peer) {
        const QByteArray greeting = frame(0, greetingPayload(serverFlags));
        try {
            for (; sent < greeting.size(); ++sent) {
                // Moved before the write, so the time has already passed when the client sees the
                // byte. The readings are 3, 6, 9 and 12 seconds, and the fourth is past the budget
                // of 10.
                clock->advance(3); // the budget is the login's 5 s and the grace of 5 s
                peer.write(greeting.mid(sent, 1));
                // Keeps the bytes apart, so that each one ends a read of its own; together they
                // would arrive as one greeting and the renewed wait would not be tested.
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            }
        } catch (const std::runtime_error &) {
            // The client hung up.
        }
    });
    ScriptedWire wire(slow.port());
    try {
        MySQLSession::open(login(), wire, clock);
        ADD_FAILURE() << "the greeting was read";
    } catch (const URLError &e) {
        EXPECT_EQ(e, URLError(URLError::Code::timedOut, u"db.example.com"_s));
    }
    slow.finish();
    // Three bytes still fall within the budget. The upper limit is loose, since the script may
    // write a few more before it notices that the client is gone.
    EXPECT_GE(sent, 3);
    EXPECT_LT(sent, 20); // the client hung up long before the greeting was through
}

TEST(MySQLScripted, CloseSurvivesAServerThatLeft)
{
    ScriptedServer server([&](ScriptedPeer &peer) {
        greetAndRead(peer, greetingPayload(serverFlags));
        peer.write(frame(2, ok));
        serveSettings(peer, utcSettings);
        peer.close();
    });
    ScriptedWire wire(server.port());
    std::unique_ptr<MySQLSession> session = MySQLSession::open(login(), wire);
    // Waits until the server's end is closed, so the goodbye is written to a connection that is
    // surely gone; close() has to swallow that failure.
    server.finish();
    EXPECT_NO_THROW(session->close());
}

} // namespace

// A packet's length is weighed before its body is read: a few KiB while
// signing in, what is left of the result budget for a row.
TEST(MySQLScripted, PacketLengthsAreBoundedByTheirPlace)
{
    // One byte over the limit and the largest length a header can carry must be treated alike.
    for (const qsizetype length : {MySQLSession::largestSignInPacket + 1, MySQLSession::fullPacket}) {
        ScriptedServer server([&](ScriptedPeer &peer) {
            const quint32 n = quint32(length);
            // Built by hand, because frame() would write the true length of the few bytes that
            // follow.
            const char header[4] = {char(n & 0xFF), char((n >> 8) & 0xFF), char((n >> 16) & 0xFF), 0};
            peer.write(QByteArray(header, 4) + "\x0a" "only a little");
            // The server keeps the connection open and sends no more. A client that waited for the
            // announced body would run into its timeout and report another error than the one
            // expected.
            peer.readUntilClosed();
        });
        EXPECT_EQ(openAgainst(server, login()).error,
                  SQLServerError::malformed(u"a packet of more than "_s
                                            + QString::number(MySQLSession::largestSignInPacket) + u" bytes"_s));
        EXPECT_EQ(server.finish(), QString());
    }

    // Two rows, then one announcing 1 MiB where 64 KiB of budget is left:
    // the result is cut there, the rest never read.
    QByteArray reply = frame(1, "\x02") + frame(2, columnDefinition("id", 3)) + frame(3, columnDefinition("name", 253))
        + frame(4, "\x01" "1\x01" "a") + frame(5, "\x01" "2\x01" "b");
    // 1 << 20 is 1,048,576, which the header carries as 00 00 10.
    const quint32 n = 1 << 20;
    const char rowHeader[4] = {char(n & 0xFF), char((n >> 8) & 0xFF), char((n >> 16) & 0xFF), char(6)};
    // Only two bytes of the row exist, so the expected result can come about only if the length is
    // judged from the header.
    reply += QByteArray(rowHeader, 4) + "\x01" "3";
    const QueryRun cut = runQuery(reply, 10, false, true, u"SELECT x"_s, 64 * 1024);
    EXPECT_EQ(cut.script, QString());
    ASSERT_TRUE(cut.result) << cut.other.toStdString();
    // Running out of budget is not an error: the two rows already read are kept and the result is
    // marked as cut.
    EXPECT_EQ(cut.result->rows, (QList<ResultRow>{{u"1"_s, u"a"_s}, {u"2"_s, u"b"_s}}));
    EXPECT_TRUE(cut.result->isTruncated);
    // As with a cut at the row limit, the connection is dropped without a ROLLBACK or a quit
    // command.
    EXPECT_EQ(cut.afterwards, QByteArray());
}
