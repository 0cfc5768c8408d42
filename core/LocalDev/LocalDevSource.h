#pragma once
// How the local dev connector reads this computer: the listening TCP ports
// with their programs, the user's own processes with their memory and CPU,
// and whether a local port or web address answers. Also the connector's one
// error type.

#include "Connectors/Connectors.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>
#include <memory>
#include <optional>

class HTTPFetching;

class LocalDevError : public ProviderError {
public:
    enum class Case { invalid, noConnector, unknownKind, unreadable };

    static LocalDevError invalid(QString message) { return {Case::invalid, std::move(message), std::nullopt}; }
    static LocalDevError noConnector(std::optional<QString> name) { return {Case::noConnector, {}, std::move(name)}; }
    static LocalDevError unknownKind(QString kind) { return {Case::unknownKind, std::move(kind), std::nullopt}; }
    static LocalDevError unreadable(QString message) { return {Case::unreadable, std::move(message), std::nullopt}; }

    Case errorCase() const { return m_case; }
    // The message, or the kind id of unknownKind.
    const QString &text() const { return m_text; }
    const std::optional<QString> &name() const { return m_name; }

    QString message() const override;
    CheckErrorCategory checkCategory() const override;

    bool operator==(const LocalDevError &other) const
    {
        return m_case == other.m_case && m_text == other.m_text && m_name == other.m_name;
    }

private:
    LocalDevError(Case errorCase, QString text, std::optional<QString> name)
        : m_case(errorCase), m_text(std::move(text)), m_name(std::move(name)) {}

    Case m_case;
    QString m_text;
    std::optional<QString> m_name;
};

// One listening socket: the local address without its port ("*",
// "127.0.0.1", "::1") and the process that holds it.
struct ListeningSocket {
    int port = 0;
    QString address;
    qint32 pid = 0;

    bool operator==(const ListeningSocket &) const = default;
};

struct ProcessIdentity {
    std::optional<QString> program;
    std::optional<qint32> parent;
    std::optional<QString> folder; // never "/"

    bool operator==(const ProcessIdentity &) const = default;
};

struct PortListener {
    int port = 0;
    QString address;
    qint32 pid = 0;
    QString program; // "unknown" when the name cannot be read
    std::optional<qint32> parent;
    std::optional<QString> folder;

    // Each socket with its process's identity, in order.
    static QList<PortListener> named(const QList<ListeningSocket> &sockets,
                                     const QHash<qint32, ProcessIdentity> &identities);

    bool operator==(const PortListener &) const = default;
};

struct LocalProcess {
    qint32 pid = 0;
    QString program;
    std::optional<QString> folder;
    quint64 memory = 0;        // resident bytes
    std::optional<double> cpu; // per cent of one core over the sample

    bool operator==(const LocalProcess &) const = default;
};

// Whether a port or address answered, and why not.
struct LocalProbe {
    bool isUp = false;
    QString reason; // empty when up

    static LocalProbe up() { return {true, {}}; }
    static LocalProbe down(QString reason) { return {false, std::move(reason)}; }

    bool operator==(const LocalProbe &) const = default;
};

// Blocking: call every operation off the main thread.
class LocalDevSource {
public:
    virtual ~LocalDevSource();
    // One entry per listening socket, in table order; throws LocalDevError.
    virtual QList<PortListener> listeners() const = 0;
    // The user's own processes; with sampleCPU, waits one sample and fills cpu.
    virtual QList<LocalProcess> processes(bool sampleCPU) const = 0;
    // Never throw: every failure is a down reason.
    virtual LocalProbe probePort(int port) const = 0;
    virtual LocalProbe probeURL(const QUrl &url) const = 0;
};

// The table of listening sockets a netstat-style tool prints ("Proto",
// "Local Address", "(state)" and "pid" or "process:pid" columns).
namespace NetstatTable {

// Throws LocalDevError::unreadable when the header is missing or lacks a column.
QList<ListeningSocket> listening(const QString &text);
// "127.0.0.1.5432" -> ("127.0.0.1", 5432); none without a usable port.
std::optional<std::pair<QString, int>> split(const QString &address);

} // namespace NetstatTable

// The kernel's socket tables under a /proc root (/proc/net/tcp, tcp6).
namespace ProcNetTable {

struct Socket {
    int port = 0;
    QString address; // "*" for a wildcard address
    quint64 inode = 0;

    bool operator==(const Socket &) const = default;
};

// The listening rows (state 0A) of one table's text, in order.
QList<Socket> listening(const QString &text, bool ipv6);

} // namespace ProcNetTable

// Reads this computer through /proc. The root and the one-second CPU sample
// are injectable so that a fixture tree can stand in and no test waits.
class ProcLocalDev final : public LocalDevSource {
public:
    // Waits for the CPU sample and answers the seconds that passed.
    using Sampler = std::function<double()>;

    explicit ProcLocalDev(std::shared_ptr<HTTPFetching> http, QString procRoot = QStringLiteral("/proc"),
                          Sampler sampler = {});

    // Sleeps one second and measures it on the monotonic clock.
    static double oneSecond();

    QList<PortListener> listeners() const override;
    QList<LocalProcess> processes(bool sampleCPU) const override;
    LocalProbe probePort(int port) const override;
    LocalProbe probeURL(const QUrl &url) const override;

    // One blocking connection attempt with a two-second wait.
    static LocalProbe connectNow(const QString &host, int port);

    // What is known of one process id; absent fields stay absent.
    ProcessIdentity identity(qint32 pid) const;
    // The process's name: the kernel's 15-byte name, completed from the
    // executable's file name when it was cut.
    std::optional<QString> processName(qint32 pid) const;

private:
    QString path(qint32 pid, const char *entry) const;
    // The process ids of this user's processes, ascending.
    // Process ids in ascending order: this user's only, or everyone's.
    QList<qint32> pids(bool ownOnly) const;

    std::shared_ptr<HTTPFetching> m_http;
    QString m_root;
    Sampler m_sampler;
};
