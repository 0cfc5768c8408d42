#pragma once
// A real HTTP or HTTPS server on 127.0.0.1 for the web tests, run on its own
// thread, recording every request it answers.

#include <QtCore/QString>
#include <httplib.h>

#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace WebTest {

struct RecordedRequest {
    std::string method;
    std::string path; // as sent, query included
    httplib::Headers headers;
    std::string body;

    // Header names the client sent (the server's own REMOTE_/LOCAL_ entries left out), lower case.
    std::vector<std::string> headerNames() const;
    bool has(const std::string &name) const { return headers.count(name) > 0; }
    std::string header(const std::string &name) const;
};

class LoopbackServer {
public:
    // Plain HTTP.
    LoopbackServer();
    // HTTPS with the given certificate chain and key files.
    LoopbackServer(const QString &certificateChainPath, const QString &keyPath);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;

    // Add routes before start().
    httplib::Server &routes() { return *m_server; }

    // Binds a free port on 127.0.0.1 and serves until destroyed.
    void start();
    int port() const { return m_port; }
    // "http://127.0.0.1:<port>" (or https).
    QString baseURL() const;

    std::vector<RecordedRequest> requests() const;
    size_t requestCount() const;

private:
    std::unique_ptr<httplib::Server> m_server;
    bool m_tls = false;
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<RecordedRequest> m_requests;
};

} // namespace WebTest

namespace WebTest {

// A bare TCP server on 127.0.0.1 that takes one connection per reply: it
// reads one request (its headers and a body of the declared Content-Length)
// and writes back that reply's bytes, then closes. For seeing exactly what
// goes over the wire, for answers that are not HTTP, and (with an empty
// reply) for a connection closed without an answer.
class RawServer {
public:
    explicit RawServer(std::vector<std::string> replies);
    explicit RawServer(std::string reply) : RawServer(std::vector<std::string>{std::move(reply)}) {}
    ~RawServer();
    RawServer(const RawServer &) = delete;
    RawServer &operator=(const RawServer &) = delete;

    int port() const { return m_port; }
    QString baseURL() const;
    // The bytes of the index-th request once it has been read (waits for it).
    std::string received(size_t index = 0);

private:
    int m_socket = -1;
    int m_port = 0;
    std::vector<std::string> m_replies;
    std::vector<std::promise<std::string>> m_received;
    std::vector<std::shared_future<std::string>> m_receivedFutures;
    std::thread m_thread;
};

} // namespace WebTest
