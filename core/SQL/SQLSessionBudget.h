#pragma once
// One time budget for a whole database session: connecting, signing in,
// running the statement and reading its answer all draw on it, and nothing
// the server sends renews it. A server that answers a byte or a notice at a
// time would otherwise hold a check (and a slot of the scheduler) for as long
// as it likes.

#include "Support/Clock.h"
#include "Support/URLError.h"
#include "Transports/WireStream.h"

#include <QtCore/QDateTime>
#include <memory>

// The budget ran out after the server had answered: it did not fail to
// answer, it stalled. Still a time-out to every caller.
class SQLSessionBudgetError final : public URLError {
public:
    SQLSessionBudgetError(QString host, double seconds) : URLError(Code::timedOut, std::move(host)), m_seconds(seconds) {}
    double seconds() const { return m_seconds; }
    QString message() const override;

private:
    double m_seconds;
};

class SQLSessionBudget final : public WireStream {
public:
    // The grace past the login's time-out, the same the stream's own wait
    // has: the server cancels a statement at the time-out, and its answer
    // saying so still arrives within the budget.
    static constexpr double graceSeconds = 5;

    // Wraps a stream just opened. The budget of `seconds` starts now, by
    // `clock`; `host` names the server in the time-out failure.
    SQLSessionBudget(std::unique_ptr<WireStream> inner, double seconds, QString host,
                     std::shared_ptr<const Clock> clock);

    // Each fails with URLError::timedOut once the budget is spent, and
    // waits no longer than what is left of it; once the server has sent
    // anything, with SQLSessionBudgetError, which says the budget ran out.
    QByteArray read() override;
    void write(const QByteArray &data) override;
    void startTLS() override { m_inner->startTLS(); }
    void close() override { m_inner->close(); }
    void setDeadline(std::chrono::steady_clock::time_point deadline) override { m_inner->setDeadline(deadline); }
    // Fails as a read would once the budget is spent.
    void checkDeadline() override { spend(); }

private:
    void spend();
    [[noreturn]] void ranOut() const;

    std::unique_ptr<WireStream> m_inner;
    QString m_host;
    std::shared_ptr<const Clock> m_clock;
    QDateTime m_end;
    double m_seconds = 0;
    bool m_answered = false; // the server has sent something
};
