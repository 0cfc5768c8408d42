#pragma once
// Reads one agent's conversation log for the bar's conversation panel: the
// tail at first (256 KiB, widened toward 30 entries up to 4 MiB), what is
// appended every 0.5 s while the panel shows, and earlier history when the
// user asks. Reads run off the main thread on a copy of the transcript and
// come back whole; one read at a time, a request meanwhile is dropped.
//
// Row identities stay with their entries: whatever read adds entries in
// front (a widening tick or an earlier read) lowers `first` by as many. An
// earlier read widens by at most 8 MiB and the window stops at 64 MiB, so
// clicking on never holds an unbounded log in memory.

#include "Agents/AgentTranscript.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>

class QTimer;

class ConversationReader : public QObject {
    Q_OBJECT
public:
    static constexpr quint64 firstWindow = 262144;
    static constexpr qsizetype entryTarget = 30;
    static constexpr quint64 widenLimit = 4194304;
    static constexpr quint64 earlierStep = 8 * 1024 * 1024;
    static constexpr quint64 windowCap = 64 * 1024 * 1024;

    // Runs a read away from the main thread; tests run it in place.
    using Runner = std::function<void(std::function<void()>)>;
    static Runner pool();

    ConversationReader(AgentKind kind, QString file, Runner runner = pool(), QObject *parent = nullptr);

    const std::optional<AgentConversation> &conversation() const { return m_conversation; }
    qint64 first() const { return m_first; }
    bool hasEarlier() const { return m_hasEarlier; }
    bool readingEarlier() const { return m_readingEarlier; }
    bool reading() const { return m_reading; }
    bool ticking() const { return m_timer != nullptr; }
    const AgentTranscript &transcript() const { return m_transcript; }

    void start();
    void stop();
    void refresh();
    void readEarlier();

    // One periodic read of a copy: follow the end, widen toward 30 entries.
    // The number of entries the widening added in front.
    static qint64 periodic(AgentTranscript &copy, const QString &file);
    // The bytes an earlier read widens by.
    static std::optional<quint64> earlierBytes(const AgentTranscript &transcript);

Q_SIGNALS:
    void changed();

private:
    void apply(AgentTranscript result, qint64 addedInFront);

    QString m_file;
    Runner m_runner;
    AgentTranscript m_transcript;
    std::optional<AgentConversation> m_conversation;
    qint64 m_first = 0;
    bool m_hasEarlier = false;
    bool m_readingEarlier = false;
    bool m_reading = false;
    QTimer *m_timer = nullptr;
};

// The readers per log file, at most 24, the least recently requested dropped.
class ConversationLibrary {
public:
    static constexpr qsizetype limit = 24;
    explicit ConversationLibrary(ConversationReader::Runner runner = ConversationReader::pool());
    ~ConversationLibrary();

    ConversationReader *reader(AgentKind kind, const QString &file);
    // One read for each agent that has a log, in order; starts no timer.
    void prepare(const QList<std::pair<AgentKind, std::optional<QString>>> &agents);
    const QStringList &used() const { return m_used; }

private:
    ConversationReader::Runner m_runner;
    QHash<QString, ConversationReader *> m_readers;
    QStringList m_used;
};
