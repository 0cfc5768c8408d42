#pragma once
// The Docker connector's one error type, and where the container engine's
// socket is: the connector's own setting when it names a path, otherwise the
// first socket that exists among the places the docker tool's settings and
// the usual engines of this computer put it, and last the system-wide one.
// Discovery only looks at files: it opens no socket and starts no process.

#include "Support/Errors.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

class DockerError : public ProviderError {
public:
    enum class Case { invalid, noConnector, unknownKind, notRunning, engine, unreadable };

    static DockerError invalid(QString message) { return {Case::invalid, std::move(message)}; }
    static DockerError noConnector(std::optional<QString> name, QStringList available)
    {
        DockerError error(Case::noConnector, {});
        error.m_name = std::move(name);
        error.m_available = std::move(available);
        return error;
    }
    static DockerError unknownKind(QString kind) { return {Case::unknownKind, std::move(kind)}; }
    // `socket` is the socket's path as shown.
    static DockerError notRunning(QString socket) { return {Case::notRunning, std::move(socket)}; }
    static DockerError engine(qint64 status, QString message)
    {
        DockerError error(Case::engine, std::move(message));
        error.m_status = status;
        return error;
    }
    // `request` is the request's path, query included.
    static DockerError unreadable(QString request) { return {Case::unreadable, std::move(request)}; }

    Case errorCase() const { return m_case; }
    // The message, kind, shown socket, engine message or request.
    const QString &text() const { return m_text; }
    qint64 status() const { return m_status; }
    const std::optional<QString> &name() const { return m_name; }
    const QStringList &available() const { return m_available; }

    QString message() const override;
    CheckErrorCategory checkCategory() const override;

    bool operator==(const DockerError &other) const
    {
        return m_case == other.m_case && m_text == other.m_text && m_status == other.m_status
               && m_name == other.m_name && m_available == other.m_available;
    }

private:
    DockerError(Case errorCase, QString text) : m_case(errorCase), m_text(std::move(text)) {}

    Case m_case;
    QString m_text;
    qint64 m_status = 0;
    std::optional<QString> m_name;
    QStringList m_available;
};

struct DockerSocket {
    QString path;               // the socket file, without "unix://"
    QString display;            // the path as shown, "~/" inside the home folder
    std::optional<QString> app; // the engine that serves it, when known

    bool operator==(const DockerSocket &) const = default;
};

struct DockerSockets {
    QString home;                        // the user's home folder
    QHash<QString, QString> environment; // DOCKER_HOST, DOCKER_CONFIG, DOCKER_CONTEXT
    QString system = QStringLiteral("/var/run/docker.sock");

    // This user's home folder and the process's own environment.
    static DockerSockets forThisUser();

    // The setting's path when it names one (existing or not); otherwise the
    // first candidate that exists, else the first candidate.
    DockerSocket find(const std::optional<QString> &setting) const;
    // The places to try, in order, without duplicates.
    QStringList candidates() const;

    // The socket path a setting names: "unix://" dropped, "~" and "~/..."
    // below the home folder, or an absolute path; none for anything else (a
    // relative path, a TCP address).
    static std::optional<QString> path(const QString &setting, const QString &home);
    // The engine serving the socket, from its path with links resolved.
    static std::optional<QString> app(const QString &path);

private:
    std::optional<QString> contextHost() const;
    QStringList podmanSockets() const;
};
