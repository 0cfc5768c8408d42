/*
 * Answers HTTP requests on a Unix socket with bytes registered per request path. One thread
 * accepts connections and gives each its own handler thread, which reads one request, logs its
 * path, sends the matching answer and closes. The mutex guards the answers, the request log and
 * the handler list, while the stop flag and the stats counters are atomic. Waits are cut into
 * short slices that check the stop flag, so destruction can join the threads.
 */
#include "DockerEngineFixture.h"

#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// When bind or listen fails, the descriptor goes back to -1 and no thread starts, so check
// listening() before use.
DockerEngineFixture::DockerEngineFixture(QString socketPath) : m_path(std::move(socketPath))
{
    m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = m_path.toUtf8();
    std::memcpy(address.sun_path, bytes.constData(), size_t(std::min<qsizetype>(bytes.size(), 103)));
    ::unlink(bytes.constData());
    if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(m_listener, 64) != 0) {
        ::close(m_listener);
        m_listener = -1;
        return;
    }
    m_acceptor = std::thread([this] { acceptLoop(); });
}

DockerEngineFixture::~DockerEngineFixture()
{
    // The acceptor is joined first, so no handler can be added after the list is taken.
    m_stop = true;
    if (m_acceptor.joinable())
        m_acceptor.join();
    std::vector<std::thread> handlers;
    {
        std::lock_guard lock(m_mutex);
        handlers.swap(m_handlers);
    }
    // Joined without the mutex, because serve() locks it and would otherwise deadlock.
    for (std::thread &handler : handlers)
        handler.join();
    if (m_listener >= 0)
        ::close(m_listener);
}

QByteArray DockerEngineFixture::http(int status, const QByteArray &body, const QByteArray &type)
{
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(status) + " Whatever\r\n";
    if (!type.isEmpty())
        answer += "Content-Type: " + type + "\r\n";
    answer += "Api-Version: 1.43\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    return answer;
}

// The key is the request target with any query string, whatever the method. Registering it again
// replaces the answer.
void DockerEngineFixture::answer(const QString &request, Answer answer)
{
    std::lock_guard lock(m_mutex);
    m_answers.insert(request, std::move(answer));
}

void DockerEngineFixture::json(const QString &request, const QByteArray &body, int status)
{
    answer(request, Answer{http(status, body), Answer::Way::whole, 0});
}

QStringList DockerEngineFixture::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void DockerEngineFixture::acceptLoop()
{
    while (!m_stop) {
        // The 20 ms timeout lets the loop notice the stop flag when nobody connects.
        pollfd waiting{m_listener, POLLIN, 0};
        if (::poll(&waiting, 1, 20) <= 0)
            continue;
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard lock(m_mutex);
        m_handlers.emplace_back([this, fd] { serve(fd); });
    }
}

void DockerEngineFixture::serve(int fd)
{
    QByteArray head;
    char buffer[4096];
    while (!head.contains("\r\n\r\n") && !m_stop) {
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, 20) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        head.append(buffer, n);
    }
    // "GET /info HTTP/1.1" gives "/info"; a malformed line gives an empty path.
    const QList<QByteArray> words = head.left(head.indexOf("\r\n")).split(' ');
    const QString request = words.size() >= 2 ? QString::fromUtf8(words[1]) : QString();
    Answer answer{http(404, R"({"message":"page not found"})"), Answer::Way::whole, 0};
    {
        std::lock_guard lock(m_mutex);
        m_requests.append(request);
        // Copied under the lock, so a slow answer does not block other handlers.
        answer = m_answers.value(request, answer);
    }
    const bool stats = request.contains(u"/stats");
    if (stats) {
        const int open = ++m_openStats;
        int peak = m_peakStats.load();
        // A failed exchange reloads peak, so the loop ends once this or another thread has
        // recorded a value at least as high.
        while (open > peak && !m_peakStats.compare_exchange_weak(peak, open)) {
        }
    }
    const auto waitFor = [this](int ms) {
        for (int waited = 0; waited < ms && !m_stop; waited += 5)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    waitFor(answer.delayMs);
    switch (answer.way) {
    case Answer::Way::whole:
        for (qsizetype sent = 0; sent < answer.bytes.size();) {
            // send may take part of the bytes, and MSG_NOSIGNAL turns a departed client into an
            // error instead of SIGPIPE.
            const ssize_t n = ::send(fd, answer.bytes.constData() + sent, size_t(answer.bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += n;
        }
        break;
    case Answer::Way::trickle:
        for (qsizetype i = 0; i < answer.bytes.size() && !m_stop; ++i) {
            if (::send(fd, answer.bytes.constData() + i, 1, MSG_NOSIGNAL) != 1)
                break;
            waitFor(100);
        }
        break;
    case Answer::Way::stall:
        waitFor(60'000);
        break;
    }
    if (stats)
        --m_openStats;
    ::close(fd);
}
