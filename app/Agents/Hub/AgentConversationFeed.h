#pragma once
// The agents' recent conversations on this computer, not only the ones the
// hub started: every 10 s the conversation index reads what the agents'
// logs appended, off the main thread and one refresh at a time, and a
// changed list is published.

#include "Agents/AgentConversation.h"
#include "Agents/AgentTelemetry.h"

#include <QtCore/QObject>
#include <QtCore/QThreadPool>

#include <memory>

class AgentTimers;

class AgentConversationFeed : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 refreshMs = 10000;

    AgentConversationFeed(AgentTelemetry telemetry, qint64 days, std::shared_ptr<AgentTimers> timers,
                          QObject *parent = nullptr);
    ~AgentConversationFeed() override;

    const QList<AgentConversationSummary> &recent() const { return m_recent; }
    void start();
    // Refreshes once unless a refresh is under way.
    void refresh(const QDateTime &now);
    bool isReading() const { return m_reading; }

Q_SIGNALS:
    void recentChanged();

private:
    struct Reader;
    void tick();

    std::shared_ptr<Reader> m_reader;
    qint64 m_days;
    std::shared_ptr<AgentTimers> m_timers;
    QList<AgentConversationSummary> m_recent;
    bool m_reading = false;
    QThreadPool m_pool;
};
