#include "LoopbackServer.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace WebTest {

std::vector<std::string> RecordedRequest::headerNames() const
{
    std::vector<std::string> names;
    for (const auto &[name, value] : headers) {
        // rfind with position 0 can match only at the start, so this is a prefix test. It sees the
        // name as received, before it is lowered.
        if (name.rfind("REMOTE_", 0) == 0 || name.rfind("LOCAL_", 0) == 0)
            continue;
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        // Headers is a multimap, so a repeated name comes up once per value; X-A and x-a end up as
        // one x-a.
        if (std::find(names.begin(), names.end(), lower) == names.end())
            names.push_back(lower);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string RecordedRequest::header(const std::string &name) const
{
    // A missing header and an empty one both give an empty string; has() tells them apart.
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

LoopbackServer::LoopbackServer() : m_server(std::make_unique<httplib::Server>()) {}

LoopbackServer::LoopbackServer(const QString &certificateChainPath, const QString &keyPath)
    : m_server(std::make_unique<httplib::SSLServer>(certificateChainPath.toStdString().c_str(),
                                                    keyPath.toStdString().c_str()))
    , m_tls(true)
{
    if (!m_server->is_valid())
        throw std::runtime_error("the TLS test server could not load its certificate");
}

LoopbackServer::~LoopbackServer()
{
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

void LoopbackServer::start()
{
    // Runs once the body has been read and before the answer is written, so
    // a client that has its answer always finds its request recorded.
    m_server->set_post_routing_handler([this](const httplib::Request &request, httplib::Response &) {
        RecordedRequest recorded{request.method, request.target, request.headers, request.body};
        std::lock_guard lock(m_mutex);
        m_requests.push_back(std::move(recorded));
    });
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        throw std::runtime_error("the test server could not bind a port on 127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() acts on a running server, so a fixture destroyed straight after start() could
    // otherwise wait in join() for good.
    while (!m_server->is_running())
        std::this_thread::yield();
}

QString LoopbackServer::baseURL() const
{
    return (m_tls ? QStringLiteral("https://127.0.0.1:") : QStringLiteral("http://127.0.0.1:")) + QString::number(m_port);
}

std::vector<RecordedRequest> LoopbackServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

size_t LoopbackServer::requestCount() const
{
    std::lock_guard lock(m_mutex);
    return m_requests.size();
}

} // namespace WebTest

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace WebTest {

// Sized from the member, since the parameter has been moved from by then; m_replies must stay
// declared before m_received.
RawServer::RawServer(std::vector<std::string> replies) : m_replies(std::move(replies)), m_received(m_replies.size())
{
    for (auto &promise : m_received)
        m_receivedFutures.push_back(promise.get_future().share());
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays 0, so the system picks a free one and getsockname() below reads it back.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr *>(&address), length) != 0
        || ::listen(m_socket, 4) != 0 || ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        throw std::runtime_error("the raw test server could not listen on 127.0.0.1");
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] {
        size_t served = 0;
        for (; served < m_replies.size(); ++served) {
            const int client = ::accept(m_socket, nullptr, nullptr);
            if (client < 0)
                break;
            std::string request;
            char buffer[8192];
            size_t wanted = std::string::npos;
            while (request.size() < wanted) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                request.append(buffer, size_t(n));
                const size_t headersEnd = request.find("\r\n\r\n");
                if (wanted == std::string::npos && headersEnd != std::string::npos) {
                    size_t bodyLength = 0;
                    std::string lower = request.substr(0, headersEnd);
                    std::transform(lower.begin(), lower.end(), lower.begin(),
                                   [](unsigned char c) { return char(std::tolower(c)); });
                    // The leading line break keeps x-content-length from matching; 17 is the
                    // length of the searched text, so stoul starts at the value.
                    const size_t at = lower.find("\r\ncontent-length:");
                    if (at != std::string::npos)
                        bodyLength = std::stoul(lower.substr(at + 17));
                    // With the blank line found at 100 and a 5-byte body, the loop reads on until
                    // it has 109 bytes.
                    wanted = headersEnd + 4 + bodyLength;
                }
            }
            // Set before the reply goes out, so a client that has its answer finds received()
            // ready.
            m_received[served].set_value(request);
            const std::string &reply = m_replies[served];
            if (!reply.empty())
                (void)::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::close(client);
        }
        // Reached early when accept() fails on shutdown: the remaining promises get empty strings,
        // so their readers do not wait forever.
        for (; served < m_received.size(); ++served)
            m_received[served].set_value({});
    });
}

RawServer::~RawServer()
{
    ::shutdown(m_socket, SHUT_RDWR);
    // The thread must be out of accept() before the descriptor is closed.
    m_thread.join();
    ::close(m_socket);
}

QString RawServer::baseURL() const { return QStringLiteral("http://127.0.0.1:") + QString::number(m_port); }

std::string RawServer::received(size_t index) { return m_receivedFutures.at(index).get(); }

} // namespace WebTest
