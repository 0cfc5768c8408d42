#pragma once
// One IMAP connection, read-only by construction: it sends only the seven
// commands a monitor needs and refuses anything else before a byte goes out.
// It frames responses out of the byte stream (lines, literals, a 32 MiB cap
// on each, a time-out on every read) and blanks the password out of every
// server text it puts into an error.

#include "Services/Mail/IMAPGrammar.h"
#include "Services/Mail/IMAPTransport.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QStringList>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

class IMAPSession {
public:
    static constexpr qint64 responseCap = 33'554'432;
    // What one command may collect before its tagged answer: far above any
    // mailbox's listing or a fetch of the monitors' batches, far below what
    // would exhaust memory when a server floods untagged responses.
    static constexpr qsizetype collectedCap = 100'000;
    static constexpr qint64 collectedBytesCap = responseCap;

    struct Mailbox {
        QString name; // as the server sent it (modified UTF-7)
        QSet<QString> attributes; // lower case
        bool operator==(const Mailbox &) const = default;
    };
    using FetchItems = QHash<QString, IMAPValue>;

    static const QSet<QString> &readOnlyCommands();

    // Opens the channel and reads the greeting (OK or PREAUTH).
    static std::unique_ptr<IMAPSession> open(IMAPConnecting &connecting, const QString &host, int port, double timeout);
    IMAPSession(std::unique_ptr<IMAPChannel> channel, double timeout);
    ~IMAPSession();

    QSet<QString> capability();
    void login(const QString &user, const QString &password);
    QList<Mailbox> list();
    qint64 examine(const QString &mailbox);
    QList<quint64> uidSearch(const QList<IMAPArgument> &criteria);
    QList<FetchItems> uidFetch(const QList<quint64> &uids, const QString &items);
    void logout();
    void close();

    // The size a line's closing literal marker announces; none without one.
    // Negative sizes and sizes beyond 64 bits are no size.
    static std::optional<qint64> literalSize(const QByteArray &line);

    // Runs a command; exposed for the tests of the refusals.
    std::vector<IMAPResponse> run(const QString &command, const QList<IMAPArgument> &arguments);

private:
    IMAPResponse response();
    // Keeps an untagged response of a command, or fails past the caps.
    void collect(std::vector<IMAPResponse> &collected, IMAPResponse response, const QString &command);
    void check(const IMAPResponse &tagged, const QString &command) const;
    QByteArray line();
    QByteArray bytes(qint64 count);
    void fill();
    QString blanked(const QString &text) const;

    std::unique_ptr<IMAPChannel> m_channel;
    double m_timeout;
    QByteArray m_buffer;
    qsizetype m_start = 0;
    int m_counter = 0;
    qint64 m_lastResponseBytes = 0; // the size of the response read last
    qint64 m_collectedBytes = 0;    // what the command running has collected
    QStringList m_secrets;
};

// One session per account at a time; the others wait in arrival order.
class IMAPTurns {
public:
    static IMAPTurns &shared();
    void run(const QString &key, const std::function<void()> &body);

private:
    void acquire(const QString &key);
    void release(const QString &key);

    std::mutex m_lock;
    std::condition_variable m_changed;
    QHash<QString, std::deque<quint64>> m_waiting;
    QSet<QString> m_busy;
    QHash<QString, quint64> m_handedTo;
    quint64 m_next = 0;
};
