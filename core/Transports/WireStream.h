#pragma once
// The byte stream under the database wire clients: a TCP connection that a
// client upgrades to TLS in place in the middle of its handshake, the rule of
// how the server's certificate is judged, exact-count reads over the stream's
// chunks, and a cursor that decodes one received message field by field.
//
// Every operation blocks; callers run them off the main thread. Failures of
// the connection are URLError (Support/URLError.h); a certificate refused in
// `verify` mode is WireCertificateError, from the read or write that ran the
// handshake and from every later failing read or write of that stream.

#include "Support/Errors.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <chrono>
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>

enum class WireTLS {
    verify,
    require,
    disable,
};

namespace WireTLSs {

// verify, require, disable.
const QList<WireTLS> &allCases();
QString rawValue(WireTLS tls);
// Exactly one of the three lower-case raw values, or nothing.
std::optional<WireTLS> fromRawValue(QStringView text);
QString label(WireTLS tls);

// True when the host, lower-cased, is exactly "localhost", "127.0.0.1", "::1"
// or "[::1]": the only hosts an unencrypted database connection may go to.
// Narrower than the web addresses' rule on purpose (no ".localhost" names).
bool isLocal(QStringView host);

} // namespace WireTLSs

// A server certificate refused in `verify` mode. The SQL connectors word
// their own sentence from the two fields; message() is a fallback.
class WireCertificateError : public QuenlarkError {
public:
    WireCertificateError(QString host, QString reason) : host(std::move(host)), reason(std::move(reason)) {}

    QString host;   // the host the connection was opened to
    QString reason; // why the certificate was refused, in the TLS library's words

    QString message() const override;
    CheckErrorCategory checkCategory() const override { return CheckErrorCategory::auth; }
    bool operator==(const WireCertificateError &other) const
    {
        return host == other.host && reason == other.reason;
    }
};

// A received message ended before the field being read.
class WireCursorError : public QuenlarkError {
public:
    enum class Kind { short_ };
    WireCursorError() = default;
    Kind kind() const { return Kind::short_; }

    QString message() const override;
    CheckErrorCategory checkCategory() const override { return CheckErrorCategory::server; }
    bool operator==(const WireCursorError &) const { return true; }
};

// An open connection.
class WireStream {
public:
    virtual ~WireStream() = default;

    // The next chunk of 1 to 65,536 received bytes; empty means the peer
    // closed the stream, and nothing else. Each call waits at most the
    // stream's time-out.
    virtual QByteArray read() = 0;
    // Sends all of `data`, waiting at most the time-out whenever the
    // connection accepts nothing.
    virtual void write(const QByteArray &data) = 0;
    // Asks for TLS on the connection already open. Returns at once: the
    // handshake runs before the next read or write goes through, and a
    // refusal surfaces as that call's failure. Call it only after the
    // protocol's plain-text negotiation, with nothing left unread.
    virtual void startTLS() = 0;
    // Closes the connection. The stream is not used after it.
    virtual void close() = 0;
    // No later wait of a read or write (nor of the connect and TLS
    // handshake they run) goes past this instant, whatever the time-out
    // left: the end of a whole session's time budget, which a peer cannot
    // renew by answering a byte at a time. Nor does a read hand out a chunk
    // once it has passed, so a peer that floods the connection (whose every
    // read is ready at once) is cut off by it too. A stream that never waits
    // on the network may ignore it.
    virtual void setDeadline(std::chrono::steady_clock::time_point deadline) { (void)deadline; }
    // Throws the time-out a read would throw once the deadline (or a
    // budget the stream holds) has passed; for work done between reads,
    // such as decoding what arrived, which waits on nothing.
    virtual void checkDeadline() {}
};

class WireConnecting {
public:
    virtual ~WireConnecting() = default;

    // A stream to host:port. No byte moves and no TLS starts here: a host
    // that cannot be reached is reported by the first read or write. Throws
    // URLError::badURL for a port outside 1 to 65,535. `timeout` (seconds)
    // bounds the connect and every single read and write.
    virtual std::unique_ptr<WireStream> open(const QString &host, int port, WireTLS tls, double timeout) = 0;
};

// The one production connector: plain sockets with poll time-outs and OpenSSL
// (TLS 1.2 or later) for the upgrade.
class URLSessionWire final : public WireConnecting {
public:
    URLSessionWire() = default;

    // A PEM file of certificate authorities trusted in place of the system's
    // store. Empty (always, outside tests): the system's store, where
    // OpenSSL's SSL_CERT_FILE and SSL_CERT_DIR are honoured.
    QString caFile;
    // Test builds only: "HOST:PORT:ADDRESS:PORT" entries that send the
    // connection for HOST:PORT to ADDRESS:PORT, the certificate still checked
    // against HOST (as libcurl's connect-to). Empty outside tests.
    QStringList connectTo;

    std::unique_ptr<WireStream> open(const QString &host, int port, WireTLS tls, double timeout) override;
};

// Hands out exact byte counts from the stream's chunks. The surplus of each
// chunk is kept for the next call, so a client that reads a 5-byte header and
// then its body needs one stream read for many small messages.
class WireReader {
public:
    explicit WireReader(std::shared_ptr<WireStream> stream);

    WireStream &stream() const { return *m_stream; }

    // Exactly `count` bytes, reading the stream while fewer are buffered. A
    // stream that ends first throws URLError::networkConnectionLost. A count
    // of 0 (or less) answers empty bytes without reading.
    QByteArray bytes(qsizetype count);

    // The bytes received and not yet handed out. A client checks this is
    // empty before startTLS(): anything held here arrived unencrypted.
    QByteArray buffer() const { return m_buffer.mid(m_start); }
    bool bufferIsEmpty() const { return m_start >= m_buffer.size(); }

private:
    std::shared_ptr<WireStream> m_stream;
    QByteArray m_buffer;
    qsizetype m_start = 0; // bytes before this index were already handed out
};

// A read position over one received message. Every read moves the position
// only when it succeeds.
class WireCursor {
public:
    explicit WireCursor(QByteArray data) : m_data(std::move(data)) {}

    const QByteArray &data() const { return m_data; }
    qsizetype index() const { return m_index; }

    // The next byte; WireCursorError at the end.
    std::uint8_t byte();
    // A copy of the next n bytes; WireCursorError when n is negative or
    // fewer remain.
    QByteArray take(qsizetype n);
    // The text up to the next zero byte (or the end), decoded as UTF-8 with
    // U+FFFD for each bad sequence; moves past the zero byte. Never fails.
    QString cString();
    // A copy of the bytes from the position to the end.
    QByteArray rest() const { return m_data.mid(m_index); }

    // An integer of sizeof(T) bytes, least significant first.
    template <std::integral T>
    T littleEndian()
    {
        const QByteArray bytes = take(sizeof(T));
        std::make_unsigned_t<T> value = 0;
        for (qsizetype i = qsizetype(sizeof(T)) - 1; i >= 0; --i)
            value = std::make_unsigned_t<T>((value << 8) | std::uint8_t(bytes[i]));
        return T(value);
    }

    // An integer of sizeof(T) bytes, most significant first.
    template <std::integral T>
    T bigEndian()
    {
        const QByteArray bytes = take(sizeof(T));
        std::make_unsigned_t<T> value = 0;
        for (qsizetype i = 0; i < qsizetype(sizeof(T)); ++i)
            value = std::make_unsigned_t<T>((value << 8) | std::uint8_t(bytes[i]));
        return T(value);
    }

private:
    QByteArray m_data;
    qsizetype m_index = 0;
};
