/*
 * Gives the hub two clocks behind one interface: one hands work to Qt's event loop, the other
 * holds it in a map sorted by due time until advance() runs it.
 */
#include "Agents/Hub/AgentTimers.h"

#include <QtCore/QTimer>

namespace {

class RealTimers final : public AgentTimers {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    void after(qint64 ms, QObject *context, std::function<void()> work) override
    {
        QTimer::singleShot(std::chrono::milliseconds(ms), context, std::move(work));
    }
};

} // namespace

std::shared_ptr<AgentTimers> AgentTimers::real()
{
    static const auto shared = std::make_shared<RealTimers>();
    return shared;
}

void ManualAgentTimers::after(qint64 ms, QObject *context, std::function<void()> work)
{
    m_due.emplace(m_now.addMSecs(ms), Work{context, std::move(work)});
}

void ManualAgentTimers::advance(qint64 ms)
{
    const QDateTime until = m_now.addMSecs(ms);
    while (!m_due.empty() && m_due.begin()->first <= until) {
        auto first = m_due.begin();
        m_now = first->first;
        Work work = std::move(first->second);
        // Taken out before it runs, because the work may call after(); anything it adds that falls
        // due by `until` still runs in this loop.
        m_due.erase(first);
        if (work.context)
            work.work();
    }
    m_now = until;
}
