#pragma once
// Time is injected: everything that reads "now" takes a Clock so tests can
// replace and advance it instead of sleeping.

#include <QtCore/QDateTime>
#include <functional>
#include <memory>

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    static std::shared_ptr<const Clock> shared();
};

// A clock that stands still until told to move.
class FixedClock final : public Clock {
public:
    explicit FixedClock(QDateTime start) : m_now(start.toUTC()) {}
    QDateTime now() const override { return m_now; }
    void set(const QDateTime &time) { m_now = time.toUTC(); }
    void advance(qint64 seconds) { m_now = m_now.addSecs(seconds); }
    void advanceMSecs(qint64 ms) { m_now = m_now.addMSecs(ms); }

private:
    QDateTime m_now;
};

// The function form used by records that take "now: () -> Date".
using NowFunction = std::function<QDateTime()>;
inline NowFunction systemNow() { return [] { return QDateTime::currentDateTimeUtc(); }; }
