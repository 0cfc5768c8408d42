#pragma once
// The container engine as the Docker connector reads it: the records built
// from the Engine API's answers (a container's inspection, a one-shot stats
// sample, the version) and the client that asks for them over the engine's
// Unix socket. GET requests on fixed paths only; every container id passes
// a strict check before it goes into a path.

#include "LocalDev/DockerSocket.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <variant>

struct DockerContainer {
    QString id;
    QString name;  // without one leading "/"
    QString image; // as the configuration names it, else the top-level image
    std::optional<QString> project; // the Compose project
    QString status;                 // the engine's word: "running", "exited", ...
    bool isRestarting = false;
    bool oomKilled = false;
    qint64 exitCode = 0;
    std::optional<QString> error;
    std::optional<QDateTime> startedAt;
    std::optional<QDateTime> finishedAt;
    std::optional<QString> health;
    std::optional<QString> healthOutput; // the last check's output, trimmed
    qint64 failingStreak = 0;
    qint64 restartCount = 0;
    bool tty = false;
    QStringList ports; // "8080->80/tcp", "127.0.0.1:5432->5432/tcp"
    std::optional<double> memoryLimit;

    bool operator==(const DockerContainer &) const = default;

    // Throws JSONDecodingError (or WebError for bytes that are not JSON).
    static DockerContainer fromInspect(const QByteArray &bytes);
};

struct DockerStats {
    double memory = 0;      // bytes in use, net of inactive page cache
    double memoryLimit = 0; // bytes; 0 when the engine gives none
    double cpu = 0;         // percent of one core

    bool operator==(const DockerStats &) const = default;

    static DockerStats fromData(const QByteArray &bytes);
};

struct DockerVersion {
    std::optional<QString> platform; // without a trailing "(...)" note
    QString engine;

    bool operator==(const DockerVersion &) const = default;

    static DockerVersion fromData(const QByteArray &bytes);
};

namespace DockerLogs {
// The text of a log answer: a terminal's raw bytes (CR LF made LF), or the
// payloads of the multiplexed frames of both streams in order. Invalid
// UTF-8 becomes replacement characters.
QString text(const QByteArray &bytes, bool tty);
} // namespace DockerLogs

// How the engine is read; the provider holds one, tests give their own.
class DockerSource {
public:
    virtual ~DockerSource() = default;
    // Every container, running or not, inspected, in the list's order.
    virtual QList<DockerContainer> containers(const QString &socket) const = 0;
    // None when the engine does not know it.
    virtual std::optional<DockerContainer> container(const QString &id, const QString &socket) const = 0;
    // The container's last 30 log lines; empty when it is gone.
    virtual QString logs(const DockerContainer &container, const QString &socket) const = 0;
    // One sample per id, in order, with at most 8 requests open at once:
    // the sample, none when the engine no longer knows the container, or
    // the request's failure.
    using Sample = std::variant<std::optional<DockerStats>, std::exception_ptr>;
    virtual QList<Sample> stats(const QStringList &ids, const QString &socket) const = 0;
    virtual DockerVersion version(const QString &socket) const = 0;
};

class DockerEngine final : public DockerSource {
public:
    static constexpr qint64 answerLimit = 5 * 1024 * 1024;
    static constexpr double statsTimeout = 10;
    static constexpr double requestTimeout = 5;
    static constexpr int logLines = 30;
    static constexpr int statsInFlight = 8;

    QList<DockerContainer> containers(const QString &socket) const override;
    std::optional<DockerContainer> container(const QString &id, const QString &socket) const override;
    QString logs(const DockerContainer &container, const QString &socket) const override;
    QList<Sample> stats(const QStringList &ids, const QString &socket) const override;
    DockerVersion version(const QString &socket) const override;

    // The id unchanged, or DockerError::invalid: only ASCII letters, digits,
    // "-", "_" and ".", never empty, "." or "..".
    static QString checked(const QString &id);
};
