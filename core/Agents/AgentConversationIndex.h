#pragma once
// Every conversation the agents logged recently, kept up to date by reading
// only what each log appended since the last refresh. The adapters parse;
// the index only hands them whole lines.

#include "Agents/AgentConversation.h"
#include "Agents/AgentProcess.h"

#include <QtCore/QHash>

class AgentTelemetry;

class AgentConversationIndex {
public:
    // A conversation without a known process has its activity asked only
    // while its log was written less than this many seconds ago.
    static constexpr double watched = 600;
    // An unfinished line longer than this is passed over rather than kept
    // and read again at every refresh.
    static constexpr qint64 lineLimit = 8 * 1024 * 1024;

    QList<AgentConversationSummary> refresh(const AgentTelemetry &telemetry, const QDateTime &since,
                                            const QDateTime &now, const QList<AgentProcess> &processes);

    qsizetype count() const { return m_read.size(); }

private:
    struct Entry {
        quint64 offset = 0;
        quint64 size = 0;
        AgentConversationSummary summary;
        bool skipping = false; // inside an overlong line, up to its line feed
    };

    void update(const QString &file, AgentKind kind, const QDateTime &now);

    QHash<QString, Entry> m_read;
};
