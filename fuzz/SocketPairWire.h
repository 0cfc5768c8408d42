#pragma once
// A wire whose one stream is the near end of a socket pair: the far end
// carries the fuzz input as everything the server says, then ends, so a
// session decodes it exactly as it would bytes from the network. What the
// client writes is taken by the socket and never read.

#include "Transports/WireStream.h"
#include "Support/URLError.h"

#include <QtCore/QByteArray>

#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

class SocketPairStream final : public WireStream {
public:
    explicit SocketPairStream(int fd) : m_fd(fd) {}
    ~SocketPairStream() override { close(); }

    QByteArray read() override
    {
        char chunk[4096];
        const ssize_t n = m_fd < 0 ? 0 : ::recv(m_fd, chunk, sizeof chunk, 0);
        return n > 0 ? QByteArray(chunk, n) : QByteArray();
    }
    void write(const QByteArray &data) override
    {
        if (m_fd < 0)
            throw URLError(URLError::Code::cancelled);
        // Never blocks: a full socket drops the rest, which nobody reads.
        ::send(m_fd, data.constData(), size_t(data.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
    }
    void startTLS() override { throw URLError(URLError::Code::secureConnectionFailed); }
    void close() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

class SocketPairWire final : public WireConnecting {
public:
    // The server's whole side of the conversation.
    explicit SocketPairWire(const QByteArray &server) : m_server(server) {}

    std::unique_ptr<WireStream> open(const QString &, int, WireTLS, double) override
    {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
            throw std::runtime_error("socketpair");
        // A buffer the whole input fits in, so writing it never blocks.
        const int size = int(m_server.size()) + 65536;
        ::setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        ::setsockopt(fds[0], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        qsizetype sent = 0;
        while (sent < m_server.size()) {
            const ssize_t n = ::send(fds[1], m_server.constData() + sent, size_t(m_server.size() - sent),
                                     MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n <= 0)
                break; // what does not fit is cut, as a server that stopped
            sent += n;
        }
        ::shutdown(fds[1], SHUT_WR);
        m_far = fds[1];
        return std::make_unique<SocketPairStream>(fds[0]);
    }

    ~SocketPairWire() override
    {
        if (m_far >= 0)
            ::close(m_far);
    }

private:
    QByteArray m_server;
    int m_far = -1;
};
