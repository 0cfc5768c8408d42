#pragma once
// A fake container engine on a Unix socket, written from the Engine API's
// documented shapes: request paths map to raw answers or behaviours (trickle,
// stall). It records the request lines and the most stats requests it had
// open at once.

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

class DockerEngineFixture {
public:
    struct Answer {
        enum class Way { whole, trickle, stall };
        QByteArray bytes;
        Way way = Way::whole;
        int delayMs = 0; // before answering
    };

    explicit DockerEngineFixture(QString socketPath);
    ~DockerEngineFixture();
    DockerEngineFixture(const DockerEngineFixture &) = delete;
    DockerEngineFixture &operator=(const DockerEngineFixture &) = delete;

    const QString &path() const { return m_path; }
    bool listening() const { return m_listener >= 0; }

    void answer(const QString &request, Answer answer);
    void json(const QString &request, const QByteArray &body, int status = 200);
    // The request paths in the order they came.
    QStringList requests() const;
    int peakStats() const { return m_peakStats.load(); }

    static QByteArray http(int status, const QByteArray &body, const QByteArray &type = "application/json");

private:
    void acceptLoop();
    void serve(int fd);

    QString m_path;
    int m_listener = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_openStats{0};
    std::atomic<int> m_peakStats{0};
    mutable std::mutex m_mutex;
    QHash<QString, Answer> m_answers;
    QStringList m_requests;
    std::thread m_acceptor;
    std::vector<std::thread> m_handlers;
};
