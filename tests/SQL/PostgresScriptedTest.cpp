// The PostgreSQL session against a scripted server: the answers a real
// server does not give (bad lengths, SCRAM without the server's proof, odd
// sign-in requests) and the exact bytes the client sends.

#include "ScriptedServer.h"
#include "SQL/PostgresWire.h"
#include "SQL/SCRAM.h"
#include "SQL/SQLServerError.h"
#include "SQLTestPrinting.h"
#include "Support/URLError.h"
#include "TestSupport/TestCertificates.h"
#include "TestSupport/TestSupport.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QtEndian>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Big-endian, as the PostgreSQL protocol sends its integers. The value is signed so that scripts
// can also write -1, the length that stands for NULL, and broken lengths such as -5.
QByteArray int32(qint32 v)
{
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian(v, out.data());
    return out;
}

// Unsigned, so that a field count of 65535 can be written as it is.
QByteArray int16(quint16 v)
{
    QByteArray out(2, Qt::Uninitialized);
    qToBigEndian(v, out.data());
    return out;
}

// Frames a well-formed message. The length counts its own four bytes and the body but not the type
// byte: pg('Z', "I") gives Z, then 00 00 00 05, then I. A script that needs a wrong length has to
// build the header by hand.
QByteArray pg(char type, const QByteArray &body)
{
    return type + int32(qint32(body.size() + 4)) + body;
}

// Sign-in requests and their outcome share the message type R and differ in the code that starts
// the body: 0 is success, 3 the password in clear, 5 MD5 with a salt in `rest`, and 10, 11 and 12
// the start, challenge and final step of SASL.
QByteArray auth(qint32 code, const QByteArray &rest = {})
{
    return pg('R', int32(code) + rest);
}

QByteArray ready()
{
    return pg('Z', "I");
}

// The sizes are given because the literals hold NUL bytes, at which a plain conversion from a C
// string would stop. Of the two closing NULs the first ends the message text and the second ends
// the list of fields.
QByteArray errorResponse(const QByteArray &code, const QByteArray &message)
{
    return pg('E', QByteArray("SERROR\0C", 8) + code + '\0' + 'M' + message + QByteArray("\0\0", 2));
}

struct ClientMessage {
    char type = 0;
    QByteArray body;
};

// Works for every client message except the start-up and the TLS request, which have no type byte.
// The length includes its own four bytes, so the body is length - 4 bytes, and none at all for a
// length of 4.
ClientMessage readMessage(ScriptedPeer &peer)
{
    const QByteArray header = peer.read(5);
    const qint32 length = qFromBigEndian<qint32>(header.constData() + 1);
    return ClientMessage{header[0], peer.read(length - 4)};
}

// The start-up message's parameters, in order.
QList<QPair<QByteArray, QByteArray>> readStartup(ScriptedPeer &peer)
{
    // The start-up message begins with its length, not with a type byte, so readMessage cannot be
    // used here.
    const qint32 length = qFromBigEndian<qint32>(peer.read(4).constData());
    const QByteArray body = peer.read(length - 4);
    // 196608 is 3 << 16: the major version 3 in the upper half and the minor version 0 in the
    // lower.
    if (qFromBigEndian<qint32>(body.constData()) != 196608)
        throw std::runtime_error("not protocol 3.0");
    // Names and values alternate, each ended by a NUL, and an empty name ends the list.
    // "user\0reader\0\0" splits into user, reader and two empty texts; the loop takes the first
    // pair and stops at the empty name.
    QList<QByteArray> texts = body.mid(4).split('\0');
    QList<QPair<QByteArray, QByteArray>> pairs;
    for (qsizetype i = 0; i + 1 < texts.size() && !texts[i].isEmpty(); i += 2)
        pairs.append({texts[i], texts[i + 1]});
    return pairs;
}

// For checks inside a script. Throwing leaves the script at the first wrong message, where an
// EXPECT macro would note the failure and let the script go on to answer it.
void pgExpect(bool condition, const char *what)
{
    if (!condition)
        throw std::runtime_error(what);
}

// Other expected values follow from these: the timeout of 5 s gives the 5000 ms in plainBegin and,
// with a grace of 5 s, the 10 s budget. Host and port are only what the session asks the wire for;
// the wire itself is built with the scripted server's port.
SQLServerLogin scriptedPgLogin(const QString &host = u"db.example.com"_s, WireTLS tls = WireTLS::disable)
{
    SQLServerLogin l;
    l.host = host;
    l.port = 5432;
    l.user = u"reader"_s;
    l.password = u"secret"_s;
    l.tls = tls;
    l.timeZone = QTimeZone("Europe/Berlin");
    l.timeout = 5;
    return l;
}

// Fixed, so that scripts can foretell the SCRAM messages byte for byte. It has 24 characters, as
// many as PostgresSession::freshNonce() makes.
const QString nonce = u"abcdefghijklmnopqrstuvwx"_s;

// Opens a session against the script; answers the session or the error.
struct PgOpened {
    // Set only when the sign-in went through; otherwise one of the two members below tells why it
    // did not.
    std::unique_ptr<PostgresSession> session;
    std::optional<SQLServerError> error;
    // The text of a QuenlarkError that was not caught as an SQLServerError, kept so that a failing
    // test can print it.
    QString other;
};

// Turns the outcome of a sign-in into a value the tests can compare. Exceptions of other types are
// not caught and fail the test. Without a `caFile` the wire gets an empty path, which is enough
// for scripts that never start TLS.
PgOpened pgOpenAgainst(ScriptedServer &server, const SQLServerLogin &l, const QString &caFile = {})
{
    ScriptedWire wire(server.port(), caFile);
    PgOpened opened;
    try {
        opened.session = PostgresSession::open(l, wire, nonce);
    } catch (const SQLServerError &e) {
        opened.error = e;
    } catch (const QuenlarkError &e) {
        opened.other = e.message();
    }
    return opened;
}

// The start of every plain script: the start-up message, then these answers.
ScriptedServer::Script signIn(QByteArray answers, std::function<void(ScriptedPeer &)> then = {})
{
    // Captures copies, since the script runs after signIn has returned and its arguments are gone.
    return [answers, then](ScriptedPeer &peer) {
        readStartup(peer);
        peer.write(answers);
        if (then)
            then(peer);
    };
}

// Signs in twice, without and with a database name, and checks both directions: what the client
// sent, and what it took from the answers.
TEST(PostgresScripted, StartupMessageAndReadiness)
{
    for (const bool withDatabase : {false, true}) {
        QList<QPair<QByteArray, QByteArray>> seen;
        QByteArray goodbye;
        // The script fills `seen` and `goodbye` by reference, so the test compares them only after
        // server.finish(). The goodbye can be read to its end only because the client closes the
        // session first.
        ScriptedServer server([&](ScriptedPeer &peer) {
            seen = readStartup(peer);
            // A notice, key data and a key-less parameter change nothing.
            peer.write(auth(0) + pg('S', QByteArray("server_version\0" "15.4\0", 20)) + pg('K', int32(7) + int32(9))
                       + pg('N', QByteArray("Mhello\0\0", 8)) + pg('S', QByteArray("TimeZone\0UTC\0", 13)) + ready());
            goodbye = peer.readUntilClosed();
        });
        SQLServerLogin l = scriptedPgLogin();
        if (withDatabase)
            l.database = u"shop"_s;
        ScriptedWire wire(server.port());
        auto session = PostgresSession::open(l, wire, nonce);
        // The version comes from the server_version parameter. Its literal above is written in two
        // parts because "\015" in one piece would be read as a single octal escape.
        EXPECT_EQ(session->serverVersion(), u"15.4"_s);
        EXPECT_EQ(wire.askedHost, u"db.example.com"_s);
        EXPECT_EQ(wire.askedPort, 5432);
        // The login's timeout of 5 s plus the grace of 5 s.
        EXPECT_EQ(wire.askedTimeout, 10);
        session->close();
        EXPECT_EQ(server.finish(), QString());
        // Compared as a list, so the order counts too; a database, when there is one, comes last.
        QList<QPair<QByteArray, QByteArray>> expected{
            {"user", "reader"}, {"client_encoding", "UTF8"}, {"DateStyle", "ISO, YMD"}, {"TimeZone", "Europe/Berlin"}};
        if (withDatabase)
            expected.append(QPair<QByteArray, QByteArray>("database", "shop"));
        EXPECT_EQ(seen, expected);
        // The terminate message: X (0x58) and a length of 4, which means no body.
        EXPECT_EQ(goodbye, QByteArray::fromHex("5800000004"));
    }
}

// A server that answers N has no TLS to offer. Both modes that ask for TLS must then fail with
// tlsUnavailable instead of going on in clear, and `require` is no more lenient here than
// `verify`.
TEST(PostgresScripted, TLSIsRequestedAndNeverDroppedSilently)
{
    for (const WireTLS tls : {WireTLS::verify, WireTLS::require}) {
        QByteArray request;
        ScriptedServer server([&](ScriptedPeer &peer) {
            request = peer.read(8);
            peer.write("N");
        });
        const PgOpened opened = pgOpenAgainst(server, scriptedPgLogin(u"db.example.com"_s, tls));
        EXPECT_EQ(server.finish(), QString());
        // The TLS request: a length of 8, then the code 80877103 (0x04d2162f) where a start-up
        // message would have its protocol version.
        EXPECT_EQ(request, QByteArray::fromHex("0000000804d2162f"));
        EXPECT_EQ(opened.error, SQLServerError::tlsUnavailable(u"PostgreSQL"_s));
    }

    // The S agrees to TLS, and the R behind it in the same write is still in clear. Were it kept
    // in the buffer, it would later be read as if it had come through the encrypted connection, so
    // the client must refuse it before the handshake.
    ScriptedServer injected([&](ScriptedPeer &peer) {
        peer.read(8);
        peer.write("SR");
    });
    EXPECT_EQ(pgOpenAgainst(injected, scriptedPgLogin(u"db.example.com"_s, WireTLS::require)).error,
              SQLServerError::malformed(u"bytes before the TLS handshake"_s));
}

TEST(PostgresScripted, MessageLengthsAreBounded)
{
    // `length` goes on the wire as it stands, and `problem` is how the error has to name it.
    struct Case {
        qint32 length;
        QString problem;
    };
    // 3 is one below the smallest possible length, which covers the length field alone. -5 shows
    // that the value is read as signed, and 1073741825 is one byte more than 1 GiB.
    for (const Case &c : {Case{3, u"a message of 3 bytes"_s}, Case{-5, u"a message of -5 bytes"_s},
                          Case{1073741825, u"a message of 1073741825 bytes"_s}}) {
        // Built without pg(), which would work out a correct length.
        ScriptedServer server(signIn('R' + int32(c.length)));
        EXPECT_EQ(pgOpenAgainst(server, scriptedPgLogin()).error, SQLServerError::malformed(c.problem));
        EXPECT_EQ(server.finish(), QString());
    }
    // Four bytes is an empty body. While signing in a message may hold a
    // few KiB: a longer one is refused from its header, before its body
    // arrives (the server here never sends it).
    ScriptedServer empty(signIn(auth(0) + pg('K', {}) + ready()));
    EXPECT_TRUE(pgOpenAgainst(empty, scriptedPgLogin()).session);
    // The largest body that is still taken: its length field reads largestSignInMessage + 4. The
    // first length in the loop below is one more and has to be refused.
    ScriptedServer fits(signIn(pg('N', QByteArray(PostgresSession::largestSignInMessage, 'n')) + auth(0) + ready()));
    EXPECT_TRUE(pgOpenAgainst(fits, scriptedPgLogin()).session);
    for (const qint32 length : {PostgresSession::largestSignInMessage + 5, 1073741824}) {
        // The server keeps the connection open after the first few bytes. The error can therefore
        // come only from the announced length, not from a connection that ended early.
        ScriptedServer largest(signIn(QByteArray("N") + int32(length) + "only a little",
                                      [](ScriptedPeer &peer) { peer.readUntilClosed(); }));
        EXPECT_EQ(pgOpenAgainst(largest, scriptedPgLogin()).error,
                  SQLServerError::malformed(u"a message of "_s + QString::number(length) + u" bytes"_s));
        EXPECT_EQ(largest.finish(), QString());
    }
}

// Made on the first call and shared by all later ones. The directory is declared before the set
// and so is destroyed after it, at exit, which keeps the certificate files in place while tests
// use them. Initialising local statics is thread-safe, so a script and the test may both call this
// first.
std::shared_ptr<TestSupport::TestCertificateSet> pgCertificates()
{
    static QTemporaryDir dir;
    static auto set = std::make_shared<TestSupport::TestCertificateSet>(TestSupport::makeTestCertificates(dir.path()));
    return set;
}

// Serves the TLS handshake when the login asks for it, then the start-up.
void startTLSIfAsked(ScriptedPeer &peer, WireTLS tls)
{
    // A login without TLS sends no request, so reading one here would eat the first eight bytes of
    // the start-up message.
    if (tls == WireTLS::disable)
        return;
    pgExpect(peer.read(8) == QByteArray::fromHex("0000000804d2162f"), "no SSL request");
    // This answer still travels in clear; the handshake may start only after it.
    peer.write("S");
    peer.startTLS(pgCertificates()->valid.chainPath, pgCertificates()->valid.keyPath);
}

// A password in clear or as MD5 is answered in two cases: the certificate is verified, or the host
// is this machine. Encryption alone (`require`) is not enough for another host, because nobody has
// checked who is at the far end.
TEST(PostgresScripted, PasswordTravelsOnlyWhereItMay)
{
    const QString inClear
        = u"the server asks for the password in clear, which Quenlark sends only to a server whose certificate is verified. Set TLS to verify, or have the server use SCRAM-SHA-256."_s;
    const QString asMD5
        = u"the server asks for the password as MD5, which Quenlark sends only to a server whose certificate is verified. Set TLS to verify, or have the server use SCRAM-SHA-256."_s;
    const QByteArray salt = QByteArray::fromHex("01020304");
    struct Case {
        qint32 code;
        WireTLS tls;
        QString host;
        std::optional<QString> refusal; // absent: the password is answered
    };
    const QList<Case> cases{
        {3, WireTLS::require, u"db.example.com"_s, inClear},
        {3, WireTLS::require, u"LOCALHOST"_s, std::nullopt},
        {3, WireTLS::verify, u"db.example.com"_s, std::nullopt},
        {3, WireTLS::disable, u"127.0.0.2"_s, inClear},
        {5, WireTLS::disable, u"127.0.0.1"_s, std::nullopt},
        {5, WireTLS::require, u"[::1]"_s, std::nullopt},
        {5, WireTLS::require, u"10.1.2.3"_s, asMD5},
    };
    for (const Case &c : cases) {
        QByteArray answer;
        ScriptedServer server([&](ScriptedPeer &peer) {
            startTLSIfAsked(peer, c.tls);
            readStartup(peer);
            peer.write(auth(c.code, c.code == 5 ? salt : QByteArray()));
            // For a refusal the script records whatever the client still sends until it hangs up.
            // The test then checks that the password is not in it.
            if (c.refusal) {
                answer = peer.readUntilClosed();
                return;
            }
            const ClientMessage m = readMessage(peer);
            pgExpect(m.type == 'p', "not a password message");
            answer = m.body;
            peer.write(auth(0) + ready());
        });
        // The CA file lets the `verify` case accept the test certificate. It is passed in every
        // case, including those without TLS.
        const PgOpened opened = pgOpenAgainst(server, scriptedPgLogin(c.host, c.tls), pgCertificates()->caCertificatePath);
        EXPECT_EQ(server.finish(), QString()) << c.host.toStdString();
        if (c.refusal) {
            EXPECT_EQ(opened.error, SQLServerError::loginRefused(*c.refusal)) << c.host.toStdString();
            EXPECT_FALSE(answer.contains("secret"));
        } else {
            EXPECT_TRUE(opened.session) << c.host.toStdString() << opened.other.toStdString();
            // Clear and MD5 answers travel in the same message type p, and both end with a NUL,
            // which is added in the comparison below.
            const QByteArray expected
                = c.code == 3 ? QByteArray("secret") : PostgresSession::md5Answer(u"secret"_s, u"reader"_s, salt);
            EXPECT_EQ(answer, expected + '\0');
        }
    }
    // The MD5 answer is md5(md5(password + user) + salt), 35 characters.
    EXPECT_EQ(PostgresSession::md5Answer(u"secret"_s, u"reader"_s, salt),
              "md5" + PostgresSession::md5(PostgresSession::md5("secretreader") + salt));
    // The well-known test value for MD5. It also pins the form of the answer, lower-case hex text
    // rather than 16 raw bytes, on which the nested call above depends.
    EXPECT_EQ(PostgresSession::md5("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

// Requests the client cannot meet have to end in an error that names what was asked for, and
// server errors during sign-in have to reach the caller as their own kinds.
TEST(PostgresScripted, SignInRequestsItDoesNotSpeak)
{
    struct Case {
        QByteArray answers;
        SQLServerError error;
    };
    // Mechanism names each end with a NUL. The second case starts with an empty name, which is
    // skipped without ending the list, and its byte FF is shown as U+FFFD. The message type E9 is
    // shown as the Latin-1 character é, so the error text stays readable for any type byte.
    const QList<Case> cases{
        {auth(10, QByteArray("SCRAM-SHA-256-PLUS\0\0", 20)),
         SQLServerError::loginRefused(
             u"the server asks for SCRAM-SHA-256-PLUS, which Quenlark does not speak."_s)},
        {auth(10, QByteArray("\0OAUTHBEARER\0X\xff\0\0", 17)),
         SQLServerError::loginRefused(u"the server asks for OAUTHBEARER, X\uFFFD, which Quenlark does not speak."_s)},
        {auth(7),
         SQLServerError::loginRefused(
             u"the server asks for a sign-in Quenlark does not speak (method 7); use a password."_s)},
        {pg('D', int16(0)), SQLServerError::malformed(u"message D while signing in"_s)},
        {pg('\xe9', {}), SQLServerError::malformed(u"message \u00e9 while signing in"_s)},
        {errorResponse("28P01", "password authentication failed for user \"reader\""),
         SQLServerError::passwordRefused(u"PostgreSQL"_s, u"password authentication failed for user \"reader\""_s)},
        {errorResponse("53300", "sorry, too many clients already"),
         SQLServerError::tooManyConnections(u"sorry, too many clients already"_s)},
    };
    for (const Case &c : cases) {
        ScriptedServer server(signIn(c.answers));
        EXPECT_EQ(pgOpenAgainst(server, scriptedPgLogin()).error, c.error) << c.error.message().toStdString();
        EXPECT_EQ(server.finish(), QString());
    }
}

// The server asks for the password signInTurns + 1 times. The client answers the first signInTurns
// requests and fails at the one after. The host is localhost because a password in clear would
// otherwise be refused at the first request.
TEST(PostgresScripted, SignInTurnsAreBounded)
{
    ScriptedServer server([](ScriptedPeer &peer) {
        readStartup(peer);
        for (int i = 0; i < PostgresSession::signInTurns + 1; ++i) {
            peer.write(auth(3));
            // The last request gets no answer, so the script must not wait for one.
            if (i < PostgresSession::signInTurns)
                readMessage(peer);
        }
    });
    EXPECT_EQ(pgOpenAgainst(server, scriptedPgLogin(u"localhost"_s)).error,
              SQLServerError::malformed(u"a sign-in that does not end"_s));
    EXPECT_EQ(server.finish(), QString());
}

// A SCRAM server side: checks the client's messages and answers with the
// signature a server knowing the password would give, or `finalOverride`.
ScriptedServer::Script scramServer(QString serverFirst, std::optional<QByteArray> finalMessage,
                                   bool okRightAway = false)
{
    // Plays one of four endings. With `okRightAway` it reports success straight after the client's
    // first message. Without a `finalMessage` it sends the challenge and expects the client to
    // hang up. An empty `finalMessage` gets the true signature, and any other is sent unchanged.
    return [=](ScriptedPeer &peer) {
        readStartup(peer);
        peer.write(auth(10, QByteArray("SCRAM-SHA-256\0\0", 15)));
        const ClientMessage initial = readMessage(peer);
        // "n,," says that no channel binding is used. The user name after "n=" is empty because
        // PostgreSQL takes the user from the start-up message.
        const QByteArray clientFirst = "n,,n=,r=" + nonce.toUtf8();
        // The mechanism name with its NUL, the length of the client's first message (8 + 24 = 32
        // bytes with the fixed nonce), then that message without a closing NUL.
        pgExpect(initial.body == QByteArray("SCRAM-SHA-256\0", 14) + int32(qint32(clientFirst.size())) + clientFirst,
               "unexpected SASL initial response");
        if (okRightAway) {
            peer.write(auth(0) + ready());
            peer.readUntilClosed();
            return;
        }
        peer.write(auth(11, serverFirst.toUtf8()));
        if (!finalMessage) {
            peer.readUntilClosed();
            return;
        }
        const ClientMessage response = readMessage(peer);
        // A second SCRAM value with the same password and nonce stands in for the server's
        // knowledge. clientFinal has to run before serverSignature is read, because the signature
        // depends on the challenge and the mirror learns the challenge only there.
        SCRAM mirror{u"secret"_s, nonce, QString(), {}, {}};
        pgExpect(response.body == mirror.clientFinal(serverFirst), "wrong client-final message");
        const QByteArray final = finalMessage->isEmpty() ? "v=" + mirror.serverSignature.toBase64() : *finalMessage;
        // Success follows the final message in the same write. With a false proof the client must
        // therefore stop at the final message, although a success is already waiting behind it.
        peer.write(auth(12, final) + auth(0) + ready());
    };
}

// SCRAM works both ways: the server, too, has to show that it knows the password. A success
// without that proof, or with a wrong one, must not open a session.
TEST(PostgresScripted, SCRAMNeedsTheServersProof)
{
    // The server's nonce has to continue the client's own, hence the fixed nonce with SERVER
    // appended; `s` is the salt in base64 and `i` the iteration count.
    const QString serverFirst = u"r="_s + nonce + u"SERVER,s=c2FsdA==,i=4096"_s;
    {
        // QByteArray() makes an optional that holds an empty value, which asks the script for the
        // true signature. std::nullopt would mean that no final message is sent.
        ScriptedServer server(scramServer(serverFirst, QByteArray()));
        const PgOpened opened = pgOpenAgainst(server, scriptedPgLogin());
        // value_or only supplies something to print when the session is missing and there is no
        // SQLServerError either.
        EXPECT_TRUE(opened.session) << opened.error.value_or(SQLServerError::timedOut()).message().toStdString();
        EXPECT_EQ(server.finish(), QString());
    }
    struct Case {
        ScriptedServer::Script script;
        SQLServerError error;
    };
    // The last two cases carry iteration counts outside the accepted range. 0 would be no
    // derivation at all, and 2000000000 rounds would keep the client busy for a very long time, so
    // both are refused before any answer is sent.
    const QList<Case> cases{
        {scramServer(serverFirst, std::nullopt, true),
         SQLServerError::malformed(u"the server skipped proving it knows the password"_s)},
        {scramServer(serverFirst, QByteArray("v=AAAA")),
         SQLServerError::malformed(u"the server could not prove it knows the password"_s)},
        {scramServer(serverFirst, QByteArray("e=other-error")),
         SQLServerError::malformed(u"the server could not prove it knows the password"_s)},
        {scramServer(u"r="_s + nonce + u"SERVER,s=c2FsdA==,i=0"_s, std::nullopt),
         SQLServerError::malformed(u"a SCRAM challenge that cannot be read"_s)},
        {scramServer(u"r="_s + nonce + u"SERVER,s=c2FsdA==,i=2000000000"_s, std::nullopt),
         SQLServerError::malformed(u"a SCRAM challenge that cannot be read"_s)},
    };
    for (const Case &c : cases) {
        ScriptedServer server(c.script);
        EXPECT_EQ(pgOpenAgainst(server, scriptedPgLogin()).error, c.error);
        EXPECT_EQ(server.finish(), QString());
    }
    // A final message before any challenge proves nothing.
    ScriptedServer early([](ScriptedPeer &peer) {
        readStartup(peer);
        peer.write(auth(12, "v=AAAA"));
    });
    EXPECT_EQ(pgOpenAgainst(early, scriptedPgLogin()).error,
              SQLServerError::malformed(u"the server could not prove it knows the password"_s));
}

// Every challenge costs a key derivation: one is answered, after the SASL
// start, and a server that asks again fails the sign-in.
TEST(PostgresScripted, SCRAMChallengeIsAnsweredOnce)
{
    const QByteArray serverFirst = "r=" + nonce.toUtf8() + "SERVER,s=c2FsdA==,i=4096";
    ScriptedServer again([&](ScriptedPeer &peer) {
        readStartup(peer);
        peer.write(auth(10, QByteArray("SCRAM-SHA-256\0\0", 15)));
        readMessage(peer);
        peer.write(auth(11, serverFirst));
        readMessage(peer); // the client-final message
        // The very challenge that was just answered. Its content is acceptable, so only its place
        // in the order can be the reason for the error.
        peer.write(auth(11, serverFirst));
        peer.readUntilClosed();
    });
    const PgOpened repeated = pgOpenAgainst(again, scriptedPgLogin());
    EXPECT_EQ(again.finish(), QString());
    EXPECT_EQ(repeated.error, SQLServerError::malformed(u"a SCRAM challenge out of turn"_s));

    // Here the challenge is the first thing after the start-up message, with no SASL start before
    // it.
    ScriptedServer first(signIn(auth(11, serverFirst)));
    EXPECT_EQ(pgOpenAgainst(first, scriptedPgLogin()).error, SQLServerError::malformed(u"a SCRAM challenge out of turn"_s));
    EXPECT_EQ(first.finish(), QString());
}

TEST(PostgresScripted, CloseSurvivesAServerThatLeft)
{
    ScriptedServer server(signIn(auth(0) + ready(), [](ScriptedPeer &peer) { peer.close(); }));
    ScriptedWire wire(server.port());
    auto session = PostgresSession::open(scriptedPgLogin(), wire, nonce);
    // Waits for the script to end before closing, so that the session says goodbye to a peer that
    // is already gone. The failure to deliver that message must stay inside close().
    server.finish();
    EXPECT_NO_THROW(session->close());
}

// A session ready for queries, whose server then plays `then`.
struct PgQueryRun {
    std::optional<ResultSet> result;
    std::optional<SQLServerError> error;
    QString other;
    // What server.finish() answered. The tests expect it to be empty when the script ran as
    // planned.
    QString script;
};

// Opens a session, runs one query and collects every outcome. The sign-in stands outside the try
// block, so a failure there is thrown out to the test and not mistaken for a query failure.
PgQueryRun pgRunQuery(std::function<void(ScriptedPeer &)> then, qint64 limit, SQLServerLogin l = scriptedPgLogin(),
                  const QString &sql = u"SELECT 1"_s)
{
    ScriptedServer server(signIn(auth(0) + ready(), then));
    ScriptedWire wire(server.port());
    auto session = PostgresSession::open(l, wire, nonce);
    PgQueryRun run;
    try {
        run.result = session->query(sql, limit);
    } catch (const SQLServerError &e) {
        run.error = e;
    } catch (const QuenlarkError &e) {
        run.other = e.message();
    }
    // Closed before the server is asked for its result, because the scripts wait for the client to
    // hang up before they end.
    session->close();
    run.script = server.finish();
    return run;
}

// Reads the begin text and the batch, checks both, answers `reply`, then
// serves the rollback (when `rollback`).
std::function<void(ScriptedPeer &)> answering(QByteArray reply, qint32 maxRows, QString begin, bool rollback = true)
{
    // The begin text is a simple query with a round trip of its own. Parse, bind, describe,
    // execute and sync then arrive together, and the reply is sent only after the sync, as one
    // block.
    return [=](ScriptedPeer &peer) {
        const ClientMessage b = readMessage(peer);
        pgExpect(b.type == 'Q' && b.body == begin.toUtf8() + '\0', "unexpected begin text");
        peer.write(pg('C', "BEGIN") + ready());
        pgExpect(readMessage(peer).type == 'P', "no parse");
        // Eight zero bytes: two empty names (portal and statement) of one NUL each, then three
        // 16-bit counts of zero for parameter formats, parameters and result formats. No result
        // format means that values come as text.
        pgExpect(readMessage(peer).body == QByteArray(8, '\0'), "unexpected bind");
        pgExpect(readMessage(peer).body == QByteArray("P\0", 2), "unexpected describe");
        // The empty portal name, then the row count. Callers pass one more than their limit, such
        // as 2 for a limit of 1, since the extra row is how the client learns that there was more.
        pgExpect(readMessage(peer).body == '\0' + int32(maxRows), "unexpected row count");
        pgExpect(readMessage(peer).type == 'S', "no sync");
        peer.write(reply);
        // With `rollback` false the script demands nothing more of the client and reads whatever
        // comes until the connection closes. That is for replies after which the session gives up
        // at once.
        if (rollback) {
            const ClientMessage r = readMessage(peer);
            pgExpect(r.type == 'Q' && r.body == QByteArray("ROLLBACK\0", 9), "no rollback");
            peer.write(pg('C', "ROLLBACK") + ready());
        }
        peer.readUntilClosed();
    };
}

// Only the name and the type number vary. Behind each name come 18 fixed-size bytes: table 4,
// column number 2, type 4, type size 2, modifier 4 and format 2, where format 0 is text.
QByteArray rowDescription(const QList<QPair<QByteArray, quint32>> &fields)
{
    QByteArray body = int16(quint16(fields.size()));
    for (const auto &[name, type] : fields)
        body += name + '\0' + int32(0) + int16(0) + int32(qint32(type)) + int16(4) + int32(-1) + int16(0);
    return pg('T', body);
}

// NULL is the length -1 with no bytes after it, which keeps it apart from an empty text with
// length 0.
QByteArray dataRow(const QList<std::optional<QByteArray>> &values)
{
    QByteArray body = int16(quint16(values.size()));
    for (const auto &v : values)
        body += v ? int32(qint32(v->size())) + *v : int32(-1);
    return pg('D', body);
}

// What the session has to send before a query with scriptedPgLogin() unchanged; the 5000 ms are
// its timeout of 5 s. A schema appends one more setting.
const QString plainBegin
    = u"BEGIN READ ONLY; SET LOCAL statement_timeout = 5000; SET LOCAL application_name = 'Quenlark'"_s;

TEST(PostgresScripted, QueryDecodesRowsAndStopsAtTheLimit)
{
    // The reply of a server that stopped at the row count: parse and bind complete, the columns,
    // two rows, then `s` for a suspended portal in place of a command tag.
    const QByteArray reply = pg('1', {}) + pg('2', {})
        + rowDescription({{"id", 23}, {"name", 25}, {"ok", 16}, {"x", 701}, {"n", 1700}})
        + dataRow({"1", "caf\xc3\xa9 \xff", "t", "1.5", std::nullopt}) + dataRow({"2", "", "f", "2", "3"})
        + pg('s', {}) + ready();
    // Limit 1, so the execute message asks for 2 rows. The second row is not returned and only
    // sets isTruncated.
    const PgQueryRun run = pgRunQuery(answering(reply, 2, plainBegin), 1);
    EXPECT_EQ(run.script, QString());
    ASSERT_TRUE(run.result) << run.other.toStdString();
    EXPECT_EQ(run.result->columns,
              (QList<ResultColumn>{ResultColumn(u"id"_s, u"fixed"_s), ResultColumn(u"name"_s, u"text"_s),
                                   ResultColumn(u"ok"_s, u"boolean"_s), ResultColumn(u"x"_s, u"real"_s),
                                   ResultColumn(u"n"_s, u"fixed"_s)}));
    // Values stay text whatever the column type, so the boolean is "t". The invalid byte FF
    // becomes U+FFFD and does not fail the row, and NULL is an absent value, not an empty one.
    EXPECT_EQ(run.result->rows,
              (QList<ResultRow>{{u"1"_s, u"café \uFFFD"_s, u"t"_s, u"1.5"_s, std::nullopt}}));
    EXPECT_TRUE(run.result->isTruncated);

    // A limit of 0 asks for one row; a schema becomes one quoted identifier.
    SQLServerLogin withSchema = scriptedPgLogin();
    // The quotes inside the name are doubled, so it cannot end the identifier early: Sales "EU" is
    // sent as "Sales ""EU""".
    withSchema.schema = u"Sales \"EU\""_s;
    const PgQueryRun zero = pgRunQuery(answering(rowDescription({{"a", 25}}) + dataRow({"x"}) + ready(), 1,
                                             plainBegin + u"; SET LOCAL search_path = \"Sales \"\"EU\"\"\""_s),
                                   0, withSchema);
    EXPECT_EQ(zero.script, QString());
    ASSERT_TRUE(zero.result);
    EXPECT_TRUE(zero.result->rows.isEmpty());
    EXPECT_TRUE(zero.result->isTruncated);
}

TEST(PostgresScripted, ARowHoldsOneFieldPerColumn)
{
    // A row's own field count is checked against the description before any
    // of its fields is kept: fewer, more, or 65,535 NULLs in 262 KB.
    struct Case {
        QList<std::optional<QByteArray>> fields;
        QString text;
    };
    for (const Case &c : {Case{{"1"}, u"a row of 1 fields for 2 columns"_s},
                          Case{{"1", "x", "2"}, u"a row of 3 fields for 2 columns"_s},
                          Case{QList<std::optional<QByteArray>>(65535, std::nullopt),
                               u"a row of 65535 fields for 2 columns"_s}}) {
        // A well-formed row comes first, so the test also shows that a later bad row fails the
        // whole query and does not return the rows before it.
        const PgQueryRun run = pgRunQuery(answering(rowDescription({{"a", 23}, {"b", 25}}) + dataRow({"1", "x"})
                                                    + dataRow(c.fields) + ready(),
                                                11, plainBegin, false),
                                      10);
        EXPECT_EQ(run.script, QString()) << c.text.toStdString();
        EXPECT_EQ(run.error, SQLServerError::malformed(c.text));
    }
}

TEST(PostgresScripted, QueryFailures)
{
    // Rows then an error: the error alone, after the rollback.
    const PgQueryRun failed = pgRunQuery(
        answering(rowDescription({{"a", 23}}) + dataRow({"1"}) + errorResponse("22012", "division by zero") + ready(),
                  11, plainBegin),
        10);
    EXPECT_EQ(failed.script, QString());
    EXPECT_EQ(failed.error, SQLServerError::sql(u"division by zero"_s, u"SQLSTATE 22012"_s));

    // A message no result holds stops reading at once: no rollback.
    const PgQueryRun odd = pgRunQuery(answering(pg('W', int16(0)), 11, plainBegin, false), 10);
    EXPECT_EQ(odd.error, SQLServerError::malformed(u"message W in a result"_s));

    // A data row shorter than its fields.
    const PgQueryRun cut = pgRunQuery(answering(pg('D', int16(2) + int32(5) + "ab"), 11, plainBegin, false), 10);
    EXPECT_FALSE(cut.error);
    EXPECT_EQ(cut.other, WireCursorError().message());

    // A NUL character never leaves the machine.
    const PgQueryRun nul = pgRunQuery([](ScriptedPeer &peer) { peer.readUntilClosed(); }, 10, scriptedPgLogin(),
                                  u"SELECT '\0'"_s);
    EXPECT_EQ(nul.error, SQLServerError::invalid(u"The SQL cannot contain a NUL character."_s));
}

// One time budget for the whole session: a server sending a notice every
// half second (each a read that used to renew the wait) is cut off once the
// budget is spent; a sign-in of nothing but notices ends at a bound; rows
// past what the execute message asked for end the session.
TEST(PostgresScripted, SessionHasOneTimeBudget)
{
    // Shared by the session and the script: the script moves time forward and the session measures
    // its budget by it. The 10 s budget can thus run out without 10 s passing.
    const auto clock = std::make_shared<SteppingClock>();
    // Atomic because the script counts while the test runs on its own, and the test reads the
    // value afterwards.
    std::atomic<int> notices = 0;
    ScriptedServer slow([&](ScriptedPeer &peer) {
        readStartup(peer);
        try {
            // The clock reads 3, 6, 9 and then 12 s, so the budget of 10 s is passed in the fourth
            // round, after three complete rounds. The bound of 20 ends the script even if the
            // client never hangs up.
            for (; notices < 20; ++notices) {
                clock->advance(3); // the budget is the login's 5 s and the grace of 5 s
                peer.write(pg('N', QByteArray("Mstill here\0\0", 13)));
                // A pause in real time, so that the notices arrive one by one and each read
                // succeeds. Only a budget over all the reads together can then stop the session.
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            }
        } catch (const std::runtime_error &) {
            // The client hung up.
        }
    });
    ScriptedWire wire(slow.port());
    try {
        PostgresSession::open(scriptedPgLogin(), wire, nonce, clock);
        ADD_FAILURE() << "the sign-in ended";
    } catch (const URLError &e) {
        EXPECT_EQ(e, URLError(URLError::Code::timedOut, u"db.example.com"_s));
        // The server answered, then stalled: no connection timed out.
        EXPECT_EQ(e.message(), u"The session's time budget of 10 s ran out: db.example.com answered, then stalled."_s);
    }
    slow.finish();
    EXPECT_GE(notices, 3);
    EXPECT_LT(notices, 20); // the client hung up long before the server ran out of notices

    // The sign-in would succeed if every message were read, but the notices alone use up
    // signInMessages. The limit counts messages, so it holds even when all of them arrive at once
    // and take no time.
    ScriptedServer flood([](ScriptedPeer &peer) {
        readStartup(peer);
        QByteArray notes;
        for (int i = 0; i < PostgresSession::signInMessages; ++i)
            notes += pg('N', QByteArray("Mhello\0\0", 8));
        peer.write(notes + auth(0) + ready());
        peer.readUntilClosed();
    });
    EXPECT_EQ(pgOpenAgainst(flood, scriptedPgLogin()).error, SQLServerError::malformed(u"a sign-in that does not end"_s));
    EXPECT_EQ(flood.finish(), QString());

    // 50 rows where the execute message asked for 2. The client keeps the one row its limit
    // allows, marks the result as cut and hangs up without reading the rest.
    QByteArray endless = rowDescription({{"a", 23}});
    for (int i = 0; i < 50; ++i)
        endless += dataRow({QByteArray::number(i)});
    const PgQueryRun past = pgRunQuery(answering(endless, 2, plainBegin, false), 1);
    EXPECT_EQ(past.script, QString());
    ASSERT_TRUE(past.result) << past.other.toStdString();
    EXPECT_EQ(past.result->rows, (QList<ResultRow>{{u"0"_s}}));
    EXPECT_TRUE(past.result->isTruncated);
}

// A server that answers the query with notices without end, as fast as the
// connection takes them: every read finds bytes waiting, and the session's
// budget still ends it (by the real clock), holding no more than a message.
TEST(PostgresScripted, EndlessNoticesAfterTheQueryEndWithTheBudget)
{
    SQLServerLogin login = scriptedPgLogin();
    login.timeout = 1; // a budget of 1 s and the grace of 5 s
    const QString begin
        = u"BEGIN READ ONLY; SET LOCAL statement_timeout = 1000; SET LOCAL application_name = 'Quenlark'"_s;
    // One batch is 2000 notices of 29 bytes, 58,000 bytes in a single write, so that the client
    // nearly always finds data waiting.
    QByteArray notices;
    for (int i = 0; i < 2000; ++i)
        notices += pg('N', QByteArray("SNOTICE\0Mstill working\0\0", 24));
    const auto started = std::chrono::steady_clock::now();
    const PgQueryRun run = pgRunQuery(
        [&](ScriptedPeer &peer) {
            const ClientMessage b = readMessage(peer);
            pgExpect(b.type == 'Q' && b.body == begin.toUtf8() + '\0', "unexpected begin text");
            peer.write(pg('C', "BEGIN") + ready());
            // Parse, bind, describe, execute and sync, read without looking at them; `answering`
            // checks their contents in other tests.
            for (int i = 0; i < 5; ++i)
                readMessage(peer);
            peer.write(rowDescription({{"a", 23}}));
            // Ends the script even if the client never hangs up. The expected way out is the
            // exception from write once the connection is gone.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            try {
                while (std::chrono::steady_clock::now() < until)
                    peer.write(notices);
            } catch (const std::runtime_error &) {
                // The client hung up.
            }
        },
        10, login);
    EXPECT_EQ(run.script, QString());
    EXPECT_EQ(run.other, u"The session's time budget of 6 s ran out: db.example.com answered, then stalled."_s);
    // The budget of 6 s plus 5 s of slack for a slow machine. The real clock runs here, so the
    // test itself takes about as long as the budget.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(6 + 5)) << "past the budget";
    // 100 MiB. The notices have to be dropped as they are read; keeping a stream that runs for the
    // whole budget would push the figure up.
    EXPECT_LT(TestSupport::peakResidentBytes(), qint64(100) << 20);
}

TEST(PostgresNotice, FieldsAndErrors)
{
    // Each field is a letter, its text and a NUL, and an empty field ends the list. Severity (S)
    // and position (P) do not show up in the error; detail and hint are joined to the message, the
    // hint with a label.
    const PostgresNotice full = PostgresNotice::from(QByteArray(
        "SERROR\0C42P01\0Mrelation \"x\" does not exist\0Dsome detail\0Hsome hint\0P15\0\0", 72));
    EXPECT_EQ(full.code, u"42P01"_s);
    EXPECT_EQ(full.error(), SQLServerError::sql(u"relation \"x\" does not exist some detail Hint: some hint"_s,
                                                u"SQLSTATE 42P01"_s));

    // When a field is repeated the last one wins, and a final text without its NUL still counts up
    // to the end of the data. Without a code the error has no SQLSTATE part.
    const PostgresNotice bare = PostgresNotice::from(QByteArray("Mfirst\0Msecond", 14));
    EXPECT_EQ(bare, (PostgresNotice{QString(), u"second"_s, std::nullopt, std::nullopt}));
    EXPECT_EQ(bare.error(), SQLServerError::sql(u"second"_s, std::nullopt));
    // No fields at all still give a text to show.
    EXPECT_EQ(PostgresNotice::from({}).message, u"no message"_s);

    struct Case {
        QString code;
        SQLServerError error;
        CheckErrorCategory category;
    };
    // Every notice here has the message "m" and the detail "d", so the expected texts tell which
    // kinds keep the detail ("m d") and which use the message alone. A cancelled statement (57014)
    // becomes a plain timeout and drops the server's text.
    const QList<Case> cases{
        {u"28P01"_s, SQLServerError::passwordRefused(u"PostgreSQL"_s, u"m"_s), CheckErrorCategory::auth},
        {u"28000"_s, SQLServerError::loginRefused(u"m d"_s), CheckErrorCategory::auth},
        {u"3D000"_s, SQLServerError::noDatabase(u"m"_s), CheckErrorCategory::notFound},
        {u"42501"_s, SQLServerError::notAllowed(u"m d"_s), CheckErrorCategory::permission},
        {u"25006"_s, SQLServerError::readOnly(u"m"_s), CheckErrorCategory::query},
        {u"57014"_s, SQLServerError::timedOut(), CheckErrorCategory::timeout},
        {u"53300"_s, SQLServerError::tooManyConnections(u"m"_s), CheckErrorCategory::rateLimited},
        {u"42601"_s, SQLServerError::sql(u"m d"_s, u"SQLSTATE 42601"_s), CheckErrorCategory::query},
    };
    for (const Case &c : cases) {
        const PostgresNotice notice{c.code, u"m"_s, u"d"_s, std::nullopt};
        EXPECT_EQ(notice.error(), c.error) << c.code.toStdString();
        EXPECT_EQ(notice.error().checkCategory(), c.category) << c.code.toStdString();
        // Of these codes only 53300, too many connections, counts as a throttle.
        EXPECT_EQ(notice.error().isThrottle(), c.code == u"53300") << c.code.toStdString();
    }
}

TEST(PostgresWireFormat, FramingAndBeginText)
{
    EXPECT_EQ(PostgresSession::message('X', {}), QByteArray::fromHex("5800000004"));
    EXPECT_EQ(PostgresSession::message('Q', "ab"), QByteArray::fromHex("51000000066162"));
    SQLServerLogin l = scriptedPgLogin();
    // 2.5009 s are 2500.9 ms, which are cut to 2500 and not rounded up.
    l.timeout = 2.5009;
    EXPECT_EQ(PostgresSession::beginText(l),
              u"BEGIN READ ONLY; SET LOCAL statement_timeout = 2500; SET LOCAL application_name = 'Quenlark'"_s);
    EXPECT_EQ(PostgresSession::typeName(20), u"fixed"_s);
    // A type without a mapping of its own is reported as text.
    EXPECT_EQ(PostgresSession::typeName(1184), u"text"_s);
    EXPECT_EQ(PostgresSession::columns(int16(0)), QList<ResultColumn>());
    // One column is announced, but its name has no closing NUL and nothing follows it. This has to
    // throw and not yield a column made of half-read data.
    EXPECT_THROW(PostgresSession::columns(QByteArray(int16(1) + "id")), WireCursorError);
    EXPECT_EQ(PostgresSession::freshNonce().size(), 24);
    EXPECT_NE(PostgresSession::freshNonce(), PostgresSession::freshNonce());
}

} // namespace

// Past the result budget the rest of a result is never read: a row that
// could not fit what is left is refused from its header, rows past the
// budget end the reading at once, and other messages of a result may not
// be larger than what is left either.
TEST(PostgresScripted, TheResultBudgetBoundsWhatIsRead)
{
    struct Run {
        std::optional<ResultSet> result;
        std::optional<SQLServerError> error;
        QString other;
        QString script;
    };
    // Runs one query under the given budget. The row limit of 1000 is above the number of rows any
    // reply here holds, so a cut result is due to the budget and not to the limit.
    auto run = [](QByteArray reply, qint64 budget) {
        // The server sends the reply and then waits for the client to hang
        // up: it never ends the result with a ready message.
        ScriptedServer server(signIn(auth(0) + ready(), [reply](ScriptedPeer &peer) {
            readMessage(peer);
            peer.write(pg('C', "BEGIN") + ready());
            for (int i = 0; i < 5; ++i)
                readMessage(peer);
            peer.write(reply);
            peer.readUntilClosed();
        }));
        ScriptedWire wire(server.port());
        auto session = PostgresSession::open(scriptedPgLogin(), wire, nonce);
        // The budget is set between sign-in and query, so it applies to the result only.
        session->setResultBudget(budget);
        Run out;
        try {
            out.result = session->query(u"SELECT 1"_s, 1000);
        } catch (const SQLServerError &e) {
            out.error = e;
        } catch (const QuenlarkError &e) {
            out.other = e.message();
        }
        session->close();
        out.script = server.finish();
        return out;
    };
    const QByteArray head = rowDescription({{"a", 25}}) + dataRow({"one"}) + dataRow({"two"});

    // A row announcing 1 GiB (the default budget is 256 MiB).
    const Run huge = run(head + QByteArray("D") + int32(1073741824) + "x", ResultRows::defaultBudget);
    EXPECT_EQ(huge.script, QString());
    ASSERT_TRUE(huge.result) << huge.other.toStdString();
    EXPECT_EQ(huge.result->rows, (QList<ResultRow>{{u"one"_s}, {u"two"_s}}));
    EXPECT_TRUE(huge.result->isTruncated);

    // Rows past a small budget: the cut result comes back without waiting
    // for the end of the result.
    QByteArray many = head;
    // 200 rows of 111 bytes on the wire, about 22,000 bytes against a budget of 1000.
    for (int i = 0; i < 200; ++i)
        many += dataRow({QByteArray(100, 'r')});
    const Run budgeted = run(many, 1000);
    EXPECT_EQ(budgeted.script, QString());
    ASSERT_TRUE(budgeted.result) << budgeted.other.toStdString();
    EXPECT_TRUE(budgeted.result->isTruncated);
    // The two short rows at the head fit in any case, and memoryUse() of what was kept must not
    // exceed the budget.
    EXPECT_GE(budgeted.result->rows.size(), 2);
    EXPECT_LE(budgeted.result->rows.memoryUse(), 1000);

    // A notice larger than what is left (and than the floor for such messages).
    const qint32 notice = qint32(PostgresSession::smallestResultMessage) + 5;
    const Run noted = run(head + QByteArray("N") + int32(notice) + "x", 1000);
    EXPECT_EQ(noted.script, QString());
    EXPECT_EQ(noted.error, SQLServerError::malformed(u"a message of "_s + QString::number(notice) + u" bytes"_s));
}
