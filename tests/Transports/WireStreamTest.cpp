/*
 * Checks the transport layer from its smallest parts up to real connections: the TLS modes and
 * host rule, a cursor over bytes in memory, a reader that gathers exact counts from chunks, then
 * sockets and TLS against servers on the loopback interface. The socket tests run a server handler
 * beside the client, so each pair must agree on who speaks next and how many bytes it waits for.
 * Opening a stream connects nothing; failures to connect, to agree on TLS or to accept a
 * certificate come out of the first read or write. An empty read means the end of the stream,
 * which the reader turns into a lost connection when it still owes bytes.
 */
#include "Transports/WireStream.h"

#include "LoopbackServer.h"
#include "QtPrinters.h"
#include "Support/URLError.h"
#include "TestSupport/TestCertificates.h"
#include "TestSupport/TestSupport.h"

#include <QtCore/QTemporaryDir>

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <iostream>

// Stays out of the unnamed namespace below, because GoogleTest finds a printer by
// argument-dependent lookup, which searches the namespace of the type itself.
void PrintTo(const WireCertificateError &error, std::ostream *out)
{
    *out << error.host.toStdString() << ": " << error.reason.toStdString();
}

namespace {

// Expects `call` to throw URLError with `code`.
template <typename F>
void expectURLError(F &&call, URLError::Code code, const char *what)
{
    try {
        call();
        ADD_FAILURE() << what << ": no error";
    } catch (const URLError &error) {
        EXPECT_EQ(error.code(), code) << what << ": " << error.message().toStdString();
    } catch (const std::exception &error) {
        // Another kind of exception becomes an ordinary failure with its text, so the checks after
        // this call still run instead of the test ending here.
        ADD_FAILURE() << what << ": unexpected " << error.what();
    }
}

// An in-memory stream that hands out scripted chunks and counts the reads.
class ScriptedStream final : public WireStream {
public:
    // Inside the parentheses `chunks` is the parameter, which hides the member of the same name.
    explicit ScriptedStream(std::deque<QByteArray> chunks) : chunks(std::move(chunks)) {}
    QByteArray read() override
    {
        // Counted before the emptiness check, so a read at the end of the script counts too.
        ++reads;
        // An empty array is how a stream reports its end. A scripted chunk that is itself empty
        // would look the same to the reader.
        if (chunks.empty())
            return {};
        QByteArray chunk = chunks.front();
        chunks.pop_front();
        return chunk;
    }
    void write(const QByteArray &) override {}
    void startTLS() override {}
    void close() override {}

    std::deque<QByteArray> chunks;
    int reads = 0;
};

// A port on 127.0.0.1 where nothing listens: bound, never listening.
struct ClosedPort {
    // Binds to port 0 so that the kernel picks a free port, then asks which one it was. The socket
    // stays open for the object's lifetime, which keeps the port from being handed to another
    // program, and since it never listens, connections to it are refused.
    ClosedPort()
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        socklen_t size = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &size);
        // The address holds the port in network byte order.
        port = ntohs(a.sin_port);
    }
    ~ClosedPort() { ::close(fd); }
    int fd;
    int port;
};

} // namespace

TEST(WireTLS, RawValuesLabelsAndLocalHosts)
{
    EXPECT_EQ(WireTLSs::allCases(), (QList<WireTLS>{WireTLS::verify, WireTLS::require, WireTLS::disable}));
    for (WireTLS tls : WireTLSs::allCases())
        EXPECT_EQ(WireTLSs::fromRawValue(WireTLSs::rawValue(tls)), tls);
    // Raw values match exactly: a capital letter or a trailing space gives no mode rather than a
    // near match.
    EXPECT_EQ(WireTLSs::fromRawValue(u"Verify"), std::nullopt);
    EXPECT_EQ(WireTLSs::fromRawValue(u"verify "), std::nullopt);
    EXPECT_EQ(WireTLSs::label(WireTLS::verify), QStringLiteral("Encrypted, certificate verified"));
    EXPECT_EQ(WireTLSs::label(WireTLS::require), QStringLiteral("Encrypted, server not verified"));
    EXPECT_EQ(WireTLSs::label(WireTLS::disable), QStringLiteral("Not encrypted (this computer only)"));

    const struct {
        const char16_t *host;
        bool local;
    } hosts[] = {
        {u"localhost", true},    {u"LOCALHOST", true},     {u"127.0.0.1", true}, {u"::1", true},
        {u"[::1]", true},        {u"db.localhost", false}, {u"127.0.0.2", false}, {u" localhost", false},
        {u"example.com", false}, {u"", false},
    };
    for (const auto &h : hosts)
        EXPECT_EQ(WireTLSs::isLocal(h.host), h.local) << QString::fromUtf16(h.host).toStdString();
}

TEST(WireCursor, ReadsFieldsAndFailsWithoutMoving)
{
    WireCursor cursor(QByteArray("\x01\x02\x03", 3));
    EXPECT_EQ(cursor.take(0), QByteArray());
    // A negative count is refused like one past the end, and neither moves the cursor: the next
    // byte is still the first.
    EXPECT_THROW(cursor.take(-1), WireCursorError);
    EXPECT_THROW(cursor.take(4), WireCursorError);
    EXPECT_EQ(cursor.byte(), 1);
    // Four bytes are wanted and two are left. The index must stay at 1, or a caller could not try
    // again once more bytes are there.
    EXPECT_THROW(cursor.bigEndian<quint32>(), WireCursorError);
    EXPECT_EQ(cursor.index(), 1);
    // Asked twice because looking at the rest must not consume it; the take after it still gets
    // both bytes.
    EXPECT_EQ(cursor.rest(), QByteArray("\x02\x03", 2));
    EXPECT_EQ(cursor.rest(), QByteArray("\x02\x03", 2));
    EXPECT_EQ(cursor.take(2), QByteArray("\x02\x03", 2));
    EXPECT_EQ(cursor.rest(), QByteArray());
    EXPECT_THROW(cursor.byte(), WireCursorError);
}

TEST(WireCursor, Integers)
{
    // The same two bytes read both ways: 1 * 256 + 2 = 258 with the high byte first, 2 * 256 + 1 =
    // 513 with the low byte first.
    WireCursor a(QByteArray("\x01\x02", 2));
    EXPECT_EQ(a.bigEndian<quint16>(), 258);
    WireCursor b(QByteArray("\x01\x02", 2));
    EXPECT_EQ(b.littleEndian<quint16>(), 513);
    // A signed type keeps the bit pattern, so 0xfffffffe is -2 in two's complement.
    WireCursor c(QByteArray("\xff\xff\xff\xfe", 4));
    EXPECT_EQ(c.bigEndian<qint32>(), -2);
    WireCursor d(QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
    EXPECT_EQ(d.littleEndian<quint64>(), 0x0807060504030201ull);
}

TEST(WireCursor, CStrings)
{
    // 0xff can't occur in UTF-8 and becomes U+FFFD instead of failing the read. The zero byte is
    // consumed but not returned, which puts the index at 3, on the 0x41.
    WireCursor bad(QByteArray("\x66\xff\x00\x41", 4));
    EXPECT_EQ(bad.cString(), QStringLiteral("f\uFFFD"));
    EXPECT_EQ(bad.index(), 3);
    EXPECT_EQ(bad.byte(), 0x41);

    // Without a zero byte the string runs to the end of the data. At the end a string read gives
    // an empty string, whereas a byte read throws.
    WireCursor unterminated(QByteArray("abc"));
    EXPECT_EQ(unterminated.cString(), QStringLiteral("abc"));
    EXPECT_EQ(unterminated.index(), 3);
    EXPECT_THROW(unterminated.byte(), WireCursorError);
    EXPECT_EQ(unterminated.cString(), QString());

    // The explicit length is needed: without it the array would stop at the zero byte and lose the
    // x.
    WireCursor empty(QByteArray("\0x", 2));
    EXPECT_EQ(empty.cString(), QString());
    EXPECT_EQ(empty.byte(), 'x');
}

TEST(WireReader, ExactCountsFromChunks)
{
    // Two messages in one chunk, then one split over two chunks.
    auto stream = std::make_shared<ScriptedStream>(
        std::deque<QByteArray>{QByteArray("AAAAbb"), QByteArray("cc"), QByteArray("cdd")});
    WireReader reader(stream);
    // Nothing is owed, so the reader must not touch the stream; on a real connection that read
    // could block.
    EXPECT_EQ(reader.bytes(0), QByteArray());
    EXPECT_EQ(stream->reads, 0);
    // The first read brings six bytes. Four are returned and "bb" stays buffered, so the next call
    // is served with the read count still at 1.
    EXPECT_EQ(reader.bytes(4), QByteArray("AAAA"));
    EXPECT_EQ(reader.bytes(2), QByteArray("bb"));
    EXPECT_EQ(stream->reads, 1);
    EXPECT_TRUE(reader.bufferIsEmpty());
    // Takes two reads: "cc" is one byte short, and "cdd" completes the three and leaves "dd".
    EXPECT_EQ(reader.bytes(3), QByteArray("ccc"));
    EXPECT_EQ(stream->reads, 3);
    EXPECT_EQ(reader.buffer(), QByteArray("dd"));
    // Two bytes are buffered and the script is used up, so the third can never come.
    expectURLError([&] { reader.bytes(3); }, URLError::Code::networkConnectionLost, "stream ends early");
}

TEST(WireStream, PortsOutsideTheRangeAreRefusedAtOnce)
{
    // 0 and 65536 lie just outside the valid ports 1 to 65535, whose two ends are tried below.
    URLSessionWire wire;
    expectURLError([&] { wire.open(QStringLiteral("localhost"), 0, WireTLS::disable, 5); }, URLError::Code::badURL,
                   "port 0");
    expectURLError([&] { wire.open(QStringLiteral("localhost"), 65536, WireTLS::disable, 5); },
                   URLError::Code::badURL, "port 65536");
    // In range: a stream is made without any connection yet.
    EXPECT_NE(wire.open(QStringLiteral("localhost"), 1, WireTLS::disable, 5), nullptr);
    EXPECT_NE(wire.open(QStringLiteral("localhost"), 65535, WireTLS::disable, 5), nullptr);
}

TEST(WireStream, PlainExchangeAndEndOfStream)
{
    // The connection ends when the handler returns, which gives the client its end of stream after
    // the answer.
    LoopbackServer server([](int fd) {
        const QByteArray question = readExactly(fd, 5);
        writeAll(fd, "got " + question);
    });
    ASSERT_TRUE(server.listening());
    URLSessionWire wire;
    // Shared ownership, because the reader holds the stream while the test goes on writing to it
    // and closing it.
    auto stream = std::shared_ptr<WireStream>(wire.open(QStringLiteral("127.0.0.1"), server.port(), WireTLS::disable, 10));
    stream->write("hello");
    WireReader reader(stream);
    EXPECT_EQ(reader.bytes(9), QByteArray("got hello"));
    EXPECT_EQ(stream->read(), QByteArray()); // the server closed
    expectURLError([&] { reader.bytes(1); }, URLError::Code::networkConnectionLost, "after the end");
    stream->close();
}

TEST(WireStream, ConnectionFailuresAndTimeOuts)
{
    URLSessionWire wire;
    // Must outlive the read below, since the port is reserved only while this object exists.
    ClosedPort closed;
    auto refused = wire.open(QStringLiteral("127.0.0.1"), closed.port, WireTLS::disable, 5);
    expectURLError([&] { refused->read(); }, URLError::Code::cannotConnectToHost, "nothing listens");

    // A server that accepts and never answers.
    LoopbackServer silent([](int fd) { readExactly(fd, 1); });
    auto stream = wire.open(QStringLiteral("127.0.0.1"), silent.port(), WireTLS::disable, 0.2);
    expectURLError([&] { stream->read(); }, URLError::Code::timedOut, "silent server");

    // A session's deadline cuts a wait short, whatever the time-out left.
    LoopbackServer quiet([](int fd) { readExactly(fd, 1); });
    // Both limits report the same code, so the time-out is set far beyond the 200 ms deadline to
    // leave the deadline as the one that ends the read.
    auto capped = wire.open(QStringLiteral("127.0.0.1"), quiet.port(), WireTLS::disable, 120);
    capped->setDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(200));
    expectURLError([&] { capped->read(); }, URLError::Code::timedOut, "deadline");
}

namespace {

// One row of the certificate table: where the server listens, which certificate it shows, and the
// mode and host the client uses.
struct TLSCase {
    const char *name;
    const char *serverAddress;
    // A pointer to a member, because the certificates are made anew for each test; the row names
    // which one to take from the set.
    TestSupport::CertificateFiles TestSupport::TestCertificateSet::*certificate;
    WireTLS tls;
    // The name the certificate is judged against, which may differ from the address the server is
    // bound to.
    QString host;
    int verifyError; // X509_V_OK when the exchange goes through
};

class WireStreamTLS : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in the set-up keeps the test body from running without certificates.
        ASSERT_TRUE(dir.isValid());
        certificates = TestSupport::makeTestCertificates(dir.path());
    }

    // Holds the certificate files, so it has to last as long as the test that uses their paths.
    QTemporaryDir dir;
    TestSupport::TestCertificateSet certificates;
};

} // namespace

TEST_F(WireStreamTLS, VerifyAndRequireJudgeCertificates)
{
    using Set = TestSupport::TestCertificateSet;
    // In verify mode each bad certificate must fail for its own OpenSSL reason, with separate
    // codes for a wrong name and a wrong address. The last three rows show the same bad
    // certificates passing in require mode, which encrypts without judging them.
    const TLSCase cases[] = {
        {"valid, by name", "127.0.0.1", &Set::valid, WireTLS::verify, QStringLiteral("localhost"), X509_V_OK},
        {"valid, by address", "127.0.0.1", &Set::valid, WireTLS::verify, QStringLiteral("127.0.0.1"), X509_V_OK},
        {"expired", "127.0.0.1", &Set::expired, WireTLS::verify, QStringLiteral("localhost"), X509_V_ERR_CERT_HAS_EXPIRED},
        {"wrong host", "127.0.0.1", &Set::wrongHost, WireTLS::verify, QStringLiteral("localhost"), X509_V_ERR_HOSTNAME_MISMATCH},
        {"valid, IPv6 in brackets", "::1", &Set::valid, WireTLS::verify, QStringLiteral("[::1]"), X509_V_OK},
        {"wrong host, IPv6", "::1", &Set::wrongHost, WireTLS::verify, QStringLiteral("::1"),
         X509_V_ERR_IP_ADDRESS_MISMATCH},
        {"valid, other address", "127.0.0.2", &Set::valid, WireTLS::verify, QStringLiteral("127.0.0.2"),
         X509_V_ERR_IP_ADDRESS_MISMATCH},
        // The server sends its chain, which ends in a CA nobody trusts.
        {"untrusted issuer", "127.0.0.1", &Set::untrusted, WireTLS::verify, QStringLiteral("localhost"),
         X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN},
        {"expired, required only", "127.0.0.1", &Set::expired, WireTLS::require, QStringLiteral("localhost"), X509_V_OK},
        {"wrong host, required only", "127.0.0.1", &Set::wrongHost, WireTLS::require, QStringLiteral("localhost"), X509_V_OK},
        {"untrusted, required only", "127.0.0.1", &Set::untrusted, WireTLS::require, QStringLiteral("127.0.0.1"), X509_V_OK},
    };
    for (const TLSCase &c : cases) {
        SCOPED_TRACE(c.name);
        // In the manner of the database protocols: a plain request, a
        // one-byte yes, the handshake, then one echoed word.
        LoopbackServer server([&](int fd) {
            if (readExactly(fd, 4) != "TLS?")
                return;
            writeAll(fd, "S");
            TLSServerConnection tls(fd, {certificates.*(c.certificate)});
            const QByteArray line = tls.read(5);
            tls.write(line.toUpper());
        }, c.serverAddress);
        // A machine without IPv6 can't bind ::1; those rows are passed over with a note, while any
        // other server that fails to listen fails the test.
        if (!server.listening() && QByteArray(c.serverAddress) == "::1") {
            std::cout << "no IPv6 loopback here: " << c.name << " not run\n";
            continue;
        }
        ASSERT_TRUE(server.listening());
        URLSessionWire wire;
        wire.caFile = certificates.caCertificatePath;
        auto stream = std::shared_ptr<WireStream>(wire.open(c.host, server.port(), c.tls, 10));
        WireReader reader(stream);
        stream->write("TLS?");
        ASSERT_EQ(reader.bytes(1), QByteArray("S"));
        // Bytes buffered before the handshake arrived unencrypted. Left there, they would be
        // handed out later as though they had come through TLS.
        ASSERT_TRUE(reader.bufferIsEmpty());
        stream->startTLS();
        if (c.verifyError == X509_V_OK) {
            stream->write("hello");
            EXPECT_EQ(reader.bytes(5), QByteArray("HELLO"));
            stream->close();
            continue;
        }
        // The call that starts TLS is outside this block since it doesn't report the refusal; the
        // first write does.
        try {
            stream->write("hello");
            ADD_FAILURE() << "the certificate was accepted";
        } catch (const WireCertificateError &error) {
            // The error carries the host as it was given to open, and OpenSSL's own text for the
            // verify code.
            EXPECT_EQ(error, WireCertificateError(c.host, QString::fromUtf8(X509_verify_cert_error_string(c.verifyError))));
        }
        // Every later failure of the stream is the refusal, time-outs included.
        EXPECT_THROW(stream->read(), WireCertificateError);
        stream->close();
    }
}

TEST_F(WireStreamTLS, ServerNameIsSentForNamesOnly)
{
    // The TLS server name extension is defined for DNS names, not for literal addresses, so the
    // second host must send none.
    for (const QString &host : {QStringLiteral("localhost"), QStringLiteral("127.0.0.1")}) {
        // Tells a handler that never ran apart from a handshake that carried no name.
        QByteArray serverName = "(not reached)";
        {
            // The inner block ends the server, and with it the thread that writes serverName,
            // before the test reads the variable.
            LoopbackServer server([&](int fd) {
                TLSServerConnection tls(fd, {certificates.valid});
                serverName = tls.serverName();
                tls.write("x");
            });
            URLSessionWire wire;
            wire.caFile = certificates.caCertificatePath;
            auto stream = wire.open(host, server.port(), WireTLS::verify, 10);
            stream->startTLS();
            EXPECT_EQ(stream->read(), QByteArray("x"));
            stream->close();
        } // the server's thread has ended here
        EXPECT_EQ(serverName, host == QLatin1String("localhost") ? QByteArray("localhost") : QByteArray());
    }
}

TEST_F(WireStreamTLS, LargeTransfersBothWays)
{
    // 192 full TLS records of 16 KiB and 17 bytes more, so the transfer can't end on a record
    // boundary.
    const qsizetype size = 3 * 1024 * 1024 + 17;
    LoopbackServer server([&](int fd) {
        TLSServerConnection tls(fd, {certificates.valid});
        // The server takes in everything before it answers, so the two sides never both sit in a
        // blocked write.
        tls.write(tls.read(size));
    });
    QByteArray payload(size, Qt::Uninitialized);
    // The pattern repeats every 251 bytes (0, 131, 11, ...), which lines up with no power-of-two
    // buffer size, so a lost, doubled or swapped block changes the content.
    for (qsizetype i = 0; i < size; ++i)
        payload[i] = char(i * 131 % 251);
    URLSessionWire wire;
    wire.caFile = certificates.caCertificatePath;
    auto stream = std::shared_ptr<WireStream>(wire.open(QStringLiteral("localhost"), server.port(), WireTLS::verify, 10));
    stream->startTLS();
    stream->write(payload);
    WireReader reader(stream);
    // Compared inside EXPECT_TRUE so that a mismatch doesn't print two payloads of 3 MB.
    EXPECT_TRUE(reader.bytes(size) == payload);
    stream->close();
}

TEST_F(WireStreamTLS, SystemTrustFollowsTheEnvironmentAndRefusesTheTestCA)
{
    // Makes a new server and a new wire on each call, so each result reflects the environment set
    // at that moment.
    auto exchange = [&]() -> QString {
        LoopbackServer server([&](int fd) {
            TLSServerConnection tls(fd, {certificates.valid});
            tls.write("ok");
        });
        URLSessionWire wire; // no CA file: the system's trust
        auto stream = wire.open(QStringLiteral("localhost"), server.port(), WireTLS::verify, 10);
        stream->startTLS();
        try {
            return QString::fromUtf8(stream->read());
        } catch (const WireCertificateError &error) {
            return QStringLiteral("refused: ") + error.reason;
        }
    };
    {
        TestSupport::ScopedEnv trust("SSL_CERT_FILE", certificates.caCertificatePath.toLocal8Bit());
        EXPECT_EQ(exchange(), QStringLiteral("ok"));
    }
    TestSupport::ScopedEnv elsewhere("SSL_CERT_FILE", (dir.path() + QStringLiteral("/untrusted-ca.pem")).toLocal8Bit());
    // OpenSSL also looks in a certificate folder, so that is pointed at the test directory too;
    // otherwise the machine's own folder would still take part.
    TestSupport::ScopedEnv noFolder("SSL_CERT_DIR", dir.path().toLocal8Bit());
    EXPECT_EQ(exchange(), QStringLiteral("refused: ")
                              + QString::fromUtf8(X509_verify_cert_error_string(X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN)));
}

TEST_F(WireStreamTLS, ProtocolsBelowTLS12AreRefused)
{
    LoopbackServer server([&](int fd) {
        TLSServerOptions options{certificates.valid};
        options.maxVersion = TLS1_1_VERSION;
        TLSServerConnection tls(fd, options);
    });
    // Require mode leaves the certificate out of it, so the failure must come from the protocol
    // version.
    URLSessionWire wire;
    wire.caFile = certificates.caCertificatePath;
    auto stream = wire.open(QStringLiteral("localhost"), server.port(), WireTLS::require, 10);
    stream->startTLS();
    expectURLError([&] { stream->read(); }, URLError::Code::secureConnectionFailed, "TLS 1.1 server");
}
