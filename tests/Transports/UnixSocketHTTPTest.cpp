/*
 * Checks an HTTP client for Unix sockets in two ways: through a real socket, with a LoopbackServer
 * playing the other end, and by feeding raw bytes straight to its reply parser. In the socket
 * tests the fixture supplies a path in a temporary folder, and the handler from answering() reads
 * the request, sends a canned answer and lets the connection close. Failures arrive as exceptions,
 * which two helpers turn into values that can be compared whole. A socket file outlasts its
 * server, so a test that starts a second server on the same path unlinks the file first.
 */
#include "Transports/UnixSocketHTTP.h"

#include "LoopbackServer.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace {

// Reads the request head, then sends `answer` and closes.
LoopbackServer::Handler answering(QByteArray answer, QByteArray *request = nullptr)
{
    // The answer is copied into the handler, which runs later on the server's thread. `request` is
    // only a pointer, so its target has to outlive the server.
    return [answer, request](int fd) {
        QByteArray head;
        // Reading one byte at a time stops exactly at the blank line. Asking for more would wait
        // for bytes that a GET never sends.
        while (!head.endsWith("\r\n\r\n")) {
            const QByteArray byte = readExactly(fd, 1);
            if (byte.isEmpty())
                return;
            head += byte;
        }
        // Stored before the answer goes out. The test reads it after get() has returned, which
        // cannot happen successfully without that answer.
        if (request)
            *request = head;
        writeAll(fd, answer);
    };
}

UnixSocketError getError(const UnixSocketHTTP &client, const QString &request = QStringLiteral("/_ping"))
{
    try {
        client.get(request);
    } catch (const UnixSocketError &error) {
        return error;
    }
    // ADD_FAILURE() marks the test as failed but does not leave the function, so a placeholder
    // error is still needed as the return value.
    ADD_FAILURE() << "no error for " << request.toStdString();
    return UnixSocketError::missing(QString());
}

// `raw` stands for everything received up to the close, which lets the parser be tested without a
// socket.
UnixSocketError parseError(const QByteArray &raw)
{
    try {
        UnixSocketHTTP::reply(QStringLiteral("/s"), raw);
    } catch (const UnixSocketError &error) {
        return error;
    }
    ADD_FAILURE() << "no error for " << raw.toStdString();
    return UnixSocketError::missing(QString());
}

class UnixSocketHTTPTest : public ::testing::Test {
protected:
    // A failed assertion in SetUp() keeps the test body from running without a folder.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString socketPath() const { return dir.path() + QStringLiteral("/engine.sock"); }
    // The time-out is in seconds and the limit in bytes: 5242880 is 5 * 1024 * 1024.
    UnixSocketHTTP client(double timeout = 10, qint64 limit = 5242880) const
    {
        return UnixSocketHTTP{socketPath(), timeout, limit};
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(UnixSocketHTTPTest, SendsOneGetAndReadsTheReply)
{
    // Declared before the server, so it is destroyed after it and the handler's pointer stays
    // valid.
    QByteArray request;
    LoopbackServer server(socketPath(), answering("HTTP/1.1 200 OK\r\n"
                                                  "Content-Type:  application/json \r\n"
                                                  "a line without a colon\r\n"
                                                  "X-Twice: first\r\n"
                                                  "x-twice: second\r\n"
                                                  "\r\n"
                                                  "[{\"Id\":\"abc\"}]",
                                                  &request));
    ASSERT_TRUE(server.listening());
    const auto reply = client().get(QStringLiteral("/v1.41/containers/json?all=true&limit=5"));
    // The request line carries the path and query unchanged. HTTP/1.0 has no chunked bodies, so
    // the reply can be taken as it comes.
    EXPECT_EQ(request, QByteArray("GET /v1.41/containers/json?all=true&limit=5 HTTP/1.0\r\n"
                                  "Host: localhost\r\nUser-Agent: Quenlark\r\nAccept: application/json\r\n\r\n"));
    EXPECT_EQ(reply.status, 200);
    // Header names are lowered and values trimmed, the line without a colon is skipped, and of the
    // two X-Twice headers the later one wins.
    EXPECT_EQ(reply.headers, (QMap<QString, QString>{{QStringLiteral("content-type"), QStringLiteral("application/json")},
                                                     {QStringLiteral("x-twice"), QStringLiteral("second")}}));
    EXPECT_EQ(reply.body, QByteArray("[{\"Id\":\"abc\"}]"));
}

TEST_F(UnixSocketHTTPTest, ErrorStatusesAreReplies)
{
    for (const int status : {404, 500}) {
        // Each turn binds the same path again, which fails while the old socket file exists; hence
        // the unlink at the end of the turn.
        LoopbackServer server(socketPath(), answering("HTTP/1.0 " + QByteArray::number(status) + " Nope\r\n\r\n{}"));
        EXPECT_EQ(client().get(QStringLiteral("/x")).status, status);
        ::unlink(socketPath().toLocal8Bit().constData());
    }
}

TEST_F(UnixSocketHTTPTest, RequestsThatCouldAlterTheRequestLineAreNotSent)
{
    LoopbackServer server(socketPath(), answering("HTTP/1.0 200 OK\r\n\r\n"));
    for (const QString &request :
         {QStringLiteral("/containers/json HTTP/1.1\r\nX-Injected: 1"), QStringLiteral("/a b"),
          QStringLiteral("/tab\there"), QStringLiteral("/caf\u00e9"), QStringLiteral("/nul\u0000"), QString()}) {
        // Spaces, control characters, non-ASCII letters and an empty request are all refused. The
        // first case would otherwise add a header line of its own. The message is checked for line
        // breaks, since the refused text may contain them.
        const UnixSocketError error = getError(client(), request);
        EXPECT_EQ(error.kind(), UnixSocketError::Kind::badRequest);
        EXPECT_EQ(error.checkCategory(), CheckErrorCategory::configuration);
        EXPECT_FALSE(error.message().contains(QLatin1Char('\n')));
    }
    // No connection was accepted, so the refusal comes before connecting and not after.
    EXPECT_EQ(server.accepted(), 0);
}

TEST_F(UnixSocketHTTPTest, SocketsThatCannotBeReached)
{
    // No server was started in this test, so the path does not exist yet.
    const UnixSocketError missing = getError(client());
    EXPECT_EQ(missing, UnixSocketError::missing(socketPath()));
    EXPECT_EQ(missing.message(), QStringLiteral("There is no socket at ") + socketPath() + QStringLiteral("."));
    EXPECT_EQ(missing.checkCategory(), CheckErrorCategory::network);

    // A stale socket file: bound once, nothing listening any more.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Zeroing the structure supplies the terminating null, which the memcpy below does not copy.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = socketPath().toLocal8Bit();
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    // bind() creates the file and closing the descriptor leaves it behind, so connecting finds a
    // socket that refuses, not a missing path.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(fd);
    const UnixSocketError refused = getError(client());
    EXPECT_EQ(refused, UnixSocketError::refused(socketPath()));
    EXPECT_EQ(refused.message(), QStringLiteral("Nothing answers on ") + socketPath() + QStringLiteral("."));
}

TEST_F(UnixSocketHTTPTest, PathLengthLimit)
{
    const QString prefix = dir.path() + QLatin1Char('/');
    // Pads the path to exactly 103 characters: a prefix of 20 gets 83 more. The assertion below
    // confirms that these are also 103 bytes, the unit the limit counts in.
    const QString longest = prefix + QString(103 - prefix.size(), QLatin1Char('s'));
    ASSERT_EQ(longest.toUtf8().size(), 103);
    EXPECT_EQ(getError(UnixSocketHTTP{longest, 5, 1000}), UnixSocketError::missing(longest)); // tried

    const QString tooLong = longest + QLatin1Char('s');
    const UnixSocketError error = getError(UnixSocketHTTP{tooLong, 5, 1000});
    // 104 bytes would still fit Linux's 108-byte address field, so this error comes from the
    // client's own limit. It is presented as a failed connect and counts as a configuration error,
    // not a network one.
    EXPECT_EQ(error, UnixSocketError::system(tooLong, QStringLiteral("connect"), ENAMETOOLONG));
    EXPECT_EQ(error.checkCategory(), CheckErrorCategory::configuration);
    EXPECT_TRUE(error.message().startsWith(QStringLiteral("connect on ") + tooLong + QStringLiteral(" failed: ")))
        << error.message().toStdString();
}

TEST_F(UnixSocketHTTPTest, SilentServerTimesOutWithSecondsRoundedUp)
{
    // Waits for a mebibyte the client never sends, which keeps the connection open and silent.
    LoopbackServer server(socketPath(), [](int fd) { readExactly(fd, 1 << 20); });
    const UnixSocketError error = getError(client(0.3));
    // The 0.3 seconds are rounded up to 1, so the message does not claim a wait of 0 seconds.
    EXPECT_EQ(error, UnixSocketError::timedOut(socketPath(), 1));
    EXPECT_EQ(error.checkCategory(), CheckErrorCategory::timeout);
    EXPECT_EQ(UnixSocketError::timedOut(QStringLiteral("/s"), 3).message(),
              QStringLiteral("/s did not answer within 3 seconds."));
}

TEST_F(UnixSocketHTTPTest, AnswerSizeLimit)
{
    const QByteArray head = "HTTP/1.0 200 OK\r\n\r\n";
    const qint64 limit = 5242880;
    {
        // The limit covers headers and body together. The head has 19 bytes, so a body of 5242861
        // lands exactly on the limit and is accepted; the server further down sends one byte more
        // and is refused.
        LoopbackServer server(socketPath(), answering(head + QByteArray(limit - head.size(), 'x')));
        EXPECT_EQ(client(10, limit).get(QStringLiteral("/big")).body.size(), limit - head.size());
    }
    ::unlink(socketPath().toLocal8Bit().constData());
    LoopbackServer server(socketPath(), answering(head + QByteArray(limit - head.size() + 1, 'x')));
    const UnixSocketError error = getError(client(10, limit));
    EXPECT_EQ(error, UnixSocketError::tooLarge(socketPath(), limit));
    EXPECT_EQ(error.message(),
              QStringLiteral("The answer on ") + socketPath() + QStringLiteral(" is over 5 MB, so it was not read."));
    EXPECT_EQ(error.checkCategory(), CheckErrorCategory::server);
}

TEST_F(UnixSocketHTTPTest, ServersThatDoNotSpeakHTTP)
{
    {
        // The handler still reads the request and then closes without sending a byte, which has
        // its own wording, apart from an answer with broken headers.
        LoopbackServer server(socketPath(), answering(""));
        EXPECT_EQ(getError(client()), UnixSocketError::malformed(socketPath(), QStringLiteral("it closed without answering")));
    }
    ::unlink(socketPath().toLocal8Bit().constData());
    // The status line is fine, but the blank line that ends the headers never comes.
    LoopbackServer server(socketPath(), answering("HTTP/1.0 200 OK\r\n"));
    const UnixSocketError error = getError(client());
    EXPECT_EQ(error, UnixSocketError::malformed(socketPath(), QStringLiteral("it sent no HTTP headers")));
    EXPECT_EQ(error.message(), QStringLiteral("The answer on ") + socketPath()
                                   + QStringLiteral(" is not HTTP: it sent no HTTP headers."));
}

TEST(UnixSocketHTTPReply, StatusLines)
{
    EXPECT_EQ(UnixSocketHTTP::reply(QStringLiteral("/s"), "HTTP/1.1 200 OK\r\n\r\n").status, 200);
    // The reason phrase may be missing, and several spaces may precede the code.
    EXPECT_EQ(UnixSocketHTTP::reply(QStringLiteral("/s"), "HTTP/1.0   204\r\n\r\n").status, 204);
    // The code must be the second word and consist of digits only: "2OO" has two letters O, and
    // "200x" has a letter after the number. The error quotes the line without its line break.
    for (const char *line : {"HTTP/1.1", "HTTP/1.1 OK 200", "FTP/1.0 200 OK", "HTTP/1.1 2OO OK", "HTTP/1.1 200x OK"}) {
        EXPECT_EQ(parseError(QByteArray(line) + "\r\n\r\n"),
                  UnixSocketError::malformed(QStringLiteral("/s"), QStringLiteral("its status line is \"")
                                                                       + QString::fromUtf8(line) + QLatin1Char('"')));
    }
}

TEST(UnixSocketHTTPReply, ContentLength)
{
    // With a valid length the body is cut to it, so 12 bytes under a length of 10 lose the last
    // two. An empty or non-numeric length counts as none, and the body runs to the close.
    const struct {
        const char *length;
        QByteArray body;
        QByteArray expected;
    } cases[] = {
        {"10", "0123456789ab", "0123456789"},
        {"10", "0123456789", "0123456789"},
        {"", "whole body", "whole body"},
        {"ten", "whole body", "whole body"},
        {nullptr, "up to the close", "up to the close"},
    };
    for (const auto &c : cases) {
        QByteArray raw = "HTTP/1.0 200 OK\r\n";
        // A null length leaves the header out, while an empty one sends it without a value; both
        // have to be covered.
        if (c.length)
            raw += QByteArray("Content-Length: ") + c.length + "\r\n";
        raw += "\r\n" + c.body;
        EXPECT_EQ(UnixSocketHTTP::reply(QStringLiteral("/s"), raw).body, c.expected) << (c.length ? c.length : "none");
    }
    // A body shorter than announced is an error and not a short reply, since the connection broke
    // off early.
    EXPECT_EQ(parseError("HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n01234567"),
              UnixSocketError::malformed(QStringLiteral("/s"), QStringLiteral("its answer stopped at 8 of 10 bytes")));
    // A negative length is a number, so it is rejected and not ignored the way "ten" is.
    EXPECT_EQ(parseError("HTTP/1.0 200 OK\r\nContent-Length: -1\r\n\r\nx").kind(), UnixSocketError::Kind::malformed);
}

TEST(UnixSocketError, SentencesAndCategories)
{
    const QString p = QStringLiteral("/run/engine.sock");
    // The system's own text for the error code goes into the sentence, so the expected string is
    // built from the same source and not spelled out.
    EXPECT_EQ(UnixSocketError::system(p, QStringLiteral("read"), ECONNRESET).message(),
              QStringLiteral("read on /run/engine.sock failed: ")
                  + QString::fromStdString(std::generic_category().message(ECONNRESET)) + QLatin1Char('.'));
    // The category follows the error code: EACCES and EPERM are both permission problems, while a
    // reset connection is a network one.
    EXPECT_EQ(UnixSocketError::system(p, QStringLiteral("connect"), EACCES).checkCategory(),
              CheckErrorCategory::permission);
    EXPECT_EQ(UnixSocketError::system(p, QStringLiteral("connect"), EPERM).checkCategory(),
              CheckErrorCategory::permission);
    EXPECT_EQ(UnixSocketError::system(p, QStringLiteral("read"), ECONNRESET).checkCategory(),
              CheckErrorCategory::network);
    EXPECT_EQ(UnixSocketError::malformed(p, QStringLiteral("x")).checkCategory(), CheckErrorCategory::server);
}
