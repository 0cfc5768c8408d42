#pragma once
// The hub's clock and delays: the polls, the kill after a hang-up and the
// Return after a typed reply all wait through this, so tests move time by
// hand instead of sleeping.

#include <QtCore/QDateTime>
#include <QtCore/QPointer>

#include <functional>
#include <map>
#include <memory>

class AgentTimers {
public:
    virtual ~AgentTimers() = default;
    virtual QDateTime now() const = 0;
    // Runs `work` once, `ms` later, on the main thread, unless `context` is
    // gone by then.
    virtual void after(qint64 ms, QObject *context, std::function<void()> work) = 0;

    // Qt timers and the system clock.
    static std::shared_ptr<AgentTimers> real();
};

// Time that moves only when told: advance() runs what fell due, in order.
class ManualAgentTimers final : public AgentTimers {
public:
    explicit ManualAgentTimers(QDateTime start) : m_now(start.toUTC()) {}
    QDateTime now() const override { return m_now; }
    void after(qint64 ms, QObject *context, std::function<void()> work) override;
    void advance(qint64 ms);
    qsizetype pending() const { return qsizetype(m_due.size()); }

private:
    struct Work {
        QPointer<QObject> context;
        std::function<void()> work;
    };
    QDateTime m_now;
    std::multimap<QDateTime, Work> m_due;
};
