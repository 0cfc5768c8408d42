#pragma once
// A local model runtime on loopback for the island's tests: a real HTTP
// server answering "GET /api/ps" with whatever the test sets, optionally
// holding the request until released.

#include <httplib.h>

#include <QtCore/QString>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

class LocalRuntimeServer {
public:
    LocalRuntimeServer()
    {
        m_server.Get("/api/ps", [this](const httplib::Request &, httplib::Response &res) {
            ++asked;
            for (int i = 0; i < 500 && hold; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::lock_guard lock(m_mutex);
            res.status = m_status;
            res.set_content(m_body, "application/json");
        });
        // One request per connection: stopping never waits on an idle one.
        m_server.set_keep_alive_max_count(1);
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LocalRuntimeServer() { stop(); }
    void answer(int status, std::string body)
    {
        std::lock_guard lock(m_mutex);
        m_status = status;
        m_body = std::move(body);
    }
    void stop()
    {
        hold = false;
        if (m_thread.joinable()) {
            m_server.stop();
            m_thread.join();
        }
    }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

    std::atomic<int> asked{0};
    std::atomic<bool> hold{false};

private:
    httplib::Server m_server;
    std::thread m_thread;
    std::mutex m_mutex;
    int m_status = 200;
    std::string m_body = R"({"models": []})";
    int m_port = 0;
};

inline std::string localRuntimeOneModel(const char *name = "qwen3:8b")
{
    return std::string(R"({"models": [{"name": ")") + name + R"(", "model": ")" + name
        + R"(", "size": 5000000000, "size_vram": 5000000000, "context_length": 8192,
        "details": {"quantization_level": "Q4_K_M"}, "expires_at": "2030-01-01T00:00:00Z"}]})";
}
