#pragma once
// What an agent said, what it is doing and how much it used: the records the
// adapters fill from an agent's own files and the views show. Plain values.

#include "Connectors/AgentKind.h"

#include <QtCore/QByteArrayView>
#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <limits>
#include <optional>

class JSONObject;

struct AgentUsage {
    qint64 input = 0;  // input tokens not read from the agent's cache
    qint64 cached = 0; // input tokens read from the cache
    qint64 output = 0;

    // Counts come from the agents' own files: sums stop at the ends of the
    // range instead of wrapping.
    static qint64 sum(qint64 a, qint64 b)
    {
        qint64 out = 0;
        if (!__builtin_add_overflow(a, b, &out))
            return out;
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    }
    qint64 total() const { return sum(sum(input, cached), output); }
    AgentUsage operator+(const AgentUsage &other) const
    {
        return {sum(input, other.input), sum(cached, other.cached), sum(output, other.output)};
    }
    // compact(total) + " tokens".
    QString tokensText() const;
    // "999", "1k", "1.0M", "12M", "1.0B".
    static QString compact(qint64 count);
    // "under a minute", "5 min", "2 h", "1 h 30 min".
    static QString durationText(double seconds);

    bool operator==(const AgentUsage &) const = default;
};

struct AgentActivity {
    enum class Kind { needsYou, working, yourTurn };
    Kind kind = Kind::working;
    std::optional<QString> question; // needsYou only

    static AgentActivity needsYou(std::optional<QString> question = std::nullopt)
    {
        return {Kind::needsYou, std::move(question)};
    }
    static AgentActivity working() { return {Kind::working, std::nullopt}; }
    static AgentActivity yourTurn() { return {Kind::yourTurn, std::nullopt}; }

    // Whether a change of activity calls the owner: working or yourTurn to
    // needsYou, and working to yourTurn.
    static bool comesToOwner(const std::optional<AgentActivity> &from, const std::optional<AgentActivity> &to);

    bool operator==(const AgentActivity &) const = default;
};

struct AgentConversation {
    struct Action {
        enum class Outcome { pending, done, failed };
        QString id;
        QString title;
        std::optional<QString> detail;
        Outcome outcome = Outcome::pending;

        bool operator==(const Action &) const = default;
    };

    struct Entry {
        enum class Kind { said, reply, action };
        Kind kind = Kind::said;
        QString text;  // said, reply
        Action action; // action

        static Entry said(QString words) { return {Kind::said, std::move(words), {}}; }
        static Entry reply(QString words) { return {Kind::reply, std::move(words), {}}; }
        static Entry acting(Action action) { return {Kind::action, {}, std::move(action)}; }

        bool operator==(const Entry &) const = default;
    };

    // Where each call id's newest action stands, so settling a result does not
    // search the whole list. A cache, not part of the value: it follows the
    // list by itself (entries appended straight to the list are taken in at
    // the next settle, a shorter list or a position that no longer holds its
    // id starts it over); code that removes or reorders entries in place
    // calls `reindex`.
    struct CallIndex {
        QHash<QString, qsizetype> newest;
        qsizetype covered = 0; // entries taken into `newest`

        bool operator==(const CallIndex &) const { return true; }
    };

    QList<Entry> entries;
    CallIndex calls;

    // Starts the call index over from the list as it stands.
    void reindex() { calls = {}; }

    // The last entry when it is a pending action.
    std::optional<Action> unanswered() const;

    // The agent's words, trimmed; nothing when blank.
    void reply(const QString &text);
    // The owner's words, trimmed (the caller decided they are the owner's).
    void say(const QString &text);
    // A pending tool call; without an id it is "call-" + the entry count.
    void act(const std::optional<QString> &id, const QString &name, const JSONObject &input);
    // The newest action with the id gets its final outcome.
    void settle(const QString &id, bool failed);
    // The trailing pending actions (replies between them passed over) get
    // their final outcome; stops at the owner's words or a settled action.
    void settleOpen(bool failed);

    // The JSON objects of the lines of a log, invalid UTF-8 repaired; lines
    // that are not JSON objects are passed over.
    static QList<JSONObject> lines(QByteArrayView bytes);
    // Only the lines that hold one of the markers are parsed at all.
    static QList<JSONObject> lines(QByteArrayView bytes, const QList<QByteArray> &containing);
    // The action shown for one tool call.
    static Action action(const QString &id, const QString &name, const JSONObject &input);
    // Whether a user-side text of a log is the owner's own words.
    static bool isOwnersWords(const QString &text);
    // Whether a text is the brief handed to the agent, or a preview of it.
    static bool isBrief(const QString &text);
    // A user text block the owner typed, trimmed; nothing for the system's
    // own injections, interruptions and the brief.
    static std::optional<QString> ownersText(const QString &text);
    // An empty conversation the kind's adapter appended the bytes to.
    static AgentConversation read(AgentKind kind, QByteArrayView bytes);

    bool operator==(const AgentConversation &) const = default;
};

struct AgentReading {
    std::optional<AgentActivity> activity;
    std::optional<QString> conversationID;
    std::optional<QString> file;

    bool operator==(const AgentReading &) const = default;
};

struct AgentConversationSummary {
    AgentKind kind = AgentKind::claude;
    QString file; // the log; the summary's identity
    std::optional<QString> conversationID;
    std::optional<QString> workingDirectory;
    std::optional<QString> title;
    std::optional<QDateTime> startedAt;
    QDateTime updatedAt;
    std::optional<AgentUsage> usage;
    std::optional<qint32> processID;
    std::optional<AgentActivity> activity;
    QSet<QString> counted; // log entries whose usage is already in `usage`

    AgentConversationSummary() = default;
    AgentConversationSummary(AgentKind kind, QString file, QDateTime updatedAt)
        : kind(kind), file(std::move(file)), updatedAt(std::move(updatedAt)) {}

    const QString &id() const { return file; }
    // The last component of the working folder.
    std::optional<QString> project() const;
    bool isActive(const QDateTime &now, double window) const;
    bool isRunning(const QDateTime &now) const;

    bool operator==(const AgentConversationSummary &) const = default;
};
