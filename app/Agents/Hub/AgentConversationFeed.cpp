/*
 * Refreshes the list of recent conversations on a timer and announces it when it differs. start
 * reads once and arms the timer, and tick reads and arms it again, so start belongs to one call
 * per feed. The index is read on a worker thread, while m_recent and m_reading change on the main
 * thread alone.
 */
#include "Agents/Hub/AgentConversationFeed.h"

#include "Agents/Hub/AgentTimers.h"

#include "Agents/AgentConversationIndex.h"
#include "Agents/AgentPeriod.h"
#include "Agents/AgentProcess.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMutex>
#include <QtCore/QPointer>

// Shared with each job, which keeps its own reference to the index and telemetry instead of
// reaching into the feed.
struct AgentConversationFeed::Reader {
    AgentTelemetry telemetry;
    QMutex mutex; // one refresh at a time uses the index
    AgentConversationIndex index;
};

AgentConversationFeed::AgentConversationFeed(AgentTelemetry telemetry, qint64 days,
                                             std::shared_ptr<AgentTimers> timers, QObject *parent)
    : QObject(parent), m_reader(std::make_shared<Reader>()), m_days(days), m_timers(std::move(timers))
{
    m_reader->telemetry = std::move(telemetry);
    m_pool.setMaxThreadCount(1);
}

AgentConversationFeed::~AgentConversationFeed()
{
    m_pool.waitForDone();
}

void AgentConversationFeed::start()
{
    refresh(m_timers->now());
    m_timers->after(refreshMs, this, [this] { tick(); });
}

void AgentConversationFeed::tick()
{
    refresh(m_timers->now());
    m_timers->after(refreshMs, this, [this] { tick(); });
}

void AgentConversationFeed::refresh(const QDateTime &now)
{
    // A refresh that outlasts the 10 s interval makes the next one drop out, not queue up.
    if (m_reading)
        return;
    m_reading = true;
    const QDateTime since = AgentPeriod::start(m_days, now, QTimeZone::systemTimeZone());
    QPointer<AgentConversationFeed> self(this);
    auto reader = m_reader;
    m_pool.start([self, reader, since] {
        QList<AgentConversationSummary> result;
        // Nothing thrown here may leave the pool's thread (it would end the
        // application): the list stays as it was until the next refresh.
        bool read = true;
        try {
            QMutexLocker lock(&reader->mutex);
            const QDateTime at = QDateTime::currentDateTimeUtc();
            result = reader->index.refresh(reader->telemetry, since, at, AgentProcess::running());
        } catch (const std::exception &error) {
            read = false;
            qWarning("The agents' conversations could not be read: %s", error.what());
        }
        QMetaObject::invokeMethod(
            qApp, [self, result = std::move(result), read]() mutable {
                if (!self)
                    return;
                // Cleared before the early return, because a failed read would otherwise block
                // later refreshes.
                self->m_reading = false;
                if (!read || result == self->m_recent)
                    return;
                self->m_recent = std::move(result);
                Q_EMIT self->recentChanged();
            },
            Qt::QueuedConnection);
    });
}

#include "moc_AgentConversationFeed.cpp"
