// Peers that never stop sending: the stream's deadline still ends a read
// whose bytes are always ready, and an IMAP session stops collecting what a
// server floods it with long before memory runs out.

#include "Transports/WireStream.h"

#include "LoopbackServer.h"
#include "Services/Mail/IMAPGrammar.h"
#include "Services/Mail/IMAPSession.h"
#include "Services/Mail/IMAPTransport.h"
#include "Support/URLError.h"
#include "TestSupport/TestCertificates.h"
#include "TestSupport/TestSupport.h"
#include "Transports/CheckDeadline.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using SteadyClock = std::chrono::steady_clock;

// Writes `chunk` over and over until the test says stop (or a minute has
// passed, so a client that never stops reading cannot keep the test alive).
template <typename Write>
void flood(const QByteArray &chunk, const std::atomic<bool> &stop, Write write)
{
    const auto until = SteadyClock::now() + 60s;
    while (!stop && SteadyClock::now() < until) {
        if (!write(chunk))
            return;
    }
}

QByteArray repeated(const QByteArray &line, int times)
{
    QByteArray out;
    out.reserve(line.size() * times);
    for (int i = 0; i < times; ++i)
        out += line;
    return out;
}

} // namespace

// Before, the deadline was looked at only when a read had to wait: a peer
// whose bytes were always ready kept a read loop going for good.
TEST(WireFlood, TheDeadlineEndsReadsWhoseBytesAreAlwaysReady)
{
    std::atomic<bool> stop{false};
    LoopbackServer server([&](int fd) {
        flood(repeated("* 1 EXISTS\r\n", 4096), stop, [fd](const QByteArray &chunk) {
            return ::send(fd, chunk.constData(), size_t(chunk.size()), MSG_NOSIGNAL) > 0;
        });
    });
    ASSERT_TRUE(server.listening());
    URLSessionWire wire;
    auto stream = wire.open(u"127.0.0.1"_s, server.port(), WireTLS::disable, 30);
    const auto deadline = SteadyClock::now() + 500ms;
    stream->setDeadline(deadline);
    qint64 received = 0;
    try {
        // Bounded only so that a stream that ignores its deadline fails the
        // test instead of hanging it.
        while (SteadyClock::now() < deadline + 30s)
            received += stream->read().size();
        ADD_FAILURE() << "the reads went on past the deadline";
    } catch (const URLError &error) {
        EXPECT_EQ(error.code(), URLError::Code::timedOut) << error.message().toStdString();
    }
    EXPECT_GT(received, 0);
    stop = true;
    stream->close();
}

// A server that answers the first command with untagged responses without
// end: the command fails with a sentence once it has collected the most one
// command may, and the process stays small.
TEST(WireFlood, AnIMAPServerFloodingUntaggedResponsesIsCutOff)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const TestSupport::TestCertificateSet certificates = TestSupport::makeTestCertificates(dir.path());
    struct Case {
        QByteArray line;
        QString sentence;
    } cases[] = {
        {"* 1 EXISTS\r\n",
         u"The mail server sent more than 100,000 untagged responses to CAPABILITY, which could not be read."_s},
        // Fewer, larger responses meet the cap on bytes first.
        {"* 1 FETCH (BODY[] {1000}\r\n" + QByteArray(1000, 'x') + ")\r\n",
         u"The mail server sent more than 32 MB of untagged responses to CAPABILITY, which could not be read."_s},
    };
    for (const Case &c : cases) {
        std::atomic<bool> stop{false};
        LoopbackServer server([&](int fd) {
            TLSServerConnection tls(fd, {certificates.valid});
            tls.write("* OK ready\r\n");
            tls.read(qsizetype(sizeof "C1 CAPABILITY\r\n" - 1));
            flood(repeated(c.line, 4096), stop, [&tls](const QByteArray &chunk) {
                tls.write(chunk);
                return true;
            });
        });
        ASSERT_TRUE(server.listening());
        auto wire = std::make_shared<URLSessionWire>();
        wire->caFile = certificates.caCertificatePath;
        WireIMAPConnector connector(wire);
        const CheckScope scope(20'000ms);
        const auto started = SteadyClock::now();
        std::unique_ptr<IMAPSession> session = IMAPSession::open(connector, u"localhost"_s, server.port(), 10);
        try {
            session->capability();
            ADD_FAILURE() << "the command ended";
        } catch (const IMAPError &error) {
            EXPECT_EQ(error.message(), c.sentence);
        }
        stop = true;
        session->close();
        EXPECT_LT(SteadyClock::now() - started, 20s) << "past the check's deadline";
        EXPECT_LT(TestSupport::peakResidentBytes(), qint64(100) << 20);
    }
}
