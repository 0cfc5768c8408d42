#pragma once
// One agent session: what it works on, where it runs, which of the agent's
// conversations belongs to it and how long it worked. Saved in agents.json.

#include "Connectors/AgentKind.h"

#include <QtCore/QDateTime>
#include <QtCore/QStringList>
#include <QtCore/QUuid>

#include <optional>

class JSONValue;
class JsonReader;

struct AgentRecord {
    struct Subject {
        enum class Kind { alert, monitor };
        Kind kind = Kind::alert;
        QUuid alert;     // Kind::alert
        QString monitor; // Kind::monitor

        static Subject forAlert(QUuid id) { return {Kind::alert, id, {}}; }
        static Subject forMonitor(QString id) { return {Kind::monitor, {}, std::move(id)}; }
        bool operator==(const Subject &) const = default;
    };

    QUuid id;
    AgentKind kind = AgentKind::claude;
    Subject subject;
    QString title;
    QString workingDirectory;
    QDateTime createdAt;
    std::optional<QString> monitorID;
    std::optional<QString> monitorName;
    std::optional<QString> provider;
    std::optional<QString> connector;
    std::optional<QString> conversationID;
    QDateTime startedAt;
    std::optional<QDateTime> endedAt;
    std::optional<QDateTime> ranAt;
    std::optional<double> workedFor;
    bool archived = false;

    // A new session: started when created; an agent that takes a session id
    // gets the lower-case id as its conversation id.
    static AgentRecord make(QUuid id, AgentKind kind, Subject subject, QString title, QString workingDirectory,
                            QDateTime createdAt);

    // The lower-case UUID text.
    static QString conversationIDFor(const QUuid &id);
    // "briefs/<lower-case id>.md", relative to the agents' workspace.
    QString briefPath() const;
    std::optional<QUuid> alertID() const;
    double worked(bool running, const QDateTime &now) const;
    void end(const QDateTime &at);

    JSONValue toJSON() const;
    // Throws JSONDecodingError on any missing or malformed field.
    static AgentRecord decode(const JsonReader &reader);

    bool operator==(const AgentRecord &) const = default;
};

// Whether an id read from an agent's own files may name a file or go into an
// argument list: letters, digits, "_" and "-" only, not starting with "-".
bool isSafeAgentID(QStringView id);
// The arguments with the id appended when it is safe; without it otherwise.
QStringList safeArgumentsWithID(QStringList arguments, const std::optional<QString> &id);
